uniform sampler2DRect uImage;
uniform sampler2D     uPattern;
void main()
{
vec4 inpix  = texture2DRect(uImage, gl_FragCoord.xy).rgba;
vec4 bay = vec4(inpix.r,inpix.r,inpix.r,inpix.a);
gl_FragColor= bay*texture2D(uPattern, gl_TexCoord[0].st / 2.0);
}
