void main() {
    vec2 p = gl_FragCoord.xy;
    if (p.x < 0.5 * Width)
        gl_FragColor = left_eye(vec2(2.0 * p.x / Width, p.y / Height));
    else
        gl_FragColor = right_eye(vec2((2.0 * p.x - Width) / Width, p.y / Height));
}
