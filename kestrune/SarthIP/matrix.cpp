/*
 * Lays out and shares the sample memory behind matrices. initialize derives a padded row stride
 * and a padded row count from an ImgAlignment, allocates one block through the given allocator and
 * moves the first sample to the alignment's boundary. The memory descriptor is held by shared_ptr,
 * so copies and area views of a matrix share it. The three map forms re-point a matrix at another
 * matrix, at a sub-area of one, or at a host buffer. The sample operations walk rows by stride, or
 * treat the plane as one run when rows have no padding, and downsamplePlane_NN gives img.cpp its
 * nearest-neighbour reduction.
 */
#include "SarthIP/matrix.h"

#include <algorithm>
#include <cstring>

#include "core/RecycledBlocks.h"

namespace Brovik {

using Oxel::Memory::MemAllocator;

// Default: first sample on a 64-byte boundary, 16-byte row starts, no minimum padding, rows
// rounded to a multiple of 8, plus one extra row.
ImgAlignment::ImgAlignment() : ImgAlignment(64, 16, 0, 8, 1) {}

ImgAlignment::ImgAlignment(int32_t imagestart, int32_t scanlinestart, int32_t minPadding,
                           int32_t rowAlignment, int32_t extraRows)
    : imagestart(imagestart),
      scanlinestart(scanlinestart),
      minPadding(minPadding),
      rowAlignment(rowAlignment),
      extraRows(extraRows) {
    // Validation happens at construction, so an invalid alignment never exists as an object.
    validate();
}

// The copy goes through operator=, which validates the source again.
ImgAlignment::ImgAlignment(const ImgAlignment& other) {
    *this = other;
}

ImgAlignment& ImgAlignment::operator=(const ImgAlignment& other) {
    other.validate();
    imagestart = other.imagestart;
    scanlinestart = other.scanlinestart;
    minPadding = other.minPadding;
    rowAlignment = other.rowAlignment;
    extraRows = other.extraRows;
    return *this;
}

bool ImgAlignment::operator==(const ImgAlignment& other) const {
    // All five fields count; img::resize relies on this to decide whether the planes can be kept.
    return imagestart == other.imagestart && scanlinestart == other.scanlinestart &&
           minPadding == other.minPadding && rowAlignment == other.rowAlignment &&
           extraRows == other.extraRows;
}

std::string ImgAlignment::toString() const {
    return formatString("(%d,%d,%d,%d,%d)", imagestart, scanlinestart, minPadding, rowAlignment,
                        extraRows);
}

void ImgAlignment::validate() const {
    // Both values are later used as divisors (row remainder and start rounding in initialize), so
    // values below 1 are refused.
    if (scanlinestart < 1) {
        throw ErrorValue("invalid alignment (%s): scanlinestart shall _not_ be < 1!",
                         toString().c_str());
    }
    if (imagestart < 1) {
        throw ErrorValue("invalid alignment (%s): imagestart shall _not_ be < 1!",
                         toString().c_str());
    }
}

std::string AOI::toString() const {
    return formatString("[%d:%d][%d:%d]", y, h, x, w);
}

void MatrixMemDescriptor::setLayout(void* firstSample, uint32_t stride, uint32_t rows,
                                    uint32_t cols, uint64_t sampleSize) {
    // The descriptor records the layout next to the block it describes: first sample, stride in
    // bytes, rows, cols and sample size.
    firstSample_ = firstSample;
    stride_ = stride;
    rows_ = rows;
    cols_ = cols;
    sampleSize_ = sampleSize;
}

template <typename T>
matrix<T>::matrix(int32_t rows, int32_t cols, const ImgAlignment& alignment,
                  const MemAllocator& allocator) {
    // A size below 1 in either dimension leaves an empty matrix and throws nothing.
    if (rows >= 1 && cols >= 1) {
        initialize(rows, cols, alignment, allocator);
    }
}

template <typename T>
matrix<T>::matrix(const matrix& source, const AOI& area) {
    // map(source, area) throws when the area is empty or leaves the source.
    map(source, area);
}

template <typename T>
matrix<T>::~matrix() {
    release();
}

template <typename T>
void matrix<T>::release() {
    // Dropping the shared descriptor frees the block only when no other matrix or view still holds
    // it.
    memory_.reset();
    cols_ = rows_ = 0;
    stride_ = 0;
    data_ = nullptr;
}

template <typename T>
void matrix<T>::setExtent(const std::shared_ptr<MatrixMemDescriptor>& memory, T* first,
                          int32_t rows, int32_t cols, uint32_t stride) {
    // The matrix keeps the descriptor alongside its own first sample, size and stride, so an area
    // view can start inside a block held by another matrix.
    memory_ = memory;
    cols_ = cols;
    rows_ = rows;
    data_ = first;
    stride_ = stride;
}

template <typename T>
void matrix<T>::initialize(int32_t rows, int32_t cols, const ImgAlignment& alignment,
                           const MemAllocator& allocator) {
    try {
        alignment.validate();
        if (rows < 1 || cols < 1) {
            throw ErrorValue("called with invalid image size %ldx%ld", static_cast<long>(cols),
                             static_cast<long>(rows));
        }
        // Sizes in 64 bits: planes beyond 2 GiB must not wrap into short blocks.
        const int64_t scanline = alignment.scanlinestart;
        const int64_t rowBytes = static_cast<int64_t>(cols) * static_cast<int64_t>(sizeof(T));
        // The minimum padding is rounded up to an even count: 3 becomes 4, 4 stays 4.
        const int64_t minimumPadding = (static_cast<int64_t>(alignment.minPadding) + 1) & ~1LL;
        const int64_t remainder = rowBytes % scanline;
        // Padding is the larger of the row's remainder and the minimum, then rounded to the
        // scanline start; for 100 unsigned shorts with scanline 16, 200 bytes plus remainder 8
        // gives 208 bytes.
        const int64_t bps =
            (rowBytes + std::max(remainder, minimumPadding) + scanline - 1) & -scanline;
        if (bps > INT32_MAX) {
            throw ErrorValue("rows of %lld bytes are too long", static_cast<long long>(bps));
        }
        // Rows are stepped by byte stride, and row(r) in T units must land on a sample boundary.
        if (bps % static_cast<int64_t>(sizeof(T)) != 0) {
            throw ErrorValue("bps is not a multiple of pixel size (bps=%ld, sizeof(T)=%d",
                             static_cast<long>(bps), static_cast<int>(sizeof(T)));
        }
        const int64_t rowStep = alignment.rowAlignment < 1 ? 1 : alignment.rowAlignment;
        // Never fewer rows than asked for, whatever extraRows says.
        const int64_t allocatedRows =
            std::max<int64_t>(rows, rows + rowStep - rows % rowStep + alignment.extraRows);
        // The slack of imagestart - 1 bytes lets the first sample move forward to the next
        // imagestart boundary and still leave room for every row.
        const uint64_t slack = static_cast<uint64_t>(alignment.imagestart) - 1;
        // Testing against (max - slack) / bps makes sure rows * bps + slack fits in 64 bits before
        // it is computed.
        if (static_cast<uint64_t>(allocatedRows) >
            (UINT64_MAX - slack) / static_cast<uint64_t>(bps)) {
            throw ErrorValue("matrix of %lld rows of %lld bytes is too large",
                             static_cast<long long>(allocatedRows), static_cast<long long>(bps));
        }
        const uint64_t size =
            static_cast<uint64_t>(allocatedRows) * static_cast<uint64_t>(bps) + slack;

        // Planes freed and made again in every frame reuse their descriptors' room.
        auto memory = std::allocate_shared<MatrixMemDescriptor>(
            Oxel::Memory::RecyclingAllocator<MatrixMemDescriptor>(), size, allocator);
        if (memory->data() == nullptr) {
            throw ErrorValue("allocating matrix of size %ldx%ld failed", static_cast<long>(cols),
                             static_cast<long>(rows));
        }
        const uintptr_t start = static_cast<uintptr_t>(alignment.imagestart);
        const uintptr_t address = reinterpret_cast<uintptr_t>(memory->data());
        // The address is rounded up to a multiple of imagestart: with address 1000 and imagestart
        // 64 the first sample sits at 1024, within the 63 slack bytes.
        T* first = reinterpret_cast<T*>((address + start - 1) / start * start);
        memory->setLayout(first, static_cast<uint32_t>(bps), static_cast<uint32_t>(rows),
                          static_cast<uint32_t>(cols), sizeof(T));
        setExtent(memory, first, rows, cols, static_cast<uint32_t>(bps));
    } catch (ErrorValue& failure) {
        // The caller that handles the failure logs it.
        release();
        failure.addMessage(
            "Failed to initialize matrix of size %ldx%ld (alignment=%s,allocator=%s)",
            static_cast<long>(cols), static_cast<long>(rows), alignment.toString().c_str(),
            allocator.name().c_str());
        throw;
    }
}

template <typename T>
ErrorValue matrix<T>::resize(int32_t rows, int32_t cols, const ImgAlignment& alignment,
                             const MemAllocator& allocator) {
    // Only rows and cols are compared; a different alignment with the same size keeps the old
    // layout.
    if (rows == rows_ && cols == cols_) {
        return ErrorValue();
    }
    release();
    // A size below 1 leaves an empty matrix and reports success.
    if (rows >= 1 && cols >= 1) {
        try {
            initialize(rows, cols, alignment, allocator);
        } catch (const ErrorValue& failure) {
            return failure;
        }
    }
    return ErrorValue();
}

template <typename T>
bool matrix<T>::resizeTraced(int32_t rows, int32_t cols, const ImgAlignment& alignment,
                             const MemAllocator& allocator, int line) {
    // The returned error turns into a throw, tagged with the calling line, for callers that use
    // exceptions such as img::allocate.
    ErrorValue result = resize(rows, cols, alignment, allocator);
    if (result.isError()) {
        result.addMessage(result.getErrorCode(), "called by %s:%d", "SarthMatrix", line);
        throw result;
    }
    return true;
}

// Plain assignment: the descriptor is shared and no samples are copied.
template <typename T>
void matrix<T>::map(const matrix& source) {
    *this = source;
}

template <typename T>
void matrix<T>::map(const matrix& source, const AOI& area) {
    // The source may be this matrix: keep what is needed before releasing.
    const std::shared_ptr<MatrixMemDescriptor> memory = source.memory_;
    T* const first = source.data_;
    const uint32_t stride = source.stride_;
    const int32_t sourceRows = source.rows();
    const int32_t sourceCols = source.cols();
    release();
    // Area ends are computed in 64 bits; on 4 columns, x = 2 with w = 3 ends at 4, past the last
    // column 3, and is refused.
    const bool inside = area.w > 0 && area.h > 0 && sourceRows >= 1 && sourceCols >= 1 &&
                        area.x >= 0 && int64_t(area.x) + area.w - 1 <= sourceCols - 1 &&
                        area.y >= 0 && int64_t(area.y) + area.h - 1 <= sourceRows - 1;
    if (!inside) {
        throw ErrorValue("map: AOI %s is empty or outside of matrix of size %ldx%ld",
                         area.toString().c_str(), static_cast<long>(sourceCols),
                         static_cast<long>(sourceRows));
    }
    // The row offset is in bytes (y times stride) and the column offset in samples, matching how
    // rows are padded.
    T* const areaStart = reinterpret_cast<T*>(reinterpret_cast<char*>(first) +
                                              static_cast<ptrdiff_t>(area.y) * stride) +
                         area.x;
    // The view keeps the source's stride and shares its descriptor.
    setExtent(memory, areaStart, area.h, area.w, stride);
}

template <typename T>
void matrix<T>::map(int32_t rows, int32_t cols, const ForeignBuffer& buffer) {
    release();
    // Host memory: every size is checked in 64 bits before a row is touched.
    if (rows < 1 || cols < 1) {
        throw ErrorValue("Brovik::matrix<T>::map : invalid size %ldx%ld", static_cast<long>(cols),
                         static_cast<long>(rows));
    }
    // Padding must be a whole number of samples so every row starts on a sample boundary.
    if (buffer.padding < 0 || buffer.padding % static_cast<int64_t>(sizeof(T)) != 0) {
        throw ErrorValue("Brovik::matrix<T>::map : invalid row padding %lld (sizeof(T)=%d)",
                         static_cast<long long>(buffer.padding), static_cast<int>(sizeof(T)));
    }
    if (buffer.data == nullptr) {
        throw ErrorValue("Brovik::matrix<T>::map : failed, since buffer is NULL");
    }
    // For 100 unsigned shorts with 8 bytes of padding the stride is 208; 10 rows then need 2080
    // bytes, counting the last row's padding.
    const uint64_t stride =
        static_cast<uint64_t>(buffer.padding) + static_cast<uint64_t>(cols) * sizeof(T);
    if (stride > INT32_MAX) {
        throw ErrorValue("Brovik::matrix<T>::map : rows of %llu bytes are too long",
                         static_cast<unsigned long long>(stride));
    }
    const uint64_t required = stride * static_cast<uint64_t>(rows);
    if (required > buffer.size) {
        throw ErrorValue(
            "Brovik::matrix<T>::map : failed, since buffer is to small (imgsize=%llu,bufsize=%llu)",
            static_cast<unsigned long long>(required),
            static_cast<unsigned long long>(buffer.size));
    }
    // The descriptor is built from the caller's pointer and size instead of allocating a block.
    auto memory = std::make_shared<MatrixMemDescriptor>(buffer.data, buffer.size);
    memory->setLayout(buffer.data, static_cast<uint32_t>(stride), static_cast<uint32_t>(rows),
                      static_cast<uint32_t>(cols), sizeof(T));
    setExtent(memory, static_cast<T*>(buffer.data), rows, cols, static_cast<uint32_t>(stride));
}

template <typename T>
typename matrix<T>::RowPointers matrix<T>::rowPointers() const {
    // A matrix with no rows gives an empty pointer array.
    const int32_t count = std::max(rows(), 0);
    auto pointers = std::make_unique<T*[]>(static_cast<size_t>(count));
    for (int32_t r = 0; r < count; ++r) {
        // Each entry is the first sample of one row, found by stepping the stride from data_.
        pointers[r] = offsetRow(data_, r);
    }
    return pointers;
}

namespace {
// Calls f(rowStart, sampleCount) over the samples of a matrix, as one run when
// the rows follow each other without padding.
template <typename T, typename F>
void forEachRun(matrix<T>& m, F f) {
    const int32_t rows = m.rows();
    const int32_t cols = m.cols();
    if (rows < 1 || cols < 1) {
        return;
    }
    const size_t rowSamples = static_cast<size_t>(cols);
    // With no padding, every row follows the previous one, so a single call covers the whole
    // plane.
    if (m.stride() == rowSamples * sizeof(T)) {
        f(m.data(), rowSamples * static_cast<size_t>(rows));
        return;
    }
    for (int32_t r = 0; r < rows; ++r) {
        f(m.row(r), rowSamples);
    }
}

template <typename T>
void checkSameSize(const char* operation, const matrix<T>& destination, const matrix<T>& source) {
    // Only rows and cols are compared; strides may differ.
    if (destination.rows() != source.rows() || destination.cols() != source.cols()) {
        throw ErrorValue("%s: matrices differ in size: [%ld][%ld] != [%ld][%ld]", operation,
                         static_cast<long>(destination.rows()),
                         static_cast<long>(destination.cols()), static_cast<long>(source.rows()),
                         static_cast<long>(source.cols()));
    }
}

// Stores of 32 bytes; the compiler does not vectorise a plain fill loop at the
// library's optimisation level, and 16-byte stores reach half of memset's speed.
typedef unsigned short SampleBlock __attribute__((vector_size(32), aligned(1)));

inline void fillBlocks(unsigned short* first, size_t count, unsigned short value) {
    // A 32-byte block holds 16 unsigned shorts; 40 samples take two block stores and 8 single
    // stores.
    constexpr size_t kBlockSamples = sizeof(SampleBlock) / sizeof value;
    // Every lane holds the value, so one block store writes 16 samples.
    SampleBlock block;
    for (size_t i = 0; i < kBlockSamples; ++i) {
        block[i] = value;
    }
    size_t i = 0;
    for (; i + kBlockSamples <= count; i += kBlockSamples) {
        *reinterpret_cast<SampleBlock*>(first + i) = block;
    }
    for (; i < count; ++i) {
        first[i] = value;
    }
}

void fillSamplesBaseline(unsigned short* first, size_t count, unsigned short value) {
    fillBlocks(first, count, value);
}

using FillFunction = void (*)(unsigned short*, size_t, unsigned short);

#if defined(__x86_64__)
// The same loop compiled for AVX2, so the block stores can use 256-bit instructions.
__attribute__((target("avx2"))) void fillSamplesAvx2(unsigned short* first, size_t count,
                                                     unsigned short value) {
    fillBlocks(first, count, value);
}

// Chosen once by a plain test rather than an ifunc, whose resolver would run
// before the sanitizer runtimes are up.
FillFunction chooseFill() {
    // The CPU test runs at the first fill, not at load time.
    return __builtin_cpu_supports("avx2") ? &fillSamplesAvx2 : &fillSamplesBaseline;
}
#else
FillFunction chooseFill() {
    return &fillSamplesBaseline;
}
#endif

void fillSamples(unsigned short* first, size_t count, unsigned short value) {
    // The function-local static is initialised once, on the first call, by the language's
    // thread-safe rule for local statics.
    static const FillFunction chosen = chooseFill();
    chosen(first, count, value);
}
}  // namespace

template <typename T>
void matrix<T>::fill(T value) {
    const auto bytes = reinterpret_cast<const unsigned char*>(&value);
    // When all bytes of the value are equal, as for 0, memset writes the same bytes faster; other
    // values go to fillSamples, which takes unsigned short, so this path serves unsigned short
    // matrices.
    if (std::all_of(bytes, bytes + sizeof value, [&](unsigned char b) { return b == bytes[0]; })) {
        forEachRun(*this,
                   [&](T* first, size_t count) { memset(first, bytes[0], count * sizeof(T)); });
    } else {
        forEachRun(*this, [value](T* first, size_t count) { fillSamples(first, count, value); });
    }
}

template <>
void matrix<unsigned short>::scale(unsigned short factor) {
    forEachRun(*this, [factor](unsigned short* first, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            // The product is formed in 32 bits and cut to 16: 40000 times 2 gives 80000, stored as
            // 14464.
            first[i] = static_cast<unsigned short>(uint32_t(first[i]) * uint32_t(factor));
        }
    });
}

