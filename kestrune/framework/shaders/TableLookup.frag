uniform sampler2DRect u_sImage;
@TABLES@
void main()
{
    vec3 vColor = texture2DRect(u_sImage, gl_TexCoord[0].st).rgb;
    vec3 v1DLookup = vColor * (65535.0 / 256.0);
    @CLAMP@
    @LOOKUPS@
    gl_FragColor = vec4(clamp(vColor, vec3(0.0), vec3(1.0)), 1.0);
}
