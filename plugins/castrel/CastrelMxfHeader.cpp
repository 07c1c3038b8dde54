/*
 * Reads the names held in an MXF file's header. It first reads the header partition pack, whose
 * value gives the byte count of the header metadata that follows, then walks each key-length-value
 * item in that span. Identification, material package and source package sets are walked by their
 * local tags, and the company, product and package names found there become UTF-16 strings in
 * MxfHeaderNames. utf16_of turns UTF-8 into the same UTF-16 form.
 */
#include "castrel/CastrelMxfHeader.h"

#include "amt-entry-points/AmtMediaIdentity.h"

namespace {

constexpr size_t key_size = 16;
// The version byte of a key, which may differ between writers.
constexpr size_t key_version_byte = 7;

// The header partition pack: the first 13 bytes of its key, then 02 for a header partition.
constexpr uint8_t partition_pack[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01,
                                      0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02};
// Where the partition pack's value holds the header metadata's byte count.
constexpr size_t header_byte_count_at = 32;
// Header metadata sets with 2-byte local tags and 2-byte lengths; the key's last two bytes tell
// the set.
constexpr uint8_t metadata_set[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01,
                                    0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01};
constexpr uint8_t identification_set = 0x30;
constexpr uint8_t material_package_set = 0x36;
constexpr uint8_t source_package_set = 0x37;
constexpr uint16_t company_name_tag = 0x3C01;
constexpr uint16_t product_name_tag = 0x3C02;
constexpr uint16_t package_name_tag = 0x4402;

// Reads up to 8 bytes, most significant first: 01 00 gives 256.
uint64_t big_endian(const uint8_t* bytes, size_t count) {
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Whether the key begins with the prefix, but for the byte at skipped_byte (none: key_size).
bool key_starts_with(const uint8_t* key, const uint8_t* prefix, size_t prefix_size,
                     size_t skipped_byte) {
    for (size_t i = 0; i < prefix_size; ++i) {
        if (i != skipped_byte && key[i] != prefix[i]) {
            return false;
        }
    }
    return true;
}

// One key-length-value item of bytes[at, end): false when it does not fit.
struct Item {
    const uint8_t* key = nullptr;
    size_t value_at = 0;
    size_t value_size = 0;
};

// Lengths are BER-coded: a first byte below 0x80 is the length itself; otherwise its low 7 bits
// count the length bytes that follow, so 83 00 01 00 gives 256. A count of 0 or above 8, or a
// length that runs past end, refuses the item.
bool read_item(const uint8_t* bytes, size_t at, size_t end, Item& item) {
    if (end < at || end - at < key_size + 1) {
        return false;
    }
    item.key = bytes + at;
    size_t position = at + key_size;
    const uint8_t first = bytes[position++];
    uint64_t length = first;
    if (first >= 0x80) {
        const size_t count = first & 0x7F;
        if (count == 0 || count > 8 || end - position < count) {
            return false;
        }
        length = big_endian(bytes + position, count);
        position += count;
    }
    if (length > end - position) {
        return false;
    }
    item.value_at = position;
    item.value_size = size_t(length);
    return true;
}

std::u16string utf16_text(const uint8_t* bytes, size_t size) {
    std::u16string text;
    // Two bytes per character, most significant first; an odd last byte is dropped and trailing
    // NULs are trimmed, so 00 41 00 42 00 00 gives "AB".
    for (size_t i = 0; i + 1 < size; i += 2) {
        text += char16_t((bytes[i] << 8) | bytes[i + 1]);
    }
    while (!text.empty() && text.back() == u'\0') {
        text.pop_back();
    }
    return text;
}

void read_set(const uint8_t* bytes, const Item& item, MxfHeaderNames& names) {
    // Byte 14 is the first of the key's last two bytes, which tell the set.
    const uint8_t kind = item.key[14];
    if (kind != identification_set && kind != material_package_set && kind != source_package_set) {
        return;
    }
    MxfHeaderNames::Maker maker;
    std::u16string package;
    bool has_package = false;
    const uint8_t* value = bytes + item.value_at;
    // Each local item is a 2-byte tag and a 2-byte length; at never passes value_size, because
    // each length is checked before it is skipped.
    for (size_t at = 0; item.value_size - at >= 4;) {
        const uint16_t tag = uint16_t(big_endian(value + at, 2));
        const size_t length = size_t(big_endian(value + at + 2, 2));
        at += 4;
        if (length > item.value_size - at) {
            // A local length that runs past the set drops the whole set, and nothing from it is
            // added.
            return;
        }
        const std::u16string text = utf16_text(value + at, length);
        if (kind == identification_set && tag == company_name_tag) {
            maker.company = text;
        } else if (kind == identification_set && tag == product_name_tag) {
            maker.product = text;
        } else if (kind != identification_set && tag == package_name_tag) {
            package = text;
            has_package = true;
        }
        at += length;
    }
    // An identification set always adds a maker, even with neither name; a package set adds its
    // name only when it had the tag. A repeated tag keeps its last value.
    if (kind == identification_set) {
        names.makers.push_back(maker);
    } else if (has_package) {
        (kind == material_package_set ? names.material_packages : names.source_packages)
            .push_back(package);
    }
}

}  // namespace

bool read_mxf_header(const uint8_t* bytes, size_t size, MxfHeaderNames& names) {
    // names is cleared first, so a false return leaves it empty.
    names = MxfHeaderNames();
    Item partition;
    // The first item must be a header partition pack, matched in all 14 bytes, with at least 40
    // bytes of value to hold the 8-byte count at offset 32.
    if (bytes == nullptr || !read_item(bytes, 0, size, partition) ||
        !key_starts_with(partition.key, partition_pack, sizeof partition_pack, key_size) ||
        partition.value_size < header_byte_count_at + 8) {
        return false;
    }
    const uint64_t header_bytes = big_endian(bytes + partition.value_at + header_byte_count_at, 8);
    const size_t start = partition.value_at + partition.value_size;
    // The span is capped at the data given: with 1000 bytes and metadata starting at 120, a count
    // of 500 ends the span at 620 and a count of 5000 at 1000.
    const size_t end = header_bytes < size - start ? start + size_t(header_bytes) : size;
    Item item;
    // Items that are not metadata sets are stepped over by their length. The walk stops at the
    // first item that does not fit, and what was read up to then still counts as success.
    for (size_t at = start; read_item(bytes, at, end, item); at = item.value_at + item.value_size) {
        // The version byte is skipped, so sets from writers using another version still match.
        if (key_starts_with(item.key, metadata_set, sizeof metadata_set, key_version_byte)) {
            read_set(bytes, item, names);
        }
    }
    return true;
}

std::u16string utf16_of(const std::string& utf8) {
    std::u32string codes;
    std::u16string text;
    // Text that amt_utf8_code_points refuses gives an empty result.
    if (!amt_utf8_code_points(utf8, codes)) {
        return text;
    }
    for (char32_t code : codes) {
        // Code points above the 16-bit range become a surrogate pair: U+1F600 minus 0x10000 is
        // 0xF600, which gives 0xD83D and 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            text += char16_t(0xD800 | (code >> 10));
            text += char16_t(0xDC00 | (code & 0x3FF));
        } else {
            text += char16_t(code);
        }
    }
    return text;
}
