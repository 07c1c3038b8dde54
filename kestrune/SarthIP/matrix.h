#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/ErrorValue.h"
#include "core/MemAllocator.h"
#include "core/MemDescriptor.h"

namespace Brovik {

// How the planes of new matrices are laid out. Every copy is validated, so a
// record that reaches the layout arithmetic never has a start below 1.
class ImgAlignment {
public:
    // {64, 16, 0, 8, 1}
    ImgAlignment();
    ImgAlignment(int32_t imagestart, int32_t scanlinestart, int32_t minPadding,
                 int32_t rowAlignment, int32_t extraRows);
    ImgAlignment(const ImgAlignment& other);
    ImgAlignment& operator=(const ImgAlignment& other);

    bool operator==(const ImgAlignment& other) const;
    bool operator!=(const ImgAlignment& other) const { return !(*this == other); }
    // "(64,16,0,8,1)"
    std::string toString() const;
    // Throws ErrorValue when a start is below 1.
    void validate() const;

    int32_t imagestart;     // first sample at a multiple of it (bytes)
    int32_t scanlinestart;  // bytes per row are a multiple of it
    int32_t minPadding;     // least padding at a row's end (bytes, rounded up to even)
    int32_t rowAlignment;   // allocated row count is rounded with it
    int32_t extraRows;      // rows allocated beyond that
};

// Area of interest: first row, row count, first column, column count.
struct AOI {
    AOI() = default;
    AOI(int32_t y, int32_t h, int32_t x, int32_t w) : y(y), h(h), x(x), w(w) {}
    bool operator==(const AOI& other) const {
        return y == other.y && h == other.h && x == other.x && w == other.w;
    }
    bool operator!=(const AOI& other) const { return !(*this == other); }
    // "[y:h][x:w]"
    std::string toString() const;

    int32_t y = 0;
    int32_t h = 0;
    int32_t x = 0;
    int32_t w = 0;
};

// Memory of another party that a matrix may view but never frees.
struct ForeignBuffer {
    void* data = nullptr;
    uint64_t size = 0;    // bytes available from data on
    int64_t padding = 0;  // bytes after the samples of every row
};

// A block of plane memory together with the layout it was given.
class MatrixMemDescriptor : public Oxel::Memory::MemDescriptor {
public:
    MatrixMemDescriptor(uint64_t size, const Oxel::Memory::MemAllocator& prototype)
        : MemDescriptor(size, prototype) {}
    // Wraps a foreign buffer without taking it over.
    MatrixMemDescriptor(void* foreign, uint64_t size) : MemDescriptor(foreign, size) {}

    void setLayout(void* firstSample, uint32_t stride, uint32_t rows, uint32_t cols,
                   uint64_t sampleSize);
    void* firstSample() const { return firstSample_; }
    uint32_t stride() const { return stride_; }
    uint32_t rows() const { return rows_; }
    uint32_t cols() const { return cols_; }
    uint64_t sampleSize() const { return sampleSize_; }

private:
    void* firstSample_ = nullptr;
    uint32_t stride_ = 0;
    uint32_t rows_ = 0;
    uint32_t cols_ = 0;
    uint64_t sampleSize_ = 0;
};

// A plane of samples with padded rows. Copies and views share the memory
// through a reference-counted descriptor; only initialize, resize and the copy
// operations move samples. Sample (r, c) lies at data() + r * stride() bytes + c.
template <typename T>
class matrix {
public:
    matrix() = default;
    // Empty when rows or cols is below 1.
    matrix(int32_t rows, int32_t cols, const ImgAlignment& alignment,
           const Oxel::Memory::MemAllocator& allocator);
    matrix(const matrix& source) = default;
    // A view of an area of the source.
    matrix(const matrix& source, const AOI& area);
    matrix& operator=(const matrix& source) = default;
    virtual ~matrix();

    // Drops the memory reference and clears every size.
    virtual void release();

    // Allocates new memory; throws ErrorValue, leaving the matrix empty.
    void initialize(int32_t rows, int32_t cols, const ImgAlignment& alignment,
                    const Oxel::Memory::MemAllocator& allocator);
    // Keeps the memory when rows and cols are already these.
    ErrorValue resize(int32_t rows, int32_t cols, const ImgAlignment& alignment,
                      const Oxel::Memory::MemAllocator& allocator);
    // resize that throws its failure with the caller's line added.
    bool resizeTraced(int32_t rows, int32_t cols, const ImgAlignment& alignment,
                      const Oxel::Memory::MemAllocator& allocator, int line = __builtin_LINE());

    // Views; each throws ErrorValue and leaves the matrix empty on failure.
    void map(const matrix& source);
    void map(const matrix& source, const AOI& area);
    void map(int32_t rows, int32_t cols, const ForeignBuffer& buffer);

    // A new array of rows() row addresses, owned by the caller.
    using RowPointers = std::unique_ptr<T*[]>;
    RowPointers rowPointers() const;

    void fill(T value);
    void scale(T factor);
    void zero();

    // Destination rows and columns from 4 on take the source.
    static void copyWithBorder(matrix& destination, const matrix& source);

    int32_t rows() const { return rows_; }
    int32_t cols() const { return cols_; }
    uint32_t stride() const { return stride_; }
    // Bytes after the samples of every row.
    uint32_t padding() const { return stride_ - static_cast<uint32_t>(cols_ * sizeof(T)); }
    // Every matrix covers its whole extent: {0, rows, 0, cols}.
    AOI aoi() const { return AOI(0, rows_, 0, cols_); }
    bool isEmpty() const { return data_ == nullptr; }
    const std::shared_ptr<MatrixMemDescriptor>& memory() const { return memory_; }

    T* data() { return data_; }
    const T* data() const { return data_; }
    T* row(int32_t r) { return offsetRow(data_, r); }
    const T* row(int32_t r) const { return offsetRow(data_, r); }
    T& operator()(int32_t r, int32_t c) { return row(r)[c]; }
    const T& operator()(int32_t r, int32_t c) const { return row(r)[c]; }

private:
    T* offsetRow(T* first, int32_t r) const {
        return reinterpret_cast<T*>(reinterpret_cast<char*>(first) +
                                    static_cast<ptrdiff_t>(r) * stride_);
    }
    void setExtent(const std::shared_ptr<MatrixMemDescriptor>& memory, T* first, int32_t rows,
                   int32_t cols, uint32_t stride);

    // A view of an area is a matrix of its own extent over shared memory, so
    // one extent describes every matrix.
    int32_t cols_ = 0;
    int32_t rows_ = 0;
    T* data_ = nullptr;
    uint32_t stride_ = 0;
    std::shared_ptr<MatrixMemDescriptor> memory_;
};

// Unsigned short products keep their low 16 bits.
template <>
void matrix<unsigned short>::scale(unsigned short factor);
template <>
void matrix<double>::scale(double factor);

// destination[r][c] += source[r][c]; throws ErrorValue when the sizes differ.
template <typename T>
void matadd(matrix<T>& destination, const matrix<T>& source);
// Row by row copy; nothing moves when both are the same memory. Throws
// ErrorValue when the sizes differ.
template <typename T>
void matcopy(matrix<T>& destination, const matrix<T>& source);

// Nearest-neighbour reduction of one plane into one of equal or smaller size.
ErrorValue downsamplePlane_NN(matrix<unsigned short>& destination,
                              const matrix<unsigned short>& source);

}  // namespace Brovik
