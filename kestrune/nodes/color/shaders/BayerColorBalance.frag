#extension GL_ARB_texture_rectangle : enable
uniform sampler2DRect uImage;
uniform sampler2D uFactors;
uniform float uDataOffset;
void main()
{
float texColor = texture2DRect(uImage, gl_TexCoord[0].st).r;
float factor = texture2D(uFactors, gl_TexCoord[0].st / 2.0).r;
gl_FragColor = vec4(vec3(clamp(((texColor - uDataOffset) * factor) + uDataOffset, 0.0, 1.0)), 1.0);}
