#pragma once

// Symbols of the exported interface; everything else stays hidden.
#define KESTRUNE_API __attribute__((visibility("default")))
// Private members of an exported class: no host can call them, so they stay
// out of the dynamic symbol table too.
#define KESTRUNE_HIDDEN __attribute__((visibility("hidden")))

// printf-style checking; for member functions the implicit object is argument 1.
#define KESTRUNE_PRINTF(format_index, first_argument) \
    __attribute__((format(printf, format_index, first_argument)))
