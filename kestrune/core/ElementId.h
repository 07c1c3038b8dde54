#pragma once

#include <cstdint>
#include <string>

// Identity of a graph element.
class ElementId {
public:
    virtual ~ElementId() = default;
    virtual std::string toString() const = 0;
};

// Type name, instance name and the djb2 hash of both joined without a
// separator; identities compare by the hash alone.
class ElementIdHashedString : public ElementId {
public:
    ElementIdHashedString() = default;
    ElementIdHashedString(std::string typeName, std::string instanceName);

    std::string toString() const override;
    const std::string& getTypeName() const { return typeName_; }
    const std::string& getInstanceName() const { return instanceName_; }
    uint32_t getHash() const { return hash_; }

    bool operator==(const ElementIdHashedString& other) const { return hash_ == other.hash_; }
    bool operator!=(const ElementIdHashedString& other) const { return hash_ != other.hash_; }
    bool operator<(const ElementIdHashedString& other) const { return hash_ < other.hash_; }

    // h = 5381, then h * 33 + c over the text, each byte taken as a signed char.
    static uint32_t hashText(uint32_t seed, const std::string& text);

private:
    uint32_t hash_ = 0;
    std::string typeName_;
    std::string instanceName_;
};
