#pragma once

#include <cstdint>
#include <string>

#include "SarthIP/img.h"
#include "core/ErrorObject.h"
#include "core/ErrorValue.h"
#include "core/ImageMetaData.h"

namespace Brovik {

// An operation on one input image, which it does not own.
template <typename T>
class ImgOp {
public:
    virtual ~ImgOp() = default;
    void setInput(const img<T>* image) { input_ = image; }
    const img<T>* input() const { return input_; }

protected:
    const img<T>* input_ = nullptr;
};

// Writes its input image to a file.
template <typename T>
class SarthImgWriteFileOp : public ImgOp<T> {
public:
    virtual std::string fileExtension() const = 0;
    // Never throws: every failure is in the answer.
    virtual ErrorValue write(const std::string& fileName) = 0;

    ImageMetaData metaData;
};

// JPEG files of 8 bits a sample from the first three colours (a single colour
// is written as grey).
template <typename T>
class SarthImgWriteFileOpJpeg : public SarthImgWriteFileOp<T>, public ErrorObject {
public:
    SarthImgWriteFileOpJpeg() : ErrorObject(PLAIN, "SarthImgWriteFileOpJpeg") {}

    std::string fileExtension() const override { return "jpg"; }
    // ".jpg" is appended unless the name ends with it.
    ErrorValue write(const std::string& fileName) override;

    int32_t quality = 88;
    int32_t optimizeCoding = 0;
};

template <>
ErrorValue SarthImgWriteFileOpJpeg<unsigned short>::write(const std::string& fileName);
extern template class SarthImgWriteFileOpJpeg<unsigned short>;

}  // namespace Brovik
