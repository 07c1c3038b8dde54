#extension GL_ARB_texture_rectangle : enable
uniform sampler2DRect uImage;
uniform float uRed;
uniform float uGreen;
uniform float uBlue;
uniform float uDataOffset;
void main()
{
vec3 texColor = texture2DRect(uImage, gl_TexCoord[0].st).rgb;
gl_FragColor = clamp(vec4(((texColor - uDataOffset) * vec3(uRed, uGreen, uBlue)) + uDataOffset, 1.0), vec4(0.0), vec4(1.0));
 }
