uniform sampler2DRect u_sImage0;
uniform sampler2DRect u_sImage1;
uniform float u_fBlend;
void main() {
    vec3 vColor0 = texture2DRect(u_sImage0, gl_TexCoord[0].st).rgb;
    vec3 vColor1 = texture2DRect(u_sImage1, gl_TexCoord[1].st).rgb;
    gl_FragColor = vec4(mix(vColor0, vColor1, u_fBlend), 1.0);
}
