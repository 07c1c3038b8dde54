uniform sampler2DRect u_sImage;
uniform float u_fBrightness;
uniform float u_fImageDataOffset;
void main()
{
 vec3 dataOffset = vec3(u_fImageDataOffset,u_fImageDataOffset,u_fImageDataOffset);
gl_FragColor = clamp(vec4(((texture2DRect(u_sImage, gl_TexCoord[0].st).rgb - dataOffset)* u_fBrightness) + dataOffset, 1.0), vec4(0.0), vec4(1.0));
 }
