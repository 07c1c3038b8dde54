/*
 * Reads an edited graph description back through the xml-text parser and answers questions about
 * it: node ids, a node's first parent, a param's attributes and the chain of parents leading to a
 * node. Every query walks the tree from root_ again. ScopedVariable sets or removes an environment
 * variable for one scope and puts back what was there before.
 */
#include "api/tests/support/EditedGraph.h"

#include <cstdlib>

#include "xml-text/XmlText.h"

namespace kestrune_test {

const ZariRarPrivate::GraphFragments& decipheredGraphFragments() {
    // The function-local static deciphers on the first call only; later calls return the same
    // object.
    static const ZariRarPrivate::GraphFragments fragments =
        ZariRarPrivate::decipherGraphFragments();
    return fragments;
}

EditedGraph::EditedGraph(const std::string& text) {
    xmltext::parse(document_, text.c_str());
    // If the root is not ipgraph and has no ipgraph child, root_ stays null, parsed() is false and
    // every query gives an empty answer.
    root_ = document_.FirstChildElement();
    if (root_ != nullptr && root_->ValueStr() != "ipgraph") {
        root_ = root_->FirstChildElement("ipgraph");
    }
}

std::vector<std::string> EditedGraph::ids() const {
    std::vector<std::string> list;
    if (root_ == nullptr) {
        return list;
    }
    for (const TiXmlElement* n = root_->FirstChildElement("node"); n != nullptr;
         n = n->NextSiblingElement("node")) {
        const char* id = n->Attribute("id");
        // A node without an id still keeps its place in the list, as an empty string.
        list.push_back(id != nullptr ? id : "");
    }
    return list;
}

const TiXmlElement* EditedGraph::node(const std::string& id) const {
    if (root_ == nullptr) {
        return nullptr;
    }
    for (const TiXmlElement* n = root_->FirstChildElement("node"); n != nullptr;
         n = n->NextSiblingElement("node")) {
        const char* nodeId = n->Attribute("id");
        // The first match in document order wins, so a duplicated id only ever finds its first
        // node.
        if (nodeId != nullptr && id == nodeId) {
            return n;
        }
    }
    return nullptr;
}

std::string EditedGraph::parent(const std::string& id) const {
    const TiXmlElement* n = node(id);
    const TiXmlElement* connection = n != nullptr ? n->FirstChildElement("connection") : nullptr;
    const char* parentId = connection != nullptr ? connection->Attribute("parent") : nullptr;
    return parentId != nullptr ? parentId : "";
}

std::string EditedGraph::attribute(const std::string& id, const std::string& param,
                                   const char* name) const {
    const TiXmlElement* n = node(id);
    if (n == nullptr) {
        return "<absent>";
    }
    for (const TiXmlElement* p = n->FirstChildElement("param"); p != nullptr;
         p = p->NextSiblingElement("param")) {
        const char* paramName = p->Attribute("name");
        if (paramName != nullptr && param == paramName) {
            const char* text = p->Attribute(name);
            // A param that is present but lacks the requested attribute gives "", unlike
            // "<absent>" for a missing node or param.
            return text != nullptr ? text : "";
        }
    }
    return "<absent>";
}

std::string EditedGraph::value(const std::string& id, const std::string& param) const {
    return attribute(id, param, "value");
}

std::string EditedGraph::type(const std::string& id, const std::string& param) const {
    return attribute(id, param, "type");
}

std::vector<std::string> EditedGraph::chainTo(const std::string& last) const {
    std::vector<std::string> chain;
    // With fixtureGraph's text, chainTo("GammaCurveV3") inserts GammaCurveV3, then DownScale, then
    // ImageInput at the front, and ImageInput's empty parent ends the loop: ImageInput, DownScale,
    // GammaCurveV3. With N nodes the size bound stops a loop at N+1 entries.
    std::string current = last;
    // A loop or a missing node ends the walk; the chain then shows it.
    while (!current.empty() && chain.size() <= ids().size()) {
        chain.insert(chain.begin(), current);
        if (!has(current)) {
            break;
        }
        current = parent(current);
    }
    return chain;
}

ScopedVariable::ScopedVariable(const char* name, const char* value)
    : name_(name), wasSet_(std::getenv(name) != nullptr) {
    if (wasSet_) {
        // A later setenv can change what getenv's pointer shows, so the old text is copied into
        // previous_ first.
        previous_ = std::getenv(name);
    }
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedVariable::~ScopedVariable() {
    if (wasSet_) {
        ::setenv(name_.c_str(), previous_.c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

}  // namespace kestrune_test
