/*
 * Builds element identities whose hash continues one djb2 run from the type name into the instance
 * name.
 */
#include "core/ElementId.h"

uint32_t ElementIdHashedString::hashText(uint32_t seed, const std::string& text) {
    uint32_t hash = seed;
    for (char c : text) {
        // Bytes above 0x7F are sign-extended first, so 0xE9 adds -23, taken modulo 2^32.
        hash =
            hash * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    return hash;
}

ElementIdHashedString::ElementIdHashedString(std::string typeName, std::string instanceName)
    : typeName_(std::move(typeName)), instanceName_(std::move(instanceName)) {
    hash_ = hashText(hashText(5381u, typeName_), instanceName_);
}

std::string ElementIdHashedString::toString() const {
    return "ElementID(" + typeName_ + ":" + instanceName_ + ")";
}
