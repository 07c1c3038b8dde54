/*
 * Builds GLSL programs from source text through the ARB and EXT shader-object calls, keeps their
 * uniform locations, and writes numbers and colour matrices as GLSL text. apply deletes any
 * earlier program. compile then adds each non-empty stage to a program it creates on demand, and
 * link finishes it. Each step throws through throwIfError or checkGlError, and runSteps turns that
 * into apply's result. The ShaderStorage, shared by every Shader copy, holds the program handle,
 * the uniform cache and the geometry primitive types.
 */
#include "framework/GpuShader.h"

#include <GL/glew.h>

#include <charconv>
#include <cmath>
#include <vector>

namespace vandor {

namespace {

struct Stage {
    GLenum type;
    const char* name;
};
// Indexed by compile's stage argument: 0 geometry, 1 vertex, 2 fragment, the order in which apply
// compiles them.
const Stage kStages[3] = {{GL_GEOMETRY_SHADER_EXT, "geometry"},
                          {GL_VERTEX_SHADER_ARB, "vertex"},
                          {GL_FRAGMENT_SHADER_ARB, "fragment"}};

std::string infoLog(GLhandleARB object) {
    std::vector<char> log(4096, '\0');
    GLsizei length = 0;
    // One byte less than the buffer is offered, so the log stays terminated; a negative length is
    // clamped to an empty string.
    glGetInfoLogARB(object, static_cast<GLsizei>(log.size() - 1), &length, log.data());
    return std::string(log.data(), static_cast<size_t>(std::max<GLsizei>(length, 0)));
}

}  // namespace

ShaderStorage::~ShaderStorage() {
    if (created && program != 0) {
        std::printf("[vandor::Gpu] Destroying Shader %u.\n", program);
        glDeleteObjectARB(program);
    }
}

ErrorValue Shader::apply(const std::string& geometrySource, const std::string& vertexSource,
                         const std::string& fragmentSource) {
    ShaderStorage& s = state();
    return runSteps([&]() -> ErrorValue {
               // Rebuilding starts from no program; compile creates a new one on the first
               // non-empty source.
               if (s.program != 0) {
                   glDeleteObjectARB(s.program);
                   s.program = 0;
               }
               throwIfError(compile(geometrySource, 0));
               throwIfError(compile(vertexSource, 1));
               throwIfError(compile(fragmentSource, 2));
               // With all three sources empty, no program exists and link returns success without
               // linking.
               throwIfError(link());
               checkGlError();
               // Cached locations belong to the deleted program, so they are dropped.
               s.uniformLocations.clear();
               s.created = true;
               return ErrorValue();
           })
        .addMessage("Error applying shader.");
}

ErrorValue Shader::compile(const std::string& source, int stage) {
    if (source.empty()) {
        return ErrorValue();
    }
    ShaderStorage& s = state();
    return runSteps([&]() -> ErrorValue {
               // glProgramParameteriEXT is a GLEW function pointer, null when the driver lacks the
               // geometry shader extension.
               if (stage == 0 && glProgramParameteriEXT == nullptr) {
                   return ErrorValue("The driver has no geometry shaders.");
               }
               if (s.program == 0) {
                   s.program = glCreateProgramObjectARB();
               }
               const GLhandleARB shader = glCreateShaderObjectARB(kStages[stage].type);
               const GLcharARB* text = source.c_str();
               glShaderSourceARB(shader, 1, &text, nullptr);
               glCompileShaderARB(shader);
               glAttachObjectARB(s.program, shader);
               // Freed with the program.
               glDeleteObjectARB(shader);
               GLint compiled = 0;
               glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
               if (compiled == 0) {
                   return ErrorValue("%s", infoLog(shader).c_str());
               }
               // The geometry program parameters are set here, before link runs; the output vertex
               // count is the driver's maximum.
               if (stage == 0) {
                   GLint vertices = 0;
                   glGetIntegerv(GL_MAX_GEOMETRY_OUTPUT_VERTICES_EXT, &vertices);
                   glProgramParameteriEXT(s.program, GL_GEOMETRY_INPUT_TYPE_EXT,
                                          s.geometryInputType);
                   glProgramParameteriEXT(s.program, GL_GEOMETRY_OUTPUT_TYPE_EXT,
                                          s.geometryOutputType);
                   glProgramParameteriEXT(s.program, GL_GEOMETRY_VERTICES_OUT_EXT, vertices);
               }
               checkGlError();
               return ErrorValue();
           })
        .addMessage("Error compiling %s shader.", kStages[stage].name);
}

ErrorValue Shader::link() {
    ShaderStorage& s = state();
    if (s.program == 0) {
        return ErrorValue();
    }
    return runSteps([&]() -> ErrorValue {
               glLinkProgramARB(s.program);
               GLint linked = 0;
               glGetObjectParameterivARB(s.program, GL_OBJECT_LINK_STATUS_ARB, &linked);
               if (linked == 0) {
                   return ErrorValue("%s", infoLog(s.program).c_str());
               }
               checkGlError();
               return ErrorValue();
           })
        .addMessage("Error linking shader.");
}

// The unit is ignored because a program is made current for the whole context; BindableProperty
// still checks the unit and counts nesting.
ErrorValue Shader::bind(int32_t) {
    const ShaderStorage& s = state();
    return runSteps([&]() -> ErrorValue {
               glUseProgramObjectARB(s.program);
               checkGlError();
               return ErrorValue();
           })
        .addMessage("Error binding shader.");
}

ErrorValue Shader::unbind(int32_t) {
    return runSteps([&]() -> ErrorValue {
               glUseProgramObjectARB(0);
               checkGlError();
               return ErrorValue();
           })
        .addMessage("Error unbinding shader.");
}

int32_t Shader::getUniformLocation(const std::string& name) {
    ShaderStorage& s = state();
    const auto cached = s.uniformLocations.find(name);
    // A cached entry of 0 is looked up again; any other cached value, including -1, is returned as
    // stored.
    if (cached != s.uniformLocations.end() && cached->second != 0) {
        return cached->second;
    }
    const int32_t location = glGetUniformLocationARB(s.program, name.c_str());
    s.uniformLocations[name] = location;
    return location;
}

void Shader::setUniform(const std::string& name, int32_t value) {
    // OpenGL ignores a call with location -1, so a name the program does not use sets nothing.
    glUniform1iARB(getUniformLocation(name), value);
}

void Shader::setUniform(const std::string& name, float value) {
    glUniform1fARB(getUniformLocation(name), value);
}

std::string glslNumber(double value) {
    // Nine significant digits give back every float exactly; to_chars does not
    // look at the locale.
    char text[64];
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 9);
    std::string number(text, written.ptr);
    // A result without a point, an exponent or the n of inf and nan would read as an integer in
    // GLSL. So 100 becomes "100.0", while 1e9 is written "1e+09" and kept.
    if (number.find_first_of(".en") == std::string::npos) {
        number += ".0";
    }
    return number;
}

