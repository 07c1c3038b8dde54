// Put your fragment shader code here#extension GL_ARB_texture_rectangle : enable
uniform sampler2DRect uImage;
uniform sampler2D uPatternTexture;
uniform sampler2D uGainOffsetTexture;
void main()
{
    vec4 color = texture2DRect(uImage, gl_TexCoord[0].st) * 65535.0;
    vec4 pattern = texture2D(uPatternTexture, gl_TexCoord[0].st / 2.0);
    vec4 gainOffset = texture2D(uGainOffsetTexture, gl_TexCoord[0].st / 2.0);
    color.rgb = vec3 ( ( dot(color.rgb , pattern.rgb)  * gainOffset.r) + gainOffset.g);
    gl_FragColor = clamp(vec4(color.rgb / 65535.0, 1.0), vec4(0.0), vec4(1.0));
}
