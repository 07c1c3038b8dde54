uniform sampler2DRect u_sImage;
uniform float u_fImageDataOffset;
void main()
{
    vec3 vColor = texture2DRect(u_sImage, gl_FragCoord.xy).rgb - vec3(u_fImageDataOffset);
    @MATRIX@
    gl_FragColor = clamp(vec4(vColor + u_fImageDataOffset, 1.0), vec4(0.0), vec4(1.0));
}
