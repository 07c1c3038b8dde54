#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "host/Memory.h"
#include "host/Messages.h"

// The host's growable array of plain records, kept contiguous in insertion order.
template <class T>
struct qv_vector {
    static_assert(std::is_trivially_copyable<T>::value, "qv_vector holds plain records");

    T* data = nullptr;
    T* end = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;

    qv_vector() = default;
    qv_vector(const qv_vector&) = delete;
    qv_vector& operator=(const qv_vector&) = delete;
    ~qv_vector() { mem_free(data); }

    // Makes room for n more records; answers the free places, 0 on failure
    // (the old storage is kept).
    uint32_t ensure(uint32_t n) {
        const uint64_t needed = uint64_t(count) + n;
        if (needed <= capacity) {
            return capacity - count;
        }
        uint64_t grown = capacity;
        while (needed <= UINT32_MAX && grown < needed) {
            grown = grown == 0 ? 16 : grown < 1024 ? grown * 2 : grown + 128;
        }
        void* storage = needed <= UINT32_MAX && grown <= UINT32_MAX
                            ? mem_realloc(data, size_t(grown) * sizeof(T))
                            : nullptr;
        if (!storage) {
            msgerror("Vector ensure: Not enough memory..(%d + %d * %d)", int(count), int(n),
                     int(sizeof(T)));
            return 0;
        }
        data = static_cast<T*>(storage);
        capacity = uint32_t(grown);
        end = data + count;
        return capacity - count;
    }

    // Appends a copy; false when there is no room to be had.
    bool append(const T& record) {
        if (ensure(1) == 0) {
            return false;
        }
        std::memcpy(static_cast<void*>(end), &record, sizeof(T));
        ++count;
        ++end;
        return true;
    }

    // Closes the gap at index; false when the array is empty or index is past its end.
    bool remove(uint32_t index) {
        if (count == 0 || index >= count) {
            return false;
        }
        std::memmove(static_cast<void*>(data + index), data + index + 1,
                     (count - index - 1) * sizeof(T));
        --count;
        --end;
        return true;
    }

    T& operator[](uint32_t index) { return data[index]; }
    const T& operator[](uint32_t index) const { return data[index]; }
};
