#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "framework/GpuResource.h"

namespace vandor {

class ShaderStorage : public vandorManagedStorage {
public:
    ~ShaderStorage() override;

    uint32_t program = 0;
    bool created = false;
    std::map<std::string, int32_t> uniformLocations;
    // Primitive types of a geometry stage (GL_POINTS unless the owner sets them).
    int32_t geometryInputType = 0;
    int32_t geometryOutputType = 0;
};

// Handle of one GLSL program built from source text at run time.
class Shader : public GpuProperty,
               public BindableProperty,
               public vandorStorageProperty<ShaderStorage> {
public:
    explicit Shader(GpuContext* context)
        : GpuProperty(context), vandorStorageProperty<ShaderStorage>(new ShaderStorage()) {}

    // Builds the program from the geometry, vertex and fragment sources; an
    // empty source leaves its stage out. Replaces an earlier program.
    ErrorValue apply(const std::string& geometrySource, const std::string& vertexSource,
                     const std::string& fragmentSource);
    // Cached; -1 for a name the program does not use.
    int32_t getUniformLocation(const std::string& name);
    void setUniform(const std::string& name, int32_t value);
    void setUniform(const std::string& name, float value);

    uint32_t getProgram() const { return state().program; }
    ShaderStorage& state() const { return *vandorStorageProperty<ShaderStorage>::storage; }
    void dump(const std::string& prefix) const override {
        vandorStorageProperty<ShaderStorage>::dump(prefix);
    }

protected:
    ErrorValue bind(int32_t unit) override;
    ErrorValue unbind(int32_t unit) override;

private:
    ErrorValue compile(const std::string& source, int stage);
    ErrorValue link();
};

// A GLSL float literal with the precision of a float, written the same in every
// locale: 2 gives "2.0", 0.5 "0.5", 1e-7 "1e-07".
std::string glslNumber(double value);
std::string glslInt(int32_t value);

}  // namespace vandor

// A 3 x 3 colour matrix, row after row, read from text and written into
// shader source.
class vandorMatrix {
public:
    virtual ~vandorMatrix() = default;

    // Three rows of three numbers separated by blanks; rows end at a line feed
    // or, without one, at "|". Anything but exactly nine finite numbers is
    // refused and leaves the matrix as it was: no program gets an "inf".
    ErrorValue setContent(const std::string& text);
    // "<name> *= mat3(...);": applies the matrix to the colour as a column vector.
    std::string toGlsl(const std::string& name) const;
    // Reports a pending OpenGL error; makes nothing.
    virtual ErrorValue create();

    float values[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