template <>
void matrix<double>::scale(double factor) {
    forEachRun(*this, [factor](double* first, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            first[i] *= factor;
        }
    });
}

template <typename T>
void matrix<T>::zero() {
    forEachRun(*this, [](T* first, size_t count) { memset(first, 0, count * sizeof(T)); });
}

template <typename T>
void matrix<T>::copyWithBorder(matrix& destination, const matrix& source) {
    // The source is placed 4 rows down and 4 columns in; the border itself is not written.
    constexpr int32_t kBorder = 4;
    // The copy is cut to what fits after the border: a 12-row destination takes 8 rows of a 10-row
    // source, a 20-row one takes all 10.
    const int32_t rows = std::min(destination.rows(), source.rows() + kBorder) - kBorder;
    const int32_t cols = std::min(destination.cols(), source.cols() + kBorder) - kBorder;
    if (rows < 1 || cols < 1) {
        return;
    }
    for (int32_t r = 0; r < rows; ++r) {
        memcpy(destination.row(r + kBorder) + kBorder, source.row(r),
               static_cast<size_t>(cols) * sizeof(T));
    }
}

template <typename T>
void matadd(matrix<T>& destination, const matrix<T>& source) {
    checkSameSize("matadd", destination, source);
    for (int32_t r = 0; r < destination.rows(); ++r) {
        T* out = destination.row(r);
        const T* in = source.row(r);
        for (int32_t c = 0; c < destination.cols(); ++c) {
            // The sum is formed in T, with no widening or saturation.
            out[c] += in[c];
        }
    }
}

