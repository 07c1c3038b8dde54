#pragma once

#include <cstddef>

#include "host/NorvoApi.h"

// Size of every path buffer the file helpers fill, terminator included. A
// path that does not fit is refused, never cut.
constexpr size_t FILE_PATH_MAX = 4096;

// Looks a file up (a relative path below the host's own directory); fills found
// and answers non-zero when it exists.
NORVO_API int file_find(const char* path, char* found);
NORVO_API bool file_exists(const char* path);
NORVO_API bool file_is_directory(const char* path);
// Makes sure the host's directory sub exists and writes the full path of name
// in it into path.
NORVO_API bool file_ensure_directory(const char* sub, const char* name, char* path);
// The extension of name with its dot ("" when there is none).
NORVO_API const char* file_extension(const char* name);
// The host's code directory, ending with a separator.
NORVO_API const char* file_get_code();
// Deletes a file or an empty directory.
NORVO_API bool file_delete(const char* path);

// The names in a directory, in listing order; null when it cannot be listed.
struct flist;
NORVO_API flist* flist_new(const char* directory, int flags);
NORVO_API void flist_delete(flist* list);
NORVO_API int flist_count(const flist* list);
NORVO_API const char* flist_name(const flist* list, int index);
