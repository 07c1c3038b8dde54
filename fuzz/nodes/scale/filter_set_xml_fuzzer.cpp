// Filter-set files as the "DownScaleFilterFile" node reads them: the whole
// text through the reader, the check, and a valid set through the reference
// filter on a 24x16 image of three planes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/MemAllocator.h"
#include "nodes/scale/MultiphaseFilterSet.h"
#include "nodes/scale/MultiphaseFilterSetApply.h"

namespace {

using Image = Brovik::img<unsigned short>;

const Image& picture() {
    static const Image image = [] {
        Image made(3, 16, 24, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
        for (int32_t p = 0; p < 3; ++p) {
            for (int32_t r = 0; r < 16; ++r) {
                for (int32_t c = 0; c < 24; ++c) {
                    made.color(p)(r, c) = static_cast<unsigned short>((r * 4099 + c * 2731) ^ p);
                }
            }
        }
        return made;
    }();
    return image;
}

// Sets that enlarge a lot are valid but only cost the fuzzer memory.
constexpr int64_t kMaxOutputSamples = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    MultiphaseFilterSet set;
    static_cast<void>(set.readFromXml(text));
    if (set.validate().isError()) {
        return 0;
    }
    const Image& input = picture();
    if (set.outputLength(input.rows()) * set.outputLength(input.cols()) > kMaxOutputSamples) {
        return 0;
    }
    Image output;
    static_cast<void>(applyFilterSet(output, input, set));
    return 0;
}
