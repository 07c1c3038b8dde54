/*
 * Keeps a key text stored with each letter and digit shifted inside its own class, and shifts it
 * back on first request. rotateKeyText gives character i a shift of start + i * step, and text()
 * runs it backwards once under call_once, caching the result so later calls return the same
 * pointer.
 */
#include "core/KeyStore.h"

namespace OxelCryptography {

namespace {
// Shifts c within a..z, A..Z or 0..9 and returns any other byte unchanged; e.g. 'y' forward by 3:
// size 26, position 24, (24 + 3) % 26 = 1, giving 'b', and backwards by 3 returns 'y'.
char rotateInClass(char c, uint32_t shift, bool forward) {
    struct CharacterClass {
        char first;
        char last;
    };
    static const CharacterClass classes[] = {{'a', 'z'}, {'A', 'Z'}, {'0', '9'}};
    for (const CharacterClass& range : classes) {
        if (c < range.first || c > range.last) {
            continue;
        }
        const uint32_t size = static_cast<uint32_t>(range.last - range.first + 1);
        const uint32_t step = shift % size;
        const uint32_t position = static_cast<uint32_t>(c - range.first);
        // Adding size before subtracting keeps the unsigned value from wrapping, as step is
        // already below size.
        const uint32_t rotated =
            forward ? (position + step) % size : (position + size - step) % size;
        return static_cast<char>(range.first + static_cast<char>(rotated));
    }
    return c;
}
}  // namespace

std::string rotateKeyText(const std::string& text, uint32_t start, uint32_t step, bool forward) {
    std::string rotated(text);
    for (size_t i = 0; i < rotated.size(); ++i) {
        // The product may wrap modulo 2^32, but both directions compute the same shift, so they
        // still undo each other.
        const uint32_t shift = start + static_cast<uint32_t>(i) * step;
        rotated[i] = rotateInClass(rotated[i], shift, forward);
    }
    return rotated;
}

IncRot13KeyStore::IncRot13KeyStore(uint32_t rotationStart, uint32_t rotationStep,
                                   const char* scrambled, int32_t length)
    : rotationStart_(rotationStart), rotationStep_(rotationStep) {
    // Only a non-null buffer of at least one byte is copied, embedded NULs included.
    if (scrambled != nullptr && length >= 1) {
        length_ = length;
        stored_.assign(scrambled, static_cast<size_t>(length));
    }
}

const char* IncRot13KeyStore::text() const {
    if (length_ == 0) {
        return nullptr;
    }
    std::call_once(plainOnce_, [this] {
        plain_ = rotateKeyText(stored_, rotationStart_, rotationStep_, false);
    });
    return plain_.c_str();
}

}  // namespace OxelCryptography
