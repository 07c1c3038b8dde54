uniform sampler2DRect u_sImage;
uniform float u_wr;
uniform float u_wg;
uniform float u_wb;
uniform float u_dark;
uniform float u_low;
uniform float u_mid;
uniform float u_high;
float alpha(float Y)
{
    float a = 1.0;
    if   (Y  <= u_dark) a =  1.0;
    else if (Y < u_low) a = (u_low-Y)/(u_low-u_dark);
    else if (Y <= u_mid) a = 0.0;
    else if (Y < u_high) a = (Y-u_mid)/(u_high-u_mid);
    return a;
}
void main()
{
    vec4 input1 = vec4(texture2DRect(u_sImage, gl_TexCoord[0].st).rgb, 1.0);
    vec4 input2 = vec4(texture2DRect(u_sImage, gl_TexCoord[0].st).rgb * vec3(u_wr,u_wg,u_wb), 1.0);
    float Y = input2.r + input2.g + input2.b;
    float a = alpha(Y);
    vec4 mono = vec4(Y, Y, Y, 1.0);
    vec4 result = mix(input1,mono,a);
    gl_FragColor = clamp(result, vec4(0.0), vec4(1.0));
}
