#include "nodes/color/ColorAdjustmentGpuNodes.h"

GainGpuNode::GainGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : ColorGpuNode(id, context), GainNodeBase(parameters, id) {}

std::string GainGpuNode::getFragmentShaderSource() const {
    return "uniform sampler2DRect u_sImage;uniform float gain;uniform float u_fImageDataOffset;\n"
           "void main(){vec3 dataOffset = "
           "vec3(u_fImageDataOffset,u_fImageDataOffset,u_fImageDataOffset);\n"
           "gl_FragColor = clamp(vec4(((texture2DRect(u_sImage, gl_TexCoord[0].st).rgb - "
           "dataOffset)* pow(2.0, gain)) + dataOffset, 1.0), vec4(0.0), vec4(1.0));\n"
           "}";
}

void GainGpuNode::prepare(const vandor::Texture& in) {
    debug("GainGpuNode processing %dx%d, gain %f", in.getHeight(), in.getWidth(), gain.get());
}

void GainGpuNode::setUniforms() {
    setFloat("gain", gain);
    setFloat("u_fImageDataOffset", imageDataOffset / 65535.0);
}

MonochromeGpuNode::MonochromeGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : ColorGpuNode(id, context), MonochromeNodeBase(parameters, id) {
    weightRed.whenChanged(
        [this] { debug("MonochromeGpuNode set new red weight %f", weightRed.get()); });
    weightGreen.whenChanged(
        [this] { debug("MonochromeGpuNode set new green weight %f", weightGreen.get()); });
    weightBlue.whenChanged(
        [this] { debug("MonochromeGpuNode set new blue weight %f", weightBlue.get()); });
}

std::string MonochromeGpuNode::getFragmentShaderSource() const {
    return "uniform sampler2DRect u_sImage;uniform float u_fR;uniform float u_fG;uniform float "
           "u_fB;"
           "void main(){vec4 res = vec4(texture2DRect(u_sImage, gl_TexCoord[0].st).rgb * "
           "vec3(u_fR,u_fG,u_fB), 1.0);float sum = res.r + res.g + res.b;gl_FragColor = "
           "clamp(vec4(sum, sum, sum, 1.0), vec4(0.0), vec4(1.0));}";
}

void MonochromeGpuNode::setUniforms() {
    double r = weightRed;
    double g = weightGreen;
    double b = weightBlue;
    if (normalize) {
        // A zero sum gives non-finite weights; what the pass writes then is the GPU's.
        const double sum = r + g + b;
        r /= sum;
        g /= sum;
        b /= sum;
    }
    setFloat("u_fR", r);
    setFloat("u_fG", g);
    setFloat("u_fB", b);
}

ColorOffsetGpuNode::ColorOffsetGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : ColorGpuNode(id, context), ColorOffsetNodeBase(parameters, id) {}

std::string ColorOffsetGpuNode::getFragmentShaderSource() const {
    return channelOffsetProgram();
}

std::string channelOffsetProgram() {
    return "uniform sampler2DRect u_sImage;uniform float redOffset;uniform float "
           "greenOffset;uniform float blueOffset;"
           "void main(){gl_FragColor = clamp(texture2DRect(u_sImage, gl_TexCoord[0].st) + "
           "vec4(redOffset, greenOffset, blueOffset, 0.0), vec4(0.0), vec4(1.0));}";
}

void ColorOffsetGpuNode::prepare(const vandor::Texture& in) {
    debug("ColorOffsetGpuNode processing %dx%d, offsets: r %d, g %d, b %d", in.getHeight(),
          in.getWidth(), redOffset.get(), greenOffset.get(), blueOffset.get());
}

void ColorOffsetGpuNode::setUniforms() {
    setFloat("redOffset", redOffset / 65535.0);
    setFloat("greenOffset", greenOffset / 65535.0);
    setFloat("blueOffset", blueOffset / 65535.0);
}

std::string channelGainProgram() {
    return "#extension GL_ARB_texture_rectangle : enable\n"
           "uniform sampler2DRect uImage;\n"
           "uniform float uRed;\n"
           "uniform float uGreen;\n"
           "uniform float uBlue;\n"
           "uniform float uDataOffset;\n"
           "void main()\n"
           "{\n"
           "vec3 texColor = texture2DRect(uImage, gl_TexCoord[0].st).rgb;\n"
           "gl_FragColor = clamp(vec4(((texColor - uDataOffset) * vec3(uRed, uGreen, uBlue)) + "
           "uDataOffset, 1.0), vec4(0.0), vec4(1.0));\n"
           " }\n";
}

