/*
 * Builds and caches the GL programs for the stereo modes. FragmentShader compiles one fragment
 * shader into a linked program and keeps the old program until a new one links. Its bind and
 * unbind save and restore whichever program was current. StereoShader looks up its uniforms after
 * compiling, sets defaults, and offers setters that skip a uniform the program lacks.
 * get_stereo_shader compiles each mode's shader on first use and keeps it, and free_stereo_shaders
 * deletes them all, which the plugin does when its last instance ends.
 */
#include "pellgrave/StereoShader.h"

#include <memory>
#include <new>
#include <vector>

#include "pellgrave/StereoOutput.h"

namespace {

// Errors the host's own GL calls left must not fail the call checked next;
// bounded, since a lost context may keep answering an error.
void drain_gl_errors() {
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Owns one shader per mode, null until built.
StereoShader* shader_cache[stereo_mode_count] = {};

}  // namespace

// Unbinding first puts back the program that was current before this program is deleted.
FragmentShader::~FragmentShader() {
    unbind();
    delete_program();
}

void FragmentShader::delete_program() {
    if (program_ != 0) {
        glDeleteProgram(program_);
        program_ = 0;
    }
}

void FragmentShader::bind() {
    if (bound_ || program_ == 0) {
        return;
    }
    // The previously current program is saved once; a second bind while bound changes nothing.
    glGetIntegerv(GL_CURRENT_PROGRAM, &saved_program_);
    glUseProgram(program_);
    bound_ = true;
}

void FragmentShader::unbind() {
    if (!bound_) {
        return;
    }
    glUseProgram(GLuint(saved_program_));
    bound_ = false;
}

bool FragmentShader::compile(const char* source) {
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    if (shader == 0) {
        return false;
    }
    drain_gl_errors();
    glShaderSource(shader, 1, &source, nullptr);
    // Each error check follows a drain, so an error seen here belongs to this call.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteShader(shader);
        return false;
    }
    drain_gl_errors();
    glCompileShader(shader);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteShader(shader);
        return false;
    }
    // The log is read before the status check, so a failed compile's messages still reach the host
    // log.
    log_shader_info(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        glDeleteShader(shader);
        return false;
    }
    const GLuint program = glCreateProgram();
    if (program == 0) {
        glDeleteShader(shader);
        return false;
    }
    // The program keeps the shader until it is deleted itself.
    glAttachShader(program, shader);
    glDeleteShader(shader);
    drain_gl_errors();
    glLinkProgram(program);
    const bool link_error = glGetError() != GL_NO_ERROR;
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (link_error || linked != GL_TRUE) {
        glDeleteProgram(program);
        return false;
    }
    // The old program is replaced only after linking succeeds; any earlier failure leaves it in
    // place.
    unbind();
    delete_program();
    program_ = program;
    return true;
}

void StereoShader::set(GLint location, int value) {
    if (location != -1) {
        glUniform1i(location, value);
    }
}

void StereoShader::set(GLint location, float value) {
    if (location != -1) {
        glUniform1f(location, value);
    }
}

void StereoShader::set_matrix(GLint location, const float* column_major_3x3) {
    if (location != -1) {
        glUniformMatrix3fv(location, 1, GL_FALSE, column_major_3x3);
    }
}

bool StereoShader::compile(const char* source) {
    if (!FragmentShader::compile(source)) {
        return false;
    }
    // Uniforms are set on the current program, so this one is bound while the defaults go in.
    bind();
    auto location = [this](const char* name) { return glGetUniformLocation(program_, name); };
    uniforms_.left_image = location("LeftImage");
    uniforms_.right_image = location("RightImage");
    uniforms_.width = location("Width");
    uniforms_.height = location("Height");
    uniforms_.flip_left = location("FlipLeft");
    uniforms_.flip_right = location("FlipRight");
    uniforms_.flop_left = location("FlopLeft");
    uniforms_.flop_right = location("FlopRight");
    uniforms_.anaglyph_left = location("AnaglyphLeft");
    uniforms_.anaglyph_right = location("AnaglyphRight");
    // The defaults are: left sampler on unit 0, right on unit 1, zero size, no flip or flop, and
    // zero matrices.
    const float zero[9] = {};
    set(uniforms_.left_image, 0);
    set(uniforms_.right_image, 1);
    set(uniforms_.width, 0.0f);
    set(uniforms_.height, 0.0f);
    set(uniforms_.flip_left, 0);
    set(uniforms_.flip_right, 0);
    set(uniforms_.flop_left, 0);
    set(uniforms_.flop_right, 0);
    set_matrix(uniforms_.anaglyph_left, zero);
    set_matrix(uniforms_.anaglyph_right, zero);
    unbind();
    return true;
}

void log_shader_info(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // A length below two means no text beyond the terminator.
    if (length < 2) {
        return;
    }
    const krl_log::Print heading = host_log(krl_log::heading);
    const krl_log::Print message = host_log(krl_log::message);
    if (!heading || !message) {
        return;
    }
    heading("%s - GL Shader Info:", "Pellgrave");
    std::vector<GLchar> text(size_t(length), 0);
    GLsizei read = 0;
    glGetShaderInfoLog(shader, length, &read, text.data());
    if (read > 0) {
        // The last byte is forced to zero so the text ends there whatever the driver wrote.
        text[size_t(length) - 1] = 0;
        message("%s", text.data());
    }
}

StereoShader* get_stereo_shader(int mode) {
    // A mode outside the cache gives null.
    if (mode < 0 || mode >= stereo_mode_count) {
        return nullptr;
    }
    if (shader_cache[mode]) {
        return shader_cache[mode];
    }
    std::unique_ptr<StereoShader> shader(new (std::nothrow) StereoShader);
    // A failed build is not cached, so the next call for that mode tries again.
    if (!shader || !shader->compile(stereo_shader_source(static_cast<StereoMode>(mode)))) {
        return nullptr;
    }
    shader_cache[mode] = shader.release();
    return shader_cache[mode];
}

void free_stereo_shaders() {
    for (StereoShader*& shader : shader_cache) {
        // The destructor unbinds and deletes the GL program.
        delete shader;
        // Nulling the slot lets a later call compile that mode afresh.
        shader = nullptr;
    }
}
