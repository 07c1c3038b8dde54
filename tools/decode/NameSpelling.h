#pragma once

#include <string>

// How two names may compare in a folder that ignores case, for a driver whose
// inode numbers tell no spellings of a name apart. Every such folder folds the
// case of ASCII letters; beyond ASCII it depends on the driver and the volume
// (an exFAT volume brings its own table; a table may take the long s, the
// dotless i or the Kelvin sign for an ASCII letter), so a character beyond
// ASCII is taken for possibly any other such character, or i, k or s. The
// drivers fold character by character, so names of different lengths in
// characters are two names.
namespace KestruneDecode {

enum class Spelling {
    Other,     // two names
    Same,      // one name, its ASCII letters perhaps in another case
    Possibly,  // they differ beyond ASCII: perhaps one name
};

Spelling compareSpellings(const std::string& a, const std::string& b);

// Equal for any two names that compareSpellings does not call Other, so that
// names are looked up hashed.
std::string spellingKey(const std::string& name);

}  // namespace KestruneDecode