std::string glslInt(int32_t value) {
    return std::to_string(value);
}

}  // namespace vandor

namespace {

// One row: leading blanks, then three numbers separated by single blanks.
bool readRow(const char* begin, const char* end, float* out) {
    const char* at = begin;
    while (at < end && *at == ' ') {
        ++at;
    }
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at >= end || *at != ' ') {
                return false;
            }
            ++at;
        }
        // from_chars takes no leading blank or plus sign, so "1  0 0" with two blanks fails; inf
        // and nan parse, but isfinite refuses them.
        const std::from_chars_result read = std::from_chars(at, end, out[i]);
        if (read.ec != std::errc() || !std::isfinite(out[i])) {
            return false;
        }
        at = read.ptr;
    }
    // Trailing blanks and the carriage return of CRLF text are allowed.
    while (at < end && (*at == ' ' || *at == '\r')) {
        ++at;
    }
    return at == end;
}

}  // namespace

ErrorValue vandorMatrix::setContent(const std::string& text) {
    float read[9];
    size_t rows = 0;
    size_t position = 0;
    bool ok = true;
    while (ok && position < text.size()) {
        // A line feed anywhere ahead ends the row. "|" is looked for only when no line feed
        // remains, so "1 0 0|0 1 0|0 0 1" splits on "|".
        size_t end = text.find('\n', position);
        if (end == std::string::npos) {
            end = text.find('|', position);
        }
        if (end == std::string::npos) {
            end = text.size();
        }
        // Nine cells hold three rows; a fourth is refused, not written past them.
        ok = rows < 3 && readRow(text.data() + position, text.data() + end, read + rows * 3);
        // The row that failed is counted too before the loop stops, so the message shows how far
        // reading got.
        ++rows;
        // A trailing line feed leaves position at the end of the text, so it adds no fourth row.
        position = end + 1;
    }
    ErrorValue result;
    if (!ok || rows != 3) {
        result =
            ErrorValue("The matrix needs three rows of three numbers, found %zu row(s).", rows);
    } else {
        std::copy(read, read + 9, values);
    }
    return result.addMessage("Failed to set matrix content %s.", text.c_str());
}

std::string vandorMatrix::toGlsl(const std::string& name) const {
    std::string matrix = "mat3(";
    for (int i = 0; i < 9; ++i) {
        // GLSL fills a mat3 column by column, so each stored row becomes a column. v *= m
        // multiplies v as a row vector, so each output component is the dot product of one stored
        // row with the colour.
        matrix += (i == 0 ? "" : ",") + vandor::glslNumber(values[i]);
    }
    return name + " *= " + matrix + ");";
}

ErrorValue vandorMatrix::create() {
    return vandor::getGlError().addMessage("Error creating matrix.");
}