template <typename T>
void matcopy(matrix<T>& destination, const matrix<T>& source) {
    checkSameSize("matcopy", destination, source);
    // Same first sample and same padding means the same memory, so nothing needs copying.
    if (destination.padding() == source.padding() && destination.data() == source.data()) {
        return;
    }
    const int32_t rows = destination.rows();
    const size_t rowBytes = static_cast<size_t>(destination.cols()) * sizeof(T);
    if (rows < 1 || rowBytes == 0) {
        return;
    }
    if (destination.stride() == rowBytes && source.stride() == rowBytes) {
        // memmove allows the two matrices to overlap, as views of one block can.
        memmove(destination.data(), source.data(), rowBytes * static_cast<size_t>(rows));
        return;
    }
    for (int32_t r = 0; r < rows; ++r) {
        memmove(destination.row(r), source.row(r), rowBytes);
    }
}

ErrorValue downsamplePlane_NN(matrix<unsigned short>& destination,
                              const matrix<unsigned short>& source) {
    const int32_t rows = destination.rows();
    const int32_t cols = destination.cols();
    const int32_t sourceRows = source.rows();
    const int32_t sourceCols = source.cols();
    // Only reduction is supported; a destination larger than the source in either dimension is
    // refused.
    if (cols > sourceCols || rows > sourceRows) {
        return ErrorValue(ErrorCategory::Data,
                          "can't downsample since output image size [%ld][%ld] is larger than "
                          "input image size [%ld][%ld]",
                          static_cast<long>(rows), static_cast<long>(cols),
                          static_cast<long>(sourceRows), static_cast<long>(sourceCols));
    }
    // The factor maps the first destination row to source row 0 and the last to the last source
    // row: 50 rows from 100 give 99/49, and row 49 maps to row 99; a single row maps to row 0.
    const float fy = rows > 1 ? float(sourceRows - 1) / float(rows - 1) : 0.0f;
    const float fx = cols > 1 ? float(sourceCols - 1) / float(cols - 1) : 0.0f;
    for (int32_t r = 0; r < rows; ++r) {
        // The min keeps the row index in range should float rounding push it past the last source
        // row.
        const int32_t sourceRow = std::min(static_cast<int32_t>(float(r) * fy), sourceRows - 1);
        const unsigned short* in = source.row(sourceRow);
        unsigned short* out = destination.row(r);
        for (int32_t c = 0; c < cols; ++c) {
            out[c] = in[std::min(static_cast<int32_t>(float(c) * fx), sourceCols - 1)];
        }
    }
    return ErrorValue();
}

