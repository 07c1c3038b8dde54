#pragma once

#include <initializer_list>
#include <string>
#include <utility>

namespace vandor {

// The run-time parts of a shader file, by mark: "@PIVOT@" stands for the
// value under "PIVOT".
using ShaderParts = std::initializer_list<std::pair<const char*, std::string>>;

// The shader file's text with its marks filled in. A line that holds a mark
// alone takes the value's lines, each indented like the mark, and vanishes
// when the value is empty; a mark within a line is replaced where it stands.
std::string fillShaderText(const char* text, ShaderParts parts);

}  // namespace vandor
