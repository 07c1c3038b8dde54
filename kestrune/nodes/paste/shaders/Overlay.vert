uniform float u_fOffsetX;
uniform float u_fOffsetY;
void main() {
    gl_Position = ftransform();
    gl_TexCoord[0].st = gl_MultiTexCoord0.st + vec2(u_fOffsetX, u_fOffsetY);
    gl_TexCoord[1] = gl_MultiTexCoord0;
}
