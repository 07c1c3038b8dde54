/*
 * Draws one stereo frame for the host. render_stereo fetches its entries from the host tables and
 * acquires the left and right eye textures, reusing the left one when there is no right. For each
 * eye it works out a vertical flip, from its eye flags and its orientation against the output's,
 * and a horizontal flop. It then binds the cached shader chosen by the Mode control and sets its
 * uniforms, with Reverse swapping the eyes, and covers the target with one quad. Finally it
 * restores the texture units and the program, then releases the textures.
 */
#include <GL/glew.h>

#include <GL/gl.h>

#include "pellgrave/StereoOutput.h"
#include "pellgrave/StereoShader.h"

namespace {

struct Mirror {
    bool flip;
    bool flop;
};

// ignore_flip_flop wins over the flip and flop bits.
Mirror decode_flags(unsigned flags) {
    if (flags & krl_opengl_v1::ignore_flip_flop) {
        return {false, false};
    }
    return {(flags & krl_opengl_v1::flip) != 0, (flags & krl_opengl_v1::flop) != 0};
}

// Edges are clamped so sampling at the rim does not wrap to the opposite side, and filtering is
// linear both ways.
void bind_eye(GLenum unit, GLuint texture) {
    glActiveTexture(unit);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Red from the image sampled as the left eye, green and blue from the right
// one; column-major.
constexpr float anaglyph_left[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
// In column-major order, entries 4 and 8 are the diagonal's second and third places, passing green
// and blue through.
constexpr float anaglyph_right[9] = {0, 0, 0, 0, 1, 0, 0, 0, 1};

}  // namespace

bool render_stereo(StereoOutputState* state, KrlRenderRequest* request) {
    // Drawing needs the controls made at start and all four tables.
    if (!state || !request || !state->started || !host_tables.complete()) {
        return false;
    }
    // Nothing can be drawn into an empty target.
    if (request->width <= 0 || request->height <= 0) {
        return false;
    }
    namespace gl1 = krl_opengl_v1;
    const auto acquire =
        krl_entry<gl1::AcquireEyeTexture>(host_tables.opengl, gl1::acquire_eye_texture);
    const auto release = krl_entry<gl1::ReleaseTexture>(host_tables.opengl, gl1::release_texture);
    const auto eye_flags = krl_entry<gl1::EyeFlags>(host_tables.opengl, gl1::eye_flags);
    const auto texture_image = krl_entry<gl1::TextureImage>(host_tables.opengl, gl1::texture_image);
    const auto texture_id = krl_entry<gl1::TextureId>(host_tables.opengl, gl1::texture_id);
    const auto orientation =
        krl_entry<krl_image::Orientation>(host_tables.image, krl_image::orientation);
    const auto option_value =
        krl_entry<krl_ctrl::OptionValue>(host_tables.ctrl, krl_ctrl::option_value);
    const auto bool_value = krl_entry<krl_ctrl::BoolValue>(host_tables.ctrl, krl_ctrl::bool_value);

    const double time = request->time;
    // The output's orientation is the reference each eye is compared against.
    const uint8_t target_orientation =
        orientation(texture_image(static_cast<KrlTexture*>(request->output)));

    KrlTexture* left = acquire(0, time, -2);
    if (!left) {
        return false;
    }
    const Mirror left_mirror = decode_flags(eye_flags(0, time, 0));
    KrlTexture* right = acquire(1, time, -2);
    const bool has_right = right != nullptr;
    if (!has_right) {
        // With one eye, both sides read the left texture, which is then released only once.
        right = left;
    }
    const Mirror right_mirror = decode_flags(eye_flags(has_right ? 1 : 0, time, 0));
    // A differing orientation is a vertical mirror of its own.
    const bool flip_left =
        left_mirror.flip != (orientation(texture_image(left)) != target_orientation);
    const bool flip_right =
        right_mirror.flip != (orientation(texture_image(right)) != target_orientation);
    const GLuint left_name = texture_id(left);
    const GLuint right_name = texture_id(right);
    auto release_eyes = [&] {
        release(left);
        if (has_right) {
            release(right);
        }
    };

    const int mode = option_value(state->mode_control);
    StereoShader* shader = get_stereo_shader(mode);
    // An unknown mode or a failed compile releases the eyes before failing.
    if (!shader) {
        release_eyes();
        return false;
    }
    const StereoShader::Uniforms& uniforms = shader->uniforms();
    shader->bind();
    StereoShader::set(uniforms.width, float(request->width));
    StereoShader::set(uniforms.height, float(request->height));

    GLint saved_unit = GL_TEXTURE0;
    // The active unit is saved so it can be put back after the eyes have used units 0 and 1.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &saved_unit);
    bind_eye(GL_TEXTURE0, left_name);
    if (has_right) {
        bind_eye(GL_TEXTURE1, right_name);
    }

    const bool reverse = bool_value(state->reverse_control);
    // Without a right eye, both samplers point at unit 0. With Reverse, the samplers, flips and
    // flops all trade sides together.
    const int r = has_right ? 1 : 0;
    StereoShader::set(uniforms.left_image, reverse ? r : 0);
    StereoShader::set(uniforms.right_image, reverse ? 0 : r);
    StereoShader::set(uniforms.flip_left, int(reverse ? flip_right : flip_left));
    StereoShader::set(uniforms.flip_right, int(reverse ? flip_left : flip_right));
    StereoShader::set(uniforms.flop_left, int(reverse ? right_mirror.flop : left_mirror.flop));
    StereoShader::set(uniforms.flop_right, int(reverse ? left_mirror.flop : right_mirror.flop));
    // Only anaglyph mode needs the matrices; compile set them to zero.
    if (mode == stereo_anaglyph) {
        StereoShader::set_matrix(uniforms.anaglyph_left, anaglyph_left);
        StereoShader::set_matrix(uniforms.anaglyph_right, anaglyph_right);
    }

    // One quad spans the target from (0, 0) to (width, height).
    glBegin(GL_QUADS);
    glVertex2i(0, 0);
    glVertex2i(request->width, 0);
    glVertex2i(request->width, request->height);
    glVertex2i(0, request->height);
    glEnd();

    shader->unbind();
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_TEXTURE_2D);
    if (has_right) {
        glActiveTexture(GL_TEXTURE1);
        glDisable(GL_TEXTURE_2D);
    }
    // Textures are released only after drawing and unbinding.
    release_eyes();
    glActiveTexture(GLenum(saved_unit));
    return true;
}
