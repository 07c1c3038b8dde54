uniform sampler2D LeftImage;
uniform sampler2D RightImage;
uniform float Width;
uniform float Height;
uniform bool FlipLeft;
uniform bool FlipRight;
uniform bool FlopLeft;
uniform bool FlopRight;
vec4 left_eye(vec2 uv) {
    if (FlopLeft) uv.x = 1.0 - uv.x;
    if (FlipLeft) uv.y = 1.0 - uv.y;
    return texture2D(LeftImage, uv);
}
vec4 right_eye(vec2 uv) {
    if (FlopRight) uv.x = 1.0 - uv.x;
    if (FlipRight) uv.y = 1.0 - uv.y;
    return texture2D(RightImage, uv);
}
