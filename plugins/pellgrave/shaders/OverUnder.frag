void main() {
    vec2 p = gl_FragCoord.xy;
    if (p.y > 0.5 * Height)
        gl_FragColor = left_eye(vec2(p.x / Width, (2.0 * p.y - Height) / Height));
    else
        gl_FragColor = right_eye(vec2(p.x / Width, 2.0 * p.y / Height));
}