// The members each sample type has.
template matrix<unsigned short>::matrix(int32_t, int32_t, const ImgAlignment&, const MemAllocator&);
// double matrices are made, resized, zeroed and added; unsigned int ones only have allocation,
// release and copy.
template matrix<double>::matrix(int32_t, int32_t, const ImgAlignment&, const MemAllocator&);
template matrix<unsigned short>::matrix(const matrix&, const AOI&);

template matrix<unsigned short>::~matrix();
template matrix<unsigned int>::~matrix();
template matrix<double>::~matrix();
template void matrix<unsigned short>::release();
template void matrix<unsigned int>::release();
template void matrix<double>::release();

template void matrix<unsigned short>::initialize(int32_t, int32_t, const ImgAlignment&,
                                                 const MemAllocator&);
template void matrix<double>::initialize(int32_t, int32_t, const ImgAlignment&,
                                         const MemAllocator&);
template void matrix<unsigned int>::initialize(int32_t, int32_t, const ImgAlignment&,
                                               const MemAllocator&);
template ErrorValue matrix<unsigned short>::resize(int32_t, int32_t, const ImgAlignment&,
                                                   const MemAllocator&);
template ErrorValue matrix<double>::resize(int32_t, int32_t, const ImgAlignment&,
                                           const MemAllocator&);
