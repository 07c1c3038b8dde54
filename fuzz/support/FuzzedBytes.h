/*
 * A cursor over the fuzzer's input bytes. Each read takes the next byte and advances. Reads past
 * the end yield zeros without moving, so fixed-size fields decode from an input of any length.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrune_fuzz {

// Reads the input front to back; past its end every byte reads as 0.
class FuzzedBytes {
public:
    FuzzedBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t next() { return position_ < size_ ? data_[position_++] : 0; }
    void read(void* target, size_t count) {
        auto* out = static_cast<uint8_t*>(target);
        for (size_t i = 0; i < count; ++i) {
            out[i] = next();
        }
    }
    // Always returns exactly count characters; any past the end of the input are NUL.
    std::string text(size_t count) {
        std::string result(count, '\0');
        read(result.data(), result.size());
        return result;
    }
    const uint8_t* rest() const { return data_ + std::min(position_, size_); }
    size_t restSize() const { return size_ - std::min(position_, size_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

}  // namespace kestrune_fuzz
