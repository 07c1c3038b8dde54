void main() {
    vec2 p = gl_FragCoord.xy;
    if (mod(floor(p.y), 2.0) > 0.5)
        gl_FragColor = left_eye(vec2(p.x / Width, (p.y - 0.5) / Height));
    else
        gl_FragColor = right_eye(vec2(p.x / Width, (p.y + 0.5) / Height));
}
