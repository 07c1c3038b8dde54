void main() {
    vec2 p = gl_FragCoord.xy;
    bool odd_row = mod(floor(p.y), 2.0) > 0.5;
    bool even_column = mod(floor(p.x), 2.0) < 0.5;
    if (odd_row && even_column)
        gl_FragColor = left_eye(vec2((p.x + 0.5) / Width, p.y / Height));
    else if (odd_row)
        gl_FragColor = right_eye(vec2((p.x - 0.5) / Width, p.y / Height));
    else if (even_column)
        gl_FragColor = right_eye(vec2((p.x + 0.5) / Width, p.y / Height));
    else
        gl_FragColor = left_eye(vec2((p.x - 0.5) / Width, p.y / Height));
}