ColorTemperatureGpuNode::ColorTemperatureGpuNode(const ElementIdHashedString& id,
                                                 vandor::GpuContext* context)
    : ColorGpuNode(id, context), ColorTemperatureNodeBase(parameters, id) {
    temperature.whenChanged([this] {
        updateFactors();
        debug("ColorTemperatureGpuNode set new color temperature %f to (%f,%f,%f)",
              temperature.get(), factors.red, factors.green, factors.blue);
    });
}

void ColorTemperatureGpuNode::setUniforms() {
    setFloat("uRed", factors.red);
    setFloat("uGreen", factors.green);
    setFloat("uBlue", factors.blue);
    setFloat("uDataOffset", imageDataOffset / 65535.0);
}

BrightnessGpuNode::BrightnessGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : ColorGpuNode(id, context), BrightnessNodeBase(parameters, id) {
    brightness.whenChanged(
        [this] { debug("BrightnessGpuNode set new brightness %f", brightness.get()); });
}

std::string BrightnessGpuNode::getFragmentShaderSource() const {
    return "uniform sampler2DRect u_sImage;\n"
           "uniform float u_fBrightness;\n"
           "uniform float u_fImageDataOffset;\n"
           "void main()\n"
           "{\n"
           " vec3 dataOffset = vec3(u_fImageDataOffset,u_fImageDataOffset,u_fImageDataOffset);\n"
           "gl_FragColor = clamp(vec4(((texture2DRect(u_sImage, gl_TexCoord[0].st).rgb - "
           "dataOffset)* u_fBrightness) + dataOffset, 1.0), vec4(0.0), vec4(1.0));\n"
           " }\n";
}

void BrightnessGpuNode::setUniforms() {
    setFloat("u_fBrightness", brightness);
    setFloat("u_fImageDataOffset", imageDataOffset / 65535.0);
}

GammaGpuNode::GammaGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : ColorGpuNode(id, context), GammaNodeBase(parameters, id) {}

std::string GammaGpuNode::getFragmentShaderSource() const {
    return "uniform sampler2DRect u_sImage;uniform float gamma;void main(){gl_FragColor = "
           "pow(texture2DRect(u_sImage, gl_TexCoord[0].st), vec4(gamma));}";
}

void GammaGpuNode::prepare(const vandor::Texture& in) {
    debug("GammaGpuNode processing %dx%d, gamma %f", in.getHeight(), in.getWidth(), gamma.get());
}

void GammaGpuNode::setUniforms() {
    setFloat("gamma", gamma);
}

HighlightDesaturationGpuNode::HighlightDesaturationGpuNode(const ElementIdHashedString& id,
                                                           vandor::GpuContext* context)
    : ColorGpuNode(id, context), HighlightDesaturationNodeBase(parameters, id) {}

std::string HighlightDesaturationGpuNode::getFragmentShaderSource() const {
    // "output" is a reserved word of GLSL: the mixed colour is "result".
    return "uniform sampler2DRect u_sImage;uniform float u_wr;uniform float u_wg;uniform float "
           "u_wb;uniform float u_dark;uniform float u_low;uniform float u_mid;uniform float "
           "u_high;"
           "float alpha(float Y){float a = 1.0;if   (Y  <= u_dark) a =  1.0;else if (Y < u_low) "
           "a = (u_low-Y)/(u_low-u_dark);else if (Y <= u_mid) a = 0.0;else if (Y < u_high) a = "
           "(Y-u_mid)/(u_high-u_mid);return a;}"
           "void main(){vec4 input1 = vec4(texture2DRect(u_sImage, gl_TexCoord[0].st).rgb, "
           "1.0);vec4 input2 = vec4(texture2DRect(u_sImage, gl_TexCoord[0].st).rgb * "
           "vec3(u_wr,u_wg,u_wb), 1.0);float Y = input2.r + input2.g + input2.b;float a = "
           "alpha(Y);vec4 mono = vec4(Y, Y, Y, 1.0);vec4 result = mix(input1,mono,a);gl_FragColor "
           "= clamp(result, vec4(0.0), vec4(1.0));}";
}

void HighlightDesaturationGpuNode::checkParameters() {
    const double dark = darkThreshold;
    const double low = lowThreshold;
    const double mid = midThreshold;
    const double high = highThreshold;
    if (dark > low || low > mid || mid > high) {
        throw ErrorValue("thresholds (%f, %f,%f,%f) are not monotone", dark, low, mid, high);
    }
}

