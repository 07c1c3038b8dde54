#pragma once

// Symbols of the host libraries that plug-ins link against.
#define NORVO_API __attribute__((visibility("default")))

// printf-style checking; for member functions the implicit object is argument 1.
#define NORVO_PRINTF(format_index, first_argument) \
    __attribute__((format(printf, format_index, first_argument)))
