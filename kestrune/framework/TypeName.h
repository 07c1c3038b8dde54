#pragma once

#include <string>
#include <typeinfo>

// Readable name of a run-time type ("double", "std::vector<int, ...>"), for messages.
std::string demangledTypeName(const std::type_info& type);