void HighlightDesaturationGpuNode::setUniforms() {
    setFloat("u_dark", darkThreshold);
    setFloat("u_low", lowThreshold);
    setFloat("u_mid", midThreshold);
    setFloat("u_high", highThreshold);
    setFloat("u_wr", lumaWeightRed);
    setFloat("u_wg", lumaWeightGreen);
    setFloat("u_wb", lumaWeightBlue);
}

SaturationGpuNode::SaturationGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : ColorGpuNode(id, context), SaturationNodeBase(parameters, id) {
    saturation.whenChanged(
        [this] { debug("SaturationGpuNode set new saturation %f", saturation.get()); });
}

std::string SaturationGpuNode::getFragmentShaderSource() const {
    return "uniform sampler2DRect u_sImage;uniform float u_strength;\n"
           "float g_fPI = 2.0 * asin(1.0);\n"
           "float GRAD_180 = g_fPI;\n"
           "float GRAD_60 = GRAD_180 / 3.0;\n"
           "float GRAD_120 = GRAD_180 - GRAD_60;\n"
           "float GRAD_240 = GRAD_180 + GRAD_60;\n"
           "float GRAD_360 = GRAD_180 * 2.0;\n"
           "float hls2rgb_value(float n1, float n2, float hue)\n"
           "{float val = 0.0;if (hue < 0.0){hue = mod(hue, 2.0 * g_fPI);if (hue < 0.0) hue += "
           "(2.0 * g_fPI);if (hue == (2.0 * g_fPI)) hue = 0.0;}else if (hue >= (2.0 * g_fPI)){hue "
           "= mod(hue, 2.0 * g_fPI);if (hue < 0.0) hue += 2.0 * g_fPI;if (hue == (2.0 * g_fPI)) "
           "hue = 0.0;}if (hue < GRAD_60) {val = n1 + (n2 - n1) * hue / GRAD_60;}else if (hue < "
           "GRAD_180) {val = n2;}"
           "else if (hue < GRAD_240) {val = n1 + (n2 - n1) * (GRAD_240 - hue) / GRAD_60;}else "
           "{val = n1;}return val;}"
           "vec3 HLStoRGB(vec3 HLS){float m1;float m2;vec3 RGB;if (HLS.z == 0.0) {RGB.xyz = "
           "HLS.yyy;}else {if (HLS.y <= 0.5) {m2 = HLS.y * (1.0 + HLS.z);}else {m2 = HLS.y + "
           "HLS.z - (HLS.y * HLS.z);}m1 = (2.0 * HLS.y) - m2;RGB.x = hls2rgb_value(m1, m2, HLS.x "
           "+ GRAD_120);RGB.y = hls2rgb_value(m1, m2, HLS.x);RGB.z = hls2rgb_value(m1, m2, HLS.x "
           "- GRAD_120);}return RGB;}"
           "vec3 RGBtoHLS(vec3 RGB){vec3 HLS;float max = max(max(RGB.x, RGB.y), RGB.z);float min "
           "= min(min(RGB.x, RGB.y), RGB.z);HLS.y = (max + min) / 2.0;if (max == min) {HLS.z = "
           "0.0;HLS.x = 0.0;}else{if (HLS.y < 0.5){HLS.z = (max - min) / (max + min);}else{HLS.z "
           "= (max - min) / (2.0 - max - min);}float delta = max - min;if (RGB.x == max) {HLS.x "
           "= (RGB.y-RGB.z)/delta;}"
           "else if(RGB.y == max) {HLS.x = 2.0 + (RGB.z-RGB.x)/delta;}else {HLS.x = 4.0 + "
           "(RGB.x-RGB.y)/delta;}HLS.x = HLS.x * GRAD_60;if (HLS.x < 0.0) HLS.x += "
           "GRAD_360;}return HLS;}"
           "void main(){vec3 vColor = texture2DRect(u_sImage, gl_TexCoord[0].st).rgb;vec3 ColHLS "
           "= RGBtoHLS(vColor);ColHLS.z = clamp(ColHLS.z * u_strength, 0.0, 1.0);vColor = "
           "HLStoRGB(ColHLS);gl_FragColor = vec4(vColor, 1.0);}";
}

void SaturationGpuNode::setUniforms() {
    setFloat("u_strength", saturation);
}
