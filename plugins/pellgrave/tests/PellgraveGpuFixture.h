#pragma once

#include <GL/glew.h>

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "driver/HeadlessGl.h"
#include "pellgrave/tests/PellgraveFixture.h"

struct Rgba {
    int r;
    int g;
    int b;
    int a;
    bool operator==(const Rgba& other) const {
        return r == other.r && g == other.g && b == other.b && a == other.a;
    }
};
inline std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Texel (x, y) of eye texture 0 (left) or 1 (right): every texel and both eyes
// tell apart, also channel by channel.
inline Rgba eye_texel(int eye, int x, int y) {
    return {16 * x + 8 * eye, 16 * y + 8 * eye, eye ? 200 : 40, 255};
}

// A GL context for each test, large enough for every target drawn.
class PellgraveGpuTest : public PellgraveTest {
protected:
    static constexpr int frame_width = 32;
    static constexpr int frame_height = 1080;
    static constexpr Rgba cleared{0, 0, 0, 0};

    void SetUp() override {
        PellgraveTest::SetUp();
        ASSERT_TRUE(gl_.open(frame_width, frame_height)) << gl_.error();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    void TearDown() override {
        // Ending the instances frees their programs in this context.
        PellgraveTest::TearDown();
        if (!textures_.empty()) {
            glDeleteTextures(GLsizei(textures_.size()), textures_.data());
        }
    }

    struct Instance {
        KrlContext* context;
        int mode;
        int reverse;
    };
    Instance stereo(int mode = 0, bool reverse = false) {
        const size_t before = standin::krl::controls().size();
        Instance instance{started(), 0, 0};
        const auto controls = standin::krl::controls();
        EXPECT_EQ(controls.size(), before + 2);
        if (controls.size() == before + 2) {
            instance.mode = controls[before].id;
            instance.reverse = controls[before + 1].id;
        }
        standin::krl::set_control_value(instance.mode, mode);
        standin::krl::set_control_value(instance.reverse, reverse ? 1 : 0);
        return instance;
    }

    GLuint texture(int width, int height, const std::function<Rgba(int x, int y)>& texel) {
        std::vector<uint8_t> bytes;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgba c = texel(x, y);
                bytes.insert(bytes.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), uint8_t(c.a)});
            }
        }
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     bytes.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        textures_.push_back(name);
        return name;
    }

    // An eye texture of eye_texel colours given to the stand-in as that eye.
    GLuint eye(int which, int width, int height, unsigned flags = 0, uint8_t orientation = 0) {
        const GLuint name =
            texture(width, height, [which](int x, int y) { return eye_texel(which, x, y); });
        standin::krl::set_eye(which, {name, orientation, flags});
        return name;
    }

    // The bottom-left width x height pixels, bottom row first.
    std::vector<Rgba> frame(int width, int height) const {
        std::vector<uint8_t> bytes(size_t(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        std::vector<Rgba> pixels;
        for (size_t i = 0; i < bytes.size(); i += 4) {
            pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
        }
        return pixels;
    }

    Rgba pixel(int x, int y) const {
        uint8_t c[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, c);
        return {c[0], c[1], c[2], c[3]};
    }

    // GL programs alive in the context (the tests make none of their own
    // unless they say so).
    static int live_programs() {
        int count = 0;
        for (GLuint name = 1; name < 512; ++name) {
            count += glIsProgram(name) ? 1 : 0;
        }
        return count;
    }

    HeadlessGl gl_;
    std::vector<GLuint> textures_;
};
