uniform mat3 AnaglyphLeft;
uniform mat3 AnaglyphRight;
void main() {
    vec2 uv = gl_FragCoord.xy / vec2(Width, Height);
    vec3 colour = AnaglyphLeft * left_eye(uv).rgb + AnaglyphRight * right_eye(uv).rgb;
    gl_FragColor = vec4(colour, 1.0);
}
