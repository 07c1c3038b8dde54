/*
 * Draws the node's overlay with OpenGL: a red outline of the crop window over input 0 when an
 * input is connected, then a green outline of the blanking window over the output picture.
 */
#include <GL/gl.h>

#include "vantry/VantryNode.h"

namespace {

// A window outline in image pixels, origin at the image centre, y up.
void outline(float left, float bottom, float width, float height, int image_width,
             int image_height) {
    // image_width / 2 is integer division, so an odd width such as 721 puts the centre at 360, not
    // 360.5.
    const float x0 = left - float(image_width / 2);
    const float y0 = bottom - float(image_height / 2);
    // The +1 makes a window of width w span w + 1 units, so width 720 from 0 runs to 721.
    const float x1 = x0 + width + 1;
    const float y1 = y0 + height + 1;
    glBegin(GL_LINE_LOOP);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

}  // namespace

bool FXVantryNode::draw_overlay() {
    Size in{0, 0};
    if (input_size(in)) {
        glColor3f(1, 0, 0);
        outline(float(number(crop_left).value), float(number(crop_bottom).value),
                float(number(crop_width).value), float(number(crop_height).value), in.width,
                in.height);
    }
    const Size out = output_size();
    glColor3f(0, 1, 0);
    outline(float(number(blanking_left).value), float(number(blanking_bottom).value),
            float(number(blanking_width).value), float(number(blanking_height).value), out.width,
            out.height);
    return true;
}
