uniform sampler2DRect uImage;
uniform sampler2DRect uFilterKernel;
const int gPivot = @PIVOT@;
const int gInCoordTweak = @COORD_OFFSET@;
const int gInStep = @IN_STEP@;
const int gOutStep = @OUT_STEP@;
#define getPixel(tab) kernelValue = texture2DRect(uFilterKernel, vec2(mod(@OUTPUT_COORD@ - 0.5, @PHASES@) + 0.5, float(tab) + 0.5)).r;pixel += texture2DRect(uImage, vec2(@TAP_COORDS@)).rgba * kernelValue;
void main() {
vec4 pixel = vec4(0.0);
float kernelValue;
ivec2 inCoord = ivec2(@INPUT_COORDS@);
@TAPS@
gl_FragColor = clamp(pixel, vec4(0.0), vec4(1.0));
}
