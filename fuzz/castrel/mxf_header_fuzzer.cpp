// The start of a file in a clip's folder, as the export node reads it before deleting a track file
// of an earlier session: anyone's bytes. Whatever they hold, the reading stays inside them, and
// each name it gives comes from them.
#include <cstddef>
#include <cstdint>

#include "castrel/CastrelMxfHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    MxfHeaderNames names;
    if (!read_mxf_header(bytes, size, names)) {
        return 0;
    }
    size_t characters = 0;
    for (const MxfHeaderNames::Maker& maker : names.makers) {
        characters += maker.company.size() + maker.product.size();
    }
    for (const auto* list : {&names.material_packages, &names.source_packages}) {
        for (const std::u16string& name : *list) {
            characters += name.size();
        }
    }
    if (characters * 2 > size) {
        __builtin_trap();
    }
    return 0;
}