template ErrorValue matrix<unsigned int>::resize(int32_t, int32_t, const ImgAlignment&,
                                                 const MemAllocator&);
template bool matrix<unsigned short>::resizeTraced(int32_t, int32_t, const ImgAlignment&,
                                                   const MemAllocator&, int);
template bool matrix<double>::resizeTraced(int32_t, int32_t, const ImgAlignment&,
                                           const MemAllocator&, int);
template bool matrix<unsigned int>::resizeTraced(int32_t, int32_t, const ImgAlignment&,
                                                 const MemAllocator&, int);

template void matrix<unsigned short>::map(const matrix&);
template void matrix<unsigned short>::map(const matrix&, const AOI&);
template void matrix<unsigned short>::map(int32_t, int32_t, const ForeignBuffer&);
template matrix<unsigned short>::RowPointers matrix<unsigned short>::rowPointers() const;
template void matrix<unsigned short>::fill(unsigned short);
template void matrix<unsigned short>::copyWithBorder(matrix&, const matrix&);
template void matrix<double>::zero();

template void matadd(matrix<double>&, const matrix<double>&);
template void matcopy(matrix<unsigned short>&, const matrix<unsigned short>&);
template void matcopy(matrix<unsigned int>&, const matrix<unsigned int>&);
template void matcopy(matrix<double>&, const matrix<double>&);

}  // namespace Brovik
