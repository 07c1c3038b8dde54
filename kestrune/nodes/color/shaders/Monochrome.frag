uniform sampler2DRect u_sImage;
uniform float u_fR;
uniform float u_fG;
uniform float u_fB;
void main()
{
    vec4 res = vec4(texture2DRect(u_sImage, gl_TexCoord[0].st).rgb * vec3(u_fR,u_fG,u_fB), 1.0);
    float sum = res.r + res.g + res.b;
    gl_FragColor = clamp(vec4(sum, sum, sum, 1.0), vec4(0.0), vec4(1.0));
}
