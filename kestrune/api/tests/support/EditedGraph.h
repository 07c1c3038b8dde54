#pragma once

#include <tinyxml.h>

#include <string>
#include <vector>

#include "api/GraphFragments.h"

namespace kestrune_test {

// The stored graph fragments, deciphered once.
const ZariRarPrivate::GraphFragments& decipheredGraphFragments();

// An edited description read back (its root, or the root's first ipgraph
// child): nodes by id, their parents and params.
class EditedGraph {
public:
    explicit EditedGraph(const std::string& text);

    bool parsed() const { return !document_.Error() && root_ != nullptr; }
    // Node ids in document order.
    std::vector<std::string> ids() const;
    bool has(const std::string& id) const { return node(id) != nullptr; }
    // The first connection's parent; "" without one.
    std::string parent(const std::string& id) const;
    // The param's "value" (or "type") attribute; "<absent>" without that param.
    std::string value(const std::string& id, const std::string& param) const;
    std::string type(const std::string& id, const std::string& param) const;
    // The ids from the node without a connection to `last`, following parents.
    std::vector<std::string> chainTo(const std::string& last) const;

private:
    const TiXmlElement* node(const std::string& id) const;
    std::string attribute(const std::string& id, const std::string& param, const char* name) const;

    TiXmlDocument document_;
    const TiXmlElement* root_ = nullptr;
};

// Sets, or with a null value removes, an environment variable and restores it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value);
    ~ScopedVariable();

    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    bool wasSet_;
    std::string previous_;
};

}  // namespace kestrune_test
