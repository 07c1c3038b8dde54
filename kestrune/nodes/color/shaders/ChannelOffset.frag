uniform sampler2DRect u_sImage;
uniform float redOffset;
uniform float greenOffset;
uniform float blueOffset;
void main()
{
    gl_FragColor = clamp(texture2DRect(u_sImage, gl_TexCoord[0].st) + vec4(redOffset, greenOffset, blueOffset, 0.0), vec4(0.0), vec4(1.0));
}
