#pragma once

#include <GL/glew.h>

// A GLSL program made of one fragment shader; fixed-function vertex work.
class FragmentShader {
public:
    FragmentShader() = default;
    // Objects are deleted through their own type.
    ~FragmentShader();
    FragmentShader(const FragmentShader&) = delete;
    FragmentShader& operator=(const FragmentShader&) = delete;

    // Compiles and links source; false leaves no GL object behind.
    virtual bool compile(const char* source);

    // Makes the program current, keeping the one current before.
    void bind();
    // Makes the kept program current again.
    void unbind();

    GLuint program() const { return program_; }
    bool bound() const { return bound_; }

protected:
    void delete_program();

    GLuint program_ = 0;
    GLint saved_program_ = 0;
    bool bound_ = false;
};

// The program of one stereo layout with its uniform locations (-1: the
// program has no such uniform, and it is never set).
class StereoShader final : public FragmentShader {
public:
    struct Uniforms {
        GLint left_image = -1;
        GLint right_image = -1;
        GLint width = -1;
        GLint height = -1;
        GLint flip_left = -1;
        GLint flip_right = -1;
        GLint flop_left = -1;
        GLint flop_right = -1;
        GLint anaglyph_left = -1;
        GLint anaglyph_right = -1;
    };

    bool compile(const char* source) override;
    const Uniforms& uniforms() const { return uniforms_; }

    static void set(GLint location, int value);
    static void set(GLint location, float value);
    static void set_matrix(GLint location, const float* column_major_3x3);

private:
    Uniforms uniforms_;
};

// The layouts by "Mode" index.
enum StereoMode {
    stereo_side_by_side = 0,
    stereo_over_under = 1,
    stereo_line_interleave = 2,
    stereo_checkerboard = 3,
    stereo_anaglyph = 4,
    stereo_mode_count = 5
};
// The program text of a layout: the eyes, then the layout's main.
const char* stereo_shader_source(StereoMode mode);

// The shader's info log to the host log.
void log_shader_info(GLuint shader);
// The cached program of the mode, built on first use; null for a mode outside
// 0..4 or when the build fails (nothing is cached then).
StereoShader* get_stereo_shader(int mode);
void free_stereo_shaders();
