/*
 * Builds and re-points multi-colour images whose planes are matrices that share memory with their
 * sources. Every map variant first clears the image, then appends planes one at a time and sets
 * colors_ and area_ only once all planes are in, so a throw leaves an image reporting no colours.
 * Each catch block clears the image, appends its own context and rethrows. allocate and resize
 * make new plane memory through matrix::resizeTraced, copy moves samples plane by plane with
 * matcopy, and downsampleRGB_NN runs the plane reduction of matrix.cpp on three colours.
 */
#include "SarthIP/img.h"

#include <functional>
#include <new>

#include "core/BasicLoggerInternal.h"

namespace Brovik {

using Oxel::Memory::MemAllocator;

std::string COI::toString() const {
    return formatString("[%d:%d]", first, count);
}

// A view: the planes are copied as matrices, so this image and the source share sample memory.
template <typename T>
img<T>::img(const img& source) {
    map(source);
}

// With any of colours, rows or cols below 1, allocate returns at once and the image stays empty.
template <typename T>
img<T>::img(int32_t colors, int32_t rows, int32_t cols, const ImgAlignment& alignment,
            const MemAllocator& allocator) {
    allocate(colors, rows, cols, alignment, allocator);
}

template <typename T>
img<T>::img(const matrix<T>& plane) {
    // A one-entry pointer array lets the general map(planes, count) do the size checks and set the
    // area to the whole matrix.
    const matrix<T>* const planes[1] = {&plane};
    map(planes, 1);
}

template <typename T>
img<T>& img<T>::operator=(const img& source) {
    // Self-assignment is a no-op because map(img) returns early when the source is this image.
    map(source);
    return *this;
}

template <typename T>
img<T>::~img() {}

template <typename T>
void img<T>::clear() {
    // clear keeps the vector's capacity, so a later map with the same colour count does not
    // reallocate the vector.
    planes_.clear();
    colors_ = 0;
    area_ = AOI();
    alignment_ = ImgAlignment(1, 1, 0, 1, 0);
}

template <typename T>
std::string img<T>::toString() const {
    return formatString("[%d][%d][%d]", colors_, cols(), rows());
}

template <typename T>
void img<T>::reservePlanes(int32_t count, const char* operation) {
    // reserve never shrinks, so after an earlier content of 4 planes a request for 3 leaves
    // capacity 4 and logs the warning; the image is still correct.
    planes_.reserve(static_cast<size_t>(count));
    if (planes_.capacity() != static_cast<size_t>(count)) {
        logWarning("performance warning in %s: img(%ld) capacity = %ld", operation,
                   static_cast<long>(count), static_cast<long>(planes_.capacity()));
    }
}

template <typename T>
void img<T>::checkPlaneSize(const matrix<T>& plane, const matrix<T>& first) {
    // Every plane is compared with plane 0, so one odd-sized plane fails the whole map.
    if (plane.rows() != first.rows() || plane.cols() != first.cols()) {
        throw ErrorValue("img<T>::map(img) : inconsistent image sizes");
    }
}

template <typename T>
void img<T>::resize(int32_t colors, int32_t rows, int32_t cols, const ImgAlignment& alignment,
                    const MemAllocator& allocator) {
    // Equal sizes and alignment keep the existing planes and their samples untouched.
    if (colors == colors_ && rows == this->rows() && cols == this->cols() &&
        alignment == alignment_) {
        return;
    }
    try {
        // After clear, a failing allocate, or one with a size below 1, leaves the image empty
        // rather than holding its old content.
        clear();
        allocate(colors, rows, cols, alignment, allocator);
    } catch (ErrorValue& failure) {
        failure.addMessage("Failed to adjust image to %ldx%ldx%ld (alignment=%s allocator=%s)",
                           static_cast<long>(cols), static_cast<long>(rows),
                           static_cast<long>(colors), alignment.toString().c_str(),
                           allocator.name().c_str());
        throw;
    }
}

template <typename T>
void img<T>::allocate(int32_t colors, int32_t rows, int32_t cols, const ImgAlignment& alignment,
                      const MemAllocator& allocator) {
    // Sizes below 1 return without touching the image, unlike resize, which clears it first.
    if (colors < 1 || rows < 1 || cols < 1) {
        return;
    }
    try {
        // The inner try turns std::bad_alloc into an ErrorValue so the outer catch can add the
        // image size to every failure.
        try {
            // Planes of an earlier content never mix with the new ones.
            planes_.clear();
            colors_ = 0;
            // The area is set before allocation, but colors_ stays 0 until every plane is made, so
            // rows() and cols() report 0 after a partial failure.
            area_ = AOI(0, rows, 0, cols);
            reservePlanes(colors, "map(dc,dy,dx,align,alloc)");
            for (int32_t c = 0; c < colors; ++c) {
                planes_.push_back(matrix<T>());
                // resizeTraced throws on failure instead of returning an error, which is what the
                // outer catch relies on.
                planes_.back().resizeTraced(rows, cols, alignment, allocator);
            }
            colors_ = colors;
            alignment_ = alignment;
        } catch (const std::bad_alloc& platform) {
            throw ErrorValue("bad alloc: %s", platform.what());
        }
    } catch (ErrorValue& failure) {
        failure.addMessage("Failed to initialize %ldx%ldx%ldx image", static_cast<long>(cols),
                           static_cast<long>(rows), static_cast<long>(colors));
        throw;
    }
}

template <typename T>
void img<T>::map(const img& source) {
    // Mapping onto itself must not clear first, since that would drop the planes being read.
    if (&source == this) {
        return;
    }
    clear();
    // A source with no colours gives an empty image with the default alignment left by clear.
    if (source.colors_ < 1) {
        return;
    }
    try {
        reservePlanes(source.colors_, "map(img)");
        for (int32_t c = 0; c < source.colors_; ++c) {
            checkPlaneSize(source.planes_[c], source.planes_[0]);
            // The matrix copy shares the source plane's memory; no samples are moved.
            planes_.push_back(source.planes_[c]);
        }
        colors_ = source.colors_;
        area_ = source.area_;
    } catch (ErrorValue& failure) {
        clear();
        failure.addMessage("Failed to map img on  img of dimensions %s", source.toString().c_str());
        throw;
    }
}

template <typename T>
void img<T>::map(const img& source, const AOI& area) {
    if (&source == this) {
        // keep shares the planes' memory, so the view built from it stays valid after this image
        // is cleared.
        const img keep(source);
        map(keep, area);
        return;
    }
    clear();
    if (source.colors_ < 1) {
        return;
    }
    try {
        reservePlanes(source.colors_, "map(img,aoi)");
        for (int32_t c = 0; c < source.colors_; ++c) {
            checkPlaneSize(source.planes_[c], source.planes_[0]);
            planes_.push_back(matrix<T>());
            // matrix::map throws when the area leaves the plane; the catch then clears what was
            // built so far.
            planes_.back().map(source.planes_[c], area);
        }
        colors_ = source.colors_;
        // area_ records the area in the source plane's coordinates.
        area_ = area;
    } catch (ErrorValue& failure) {
        clear();
        // The message gives the last column (x + w - 1) and last row (y + h - 1) of the requested
        // area.
        failure.addMessage("Failed to map AOI %s (%ld,%ld) on img %s", area.toString().c_str(),
                           static_cast<long>(area.x) + area.w - 1,
                           static_cast<long>(area.y) + area.h - 1, source.toString().c_str());
        throw;
    }
}

template <typename T>
void img<T>::map(const img& source, const COI& range) {
    if (&source == this) {
        const img keep(source);
        map(keep, range);
        return;
    }
    clear();
    // An empty range clears the image without checking first against the source.
    if (range.count < 1) {
        return;
    }
    try {
        // The sum is taken in 64 bits so a large count cannot wrap past the check; for a 3-colour
        // source, COI(1,2) ends at 3 and passes, COI(2,2) ends at 4 and fails.
        if (range.first < 0 || int64_t(range.first) + range.count > source.colors_) {
            throw ErrorValue("can't create COI(%ld,%ld) of image with only %ld color channels",
                             static_cast<long>(range.first), static_cast<long>(range.count),
                             static_cast<long>(source.colors_));
        }
        reservePlanes(range.count, "map(img,coi)");
        for (int32_t i = 0; i < range.count; ++i) {
            checkPlaneSize(source.planes_[range.first + i], source.planes_[0]);
            planes_.push_back(source.planes_[range.first + i]);
        }
        colors_ = range.count;
        area_ = source.area_;
    } catch (ErrorValue& failure) {
        clear();
        failure.addMessage("Failed to map img on COI %s of img %s", range.toString().c_str(),
                           source.toString().c_str());
        throw;
    }
}

template <typename T>
void img<T>::map(const matrix<T>* const planes[], int32_t count) {
    // The pointers may point into planes_ itself; clear would destroy those matrices before they
    // are copied.
    if (planes != nullptr && count > 0 && !planes_.empty()) {
        // Matrices of this image itself are held by copies while the planes are rebuilt.
        const matrix<T>* const begin = planes_.data();
        const matrix<T>* const end = begin + planes_.size();
        // std::less gives a total order over pointers, so testing a pointer from an unrelated
        // array against planes_'s range is well defined.
        const std::less<const matrix<T>*> before;
        const auto own = [&](const matrix<T>* plane) {
            return !before(plane, begin) && before(plane, end);
        };
        for (int32_t i = 0; i < count; ++i) {
            if (own(planes[i])) {
                // keep holds copies sharing each plane's memory; each pointer into planes_ is
                // moved to the same index in keep.
                const std::vector<matrix<T>> keep(planes_);
                std::vector<const matrix<T>*> redirected(planes, planes + count);
                for (const matrix<T>*& plane : redirected) {
                    if (own(plane)) {
                        plane = &keep[static_cast<size_t>(plane - begin)];
                    }
                }
                // The recursion ends because the redirected pointers lie in keep, not in planes_.
                map(redirected.data(), count);
                return;
            }
        }
    }
    clear();
    if (planes == nullptr || count < 1) {
        return;
    }
    try {
        reservePlanes(count, "map(const matrix<T>* m[],SInt N)");
        for (int32_t i = 0; i < count; ++i) {
            // A null entry fails at its own index; since entry 0 is checked first, planes[0] is
            // never null when it is dereferenced for the size comparison.
            if (planes[i] == nullptr) {
                clear();
                throw ErrorValue("matrix %ld is NULL", static_cast<long>(i));
            }
            if (planes[i]->rows() != planes[0]->rows() || planes[i]->cols() != planes[0]->cols()) {
                clear();
                throw ErrorValue("matrices differ in size");
            }
            planes_.push_back(*planes[i]);
        }
        colors_ = count;
        // The area covers the whole first matrix, as all matrices have its size.
        area_ = AOI(0, planes[0]->rows(), 0, planes[0]->cols());
    } catch (ErrorValue& failure) {
        clear();
        failure.addMessage("img<T>::map(matrix<T>**): failed to map img on array of matrices");
        throw;
    }
}

template <typename T>
img<T> img<T>::mapAOI(const img& source, const AOI& area) {
    img view;
    // view is returned by value, and it shares memory with the source's planes.
    view.map(source, area);
    return view;
}

template <typename T>
img<T> img<T>::mapCOI(const img& source) {
    img view;
    // A source with fewer than three colours fails the COI range check and throws.
    view.map(source, COI(0, 3));
    return view;
}

template <typename T>
void img<T>::copy(const img& source) {
    // Only sizes are compared; both images keep their own plane memory, and samples are moved into
    // this image's planes.
    if (cols() != source.cols() || rows() != source.rows() || colors_ != source.colors_) {
        ErrorValue failure;
        failure.setError("%s: images differ in size: [%ld][%ld][%ld] != [%ld][%ld][%ld]",
                         "img<T>::copy(img)", static_cast<long>(colors_), static_cast<long>(rows()),
                         static_cast<long>(cols()), static_cast<long>(source.colors_),
                         static_cast<long>(source.rows()), static_cast<long>(source.cols()));
        throw failure;
    }
    for (int32_t c = 0; c < colors_; ++c) {
        matcopy(planes_[c], source.planes_[c]);
    }
}

ErrorValue downsampleRGB_NN(img<unsigned short>& destination, const img<unsigned short>& source) {
    ErrorValue result;
    // Only the first three colours are reduced; further colours of either image are left as they
    // are.
    if (destination.colors() < 3 || source.colors() < 3) {
        result.setError("downsampleRGB_NN needs images with a least 3 color channels");
        return result;
    }
    for (int32_t c = 0; c < 3; ++c) {
        const ErrorValue plane = downsamplePlane_NN(destination.color(c), source.color(c));
        if (plane.isError()) {
            // The plane's error code is kept and its message extended with the caller's name and
            // line.
            return ErrorValue(plane.getErrorCode(), "%s\n  (called by %s:%d)",
                              plane.getMsg().c_str(), "SarthMatrixIP_downsample", __LINE__);
        }
    }
    return result;
}

// The members each sample type has.
template img<unsigned short>::img(const img&);
template img<unsigned short>& img<unsigned short>::operator=(const img&);
template img<unsigned short>::~img();
template void img<unsigned short>::clear();
template std::string img<unsigned short>::toString() const;
template void img<unsigned short>::map(const img&);
template img<unsigned short>::img(int32_t, int32_t, int32_t, const ImgAlignment&,
                                  const MemAllocator&);
template img<unsigned short>::img(const matrix<unsigned short>&);
template void img<unsigned short>::resize(int32_t, int32_t, int32_t, const ImgAlignment&,
                                          const MemAllocator&);
template void img<unsigned short>::allocate(int32_t, int32_t, int32_t, const ImgAlignment&,
                                            const MemAllocator&);
template void img<unsigned short>::map(const img&, const AOI&);
template void img<unsigned short>::map(const img&, const COI&);
template void img<unsigned short>::map(const matrix<unsigned short>* const[], int32_t);
template img<unsigned short> img<unsigned short>::mapAOI(const img&, const AOI&);
template img<unsigned short> img<unsigned short>::mapCOI(const img&);
template void img<unsigned short>::copy(const img&);

// unsigned int images get only this subset: construction by copy, assignment, clear, allocate,
// toString and the whole-image map.
template img<unsigned int>::img(const img&);
template img<unsigned int>& img<unsigned int>::operator=(const img&);
template img<unsigned int>::~img();
template void img<unsigned int>::clear();
template void img<unsigned int>::allocate(int32_t, int32_t, int32_t, const ImgAlignment&,
                                          const MemAllocator&);
template std::string img<unsigned int>::toString() const;
template void img<unsigned int>::map(const img&);

}  // namespace Brovik
