uniform sampler2DRect u_sImage;
uniform float u_satLowThres;
uniform float u_satHighThres;
uniform float u_fImageDataOffset;
float saturation(vec3 c)
{
return 0.5 * ((c.r-c.g)*(c.r-c.g) + (c.b-c.g)*(c.b-c.g) + (c.r-c.b)*(c.r-c.b));
}
float alpha(float sat)
{
float a = 1.0;
if      (sat  <= u_satLowThres)  a = 0.0;
else if (sat  <  u_satHighThres) a = (sat-u_satLowThres)/(u_satHighThres-u_satLowThres);
return a;
}
void main()
{
vec3 vOrig  = texture2DRect(u_sImage, gl_FragCoord.xy).rgb - u_fImageDataOffset;
vec3 vColor = vOrig;
@MATRIX@
vec3 mixed = mix(vColor, vOrig, alpha(saturation(vOrig)));
gl_FragColor = clamp(vec4(mixed + u_fImageDataOffset, 1.0), vec4(0.0), vec4(1.0));
}
