uniform sampler2DRect u_sImage;
uniform float gamma;
void main()
{
    gl_FragColor = pow(texture2DRect(u_sImage, gl_TexCoord[0].st), vec4(gamma));
}
