uniform sampler2DRect u_sImage;
#define GRAD2005G_H (2.0 * (abs(pixel[3] - pixel[5]) + abs(texture2DRect(u_sImage, gl_TexCoord[0].st + vec2(-2, -1)).r - pixel[1]) + abs(pixel[1] - texture2DRect(u_sImage, gl_TexCoord[0].st + vec2(2, -1)).r) + abs(texture2DRect(u_sImage, gl_TexCoord[0].st + vec2(-2, 1)).r - pixel[7]) + abs(pixel[7] - texture2DRect(u_sImage, gl_TexCoord[0].st + vec2(2, 1)).r)))
#define GRAD2005G_V (2.0 * (abs(pixel[1] - pixel[7]) + abs(texture2DRect(u_sImage, gl_TexCoord[0].st + vec2(-1, -2)).r - pixel[3]) + abs(pixel[3] - texture2DRect(u_sImage, gl_TexCoord[0].st + vec2(-1, 2)).r) + abs(texture2DRect(u_sImage, gl_TexCoord[0].st + vec2(1, -2)).r - pixel[5]) + abs(pixel[5] - texture2DRect(u_sImage, gl_TexCoord[0].st + vec2(1, 2)).r)))
void main()
{
    vec3 vColor = vec3(0.0);
    float pixel[9];
    pixel[0] = texture2DRect(u_sImage, gl_TexCoord[0].st + vec2(-1, -1)).r;
    pixel[1] = texture2DRect(u_sImage, gl_TexCoord[0].st + vec2(0, -1)).r;
    pixel[2] = texture2DRect(u_sImage, gl_TexCoord[0].st + vec2(1, -1)).r;
    pixel[3] = texture2DRect(u_sImage, gl_TexCoord[0].st + vec2(-1, 0)).r;
    pixel[4] = texture2DRect(u_sImage, gl_TexCoord[0].st + vec2(0, 0)).r;
    pixel[5] = texture2DRect(u_sImage, gl_TexCoord[0].st + vec2(1, 0)).r;
    pixel[6] = texture2DRect(u_sImage, gl_TexCoord[0].st + vec2(-1, 1)).r;
    pixel[7] = texture2DRect(u_sImage, gl_TexCoord[0].st + vec2(0, 1)).r;
    pixel[8] = texture2DRect(u_sImage, gl_TexCoord[0].st + vec2(1, 1)).r;
    if (floor(mod(gl_TexCoord[0].t, 2.0)) == 0.0) {
        if (floor(mod(gl_TexCoord[0].s, 2.0)) == 0.0) {
            @EVEN_ROW_EVEN_COLUMN@
        } else {
            @EVEN_ROW_ODD_COLUMN@
        }
    } else {
        if (floor(mod(gl_TexCoord[0].s, 2.0)) == 0.0) {
            @ODD_ROW_EVEN_COLUMN@
        } else {
            @ODD_ROW_ODD_COLUMN@
        }
    }
    gl_FragColor = vec4(vColor, 1.0);
}
