uniform sampler2DRect u_sImage;
uniform float u_strength;
float g_fPI = 2.0 * asin(1.0);
float GRAD_180 = g_fPI;
float GRAD_60 = GRAD_180 / 3.0;
float GRAD_120 = GRAD_180 - GRAD_60;
float GRAD_240 = GRAD_180 + GRAD_60;
float GRAD_360 = GRAD_180 * 2.0;
float hls2rgb_value(float n1, float n2, float hue)
{
    float val = 0.0;
    if (hue < 0.0) {
        hue = mod(hue, 2.0 * g_fPI);
        if (hue < 0.0) hue += (2.0 * g_fPI);
        if (hue == (2.0 * g_fPI)) hue = 0.0;
    } else if (hue >= (2.0 * g_fPI)) {
        hue = mod(hue, 2.0 * g_fPI);
        if (hue < 0.0) hue += 2.0 * g_fPI;
        if (hue == (2.0 * g_fPI)) hue = 0.0;
    }
    if (hue < GRAD_60) {
        val = n1 + (n2 - n1) * hue / GRAD_60;
    } else if (hue < GRAD_180) {
        val = n2;
    } else if (hue < GRAD_240) {
        val = n1 + (n2 - n1) * (GRAD_240 - hue) / GRAD_60;
    } else {
        val = n1;
    }
    return val;
}
vec3 HLStoRGB(vec3 HLS)
{
    float m1;
    float m2;
    vec3 RGB;
    if (HLS.z == 0.0) {
        RGB.xyz = HLS.yyy;
    } else {
        if (HLS.y <= 0.5) {
            m2 = HLS.y * (1.0 + HLS.z);
        } else {
            m2 = HLS.y + HLS.z - (HLS.y * HLS.z);
        }
        m1 = (2.0 * HLS.y) - m2;
        RGB.x = hls2rgb_value(m1, m2, HLS.x + GRAD_120);
        RGB.y = hls2rgb_value(m1, m2, HLS.x);
        RGB.z = hls2rgb_value(m1, m2, HLS.x - GRAD_120);
    }
    return RGB;
}
vec3 RGBtoHLS(vec3 RGB)
{
    vec3 HLS;
    float max = max(max(RGB.x, RGB.y), RGB.z);
    float min = min(min(RGB.x, RGB.y), RGB.z);
    HLS.y = (max + min) / 2.0;
    if (max == min) {
        HLS.z = 0.0;
        HLS.x = 0.0;
    } else {
        if (HLS.y < 0.5) {
            HLS.z = (max - min) / (max + min);
        } else {
            HLS.z = (max - min) / (2.0 - max - min);
        }
        float delta = max - min;
        if (RGB.x == max) {
            HLS.x = (RGB.y-RGB.z)/delta;
        } else if(RGB.y == max) {
            HLS.x = 2.0 + (RGB.z-RGB.x)/delta;
        } else {
            HLS.x = 4.0 + (RGB.x-RGB.y)/delta;
        }
        HLS.x = HLS.x * GRAD_60;
        if (HLS.x < 0.0) HLS.x += GRAD_360;
    }
    return HLS;
}
void main()
{
    vec3 vColor = texture2DRect(u_sImage, gl_TexCoord[0].st).rgb;
    vec3 ColHLS = RGBtoHLS(vColor);
    ColHLS.z = clamp(ColHLS.z * u_strength, 0.0, 1.0);
    vColor = HLStoRGB(ColHLS);
    gl_FragColor = vec4(vColor, 1.0);
}
