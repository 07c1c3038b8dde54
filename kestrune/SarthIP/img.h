#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SarthIP/matrix.h"

namespace Brovik {

// A range of colours: first colour and count.
struct COI {
    COI() = default;
    COI(int32_t first, int32_t count) : first(first), count(count) {}
    // "[first:count]"
    std::string toString() const;

    int32_t first = 0;
    int32_t count = 0;
};

// An image: one matrix per colour, all of one size. Copies and views share the
// planes' memory; only copy moves samples. Each map starts from a cleared image
// and reuses the plane vector, so re-mapping with the same colour count
// allocates nothing. A failure is thrown with the context of every layer it
// passes; the caller that handles it logs it.
template <typename T>
class img {
public:
    img() = default;
    img(const img& source);
    img(int32_t colors, int32_t rows, int32_t cols, const ImgAlignment& alignment,
        const Oxel::Memory::MemAllocator& allocator);
    // One colour viewing the matrix.
    explicit img(const matrix<T>& plane);
    // A view of all planes of the source.
    img& operator=(const img& source);
    virtual ~img();

    // No planes, 0 colours, area 0, alignment (1,1,0,1,0); keeps the vector's capacity.
    void clear();
    // As clear, then the image records the given alignment (an emptied port's image).
    void clear(const ImgAlignment& alignment) {
        clear();
        alignment_ = alignment;
    }
    // Nothing happens when colours, rows, cols and alignment already match.
    void resize(int32_t colors, int32_t rows, int32_t cols, const ImgAlignment& alignment,
                const Oxel::Memory::MemAllocator& allocator);
    void allocate(int32_t colors, int32_t rows, int32_t cols, const ImgAlignment& alignment,
                  const Oxel::Memory::MemAllocator& allocator);

    // Views; each throws ErrorValue and leaves the image cleared on failure.
    void map(const img& source);
    void map(const img& source, const AOI& area);
    void map(const img& source, const COI& range);
    void map(const matrix<T>* const planes[], int32_t count);
    static img mapAOI(const img& source, const AOI& area);
    // The first three colours.
    static img mapCOI(const img& source);

    // Sample copy; colours, rows and cols must match.
    void copy(const img& source);

    int32_t rows() const { return colors_ > 0 ? planes_[0].rows() : 0; }
    int32_t cols() const { return colors_ > 0 ? planes_[0].cols() : 0; }
    int32_t colors() const { return colors_; }
    const ImgAlignment& alignment() const { return alignment_; }
    const AOI& aoi() const { return area_; }
    std::vector<matrix<T>>& planes() { return planes_; }
    const std::vector<matrix<T>>& planes() const { return planes_; }

    // Plane c; throws ErrorValue "color %d does not exist" past the colours.
    matrix<T>& color(int32_t c) { return planes_[checkedColor(c)]; }
    const matrix<T>& color(int32_t c) const { return planes_[checkedColor(c)]; }

    // "[colours][cols][rows]"
    std::string toString() const;

private:
    size_t checkedColor(int32_t c) const {
        if (c < 0 || c >= colors_) {
            throw ErrorValue("color %d does not exist", c);
        }
        return static_cast<size_t>(c);
    }
    void reservePlanes(int32_t count, const char* operation);
    void checkPlaneSize(const matrix<T>& plane, const matrix<T>& first);

    std::vector<matrix<T>> planes_;
    int32_t colors_ = 0;
    ImgAlignment alignment_{1, 1, 0, 1, 0};
    AOI area_;
};

// Nearest-neighbour reduction of the first three colours.
ErrorValue downsampleRGB_NN(img<unsigned short>& destination, const img<unsigned short>& source);

}  // namespace Brovik
