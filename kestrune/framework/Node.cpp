/*
 * Implements the base node's shared behaviour. The id is fixed at construction and compared by
 * hash. init runs once, on the first process or executeAction call. The three channel calls
 * forward to the optional NodeChannel and return an empty ErrorValue when no channel is set.
 */
#include "framework/Node.h"

#include "framework/NodeChannel.h"

Node::Node(const ElementIdHashedString& id) : ErrorObject(PLAIN, id.toString()), id(id) {}

Node::~Node() = default;

bool Node::operator==(const Node& other) const {
    return getId().getHash() == other.getId().getHash();
}

void Node::init() {
    debug("Initializing");
}

void Node::process(NodePortOut*, const NodeProcessInfo*) {
    initOnce();
}

ElementIdHashedString Node::getId() const {
    return id;
}

ErrorValue Node::executeAction(const std::string&) {
    initOnce();
    return ErrorValue();
}

// The flag is set before init runs, so a call back into process or executeAction from init does
// not start init again.
void Node::initOnce() {
    if (!initialised) {
        initialised = true;
        init();
    }
}

ErrorValue Node::openChannel() {
    return channel == nullptr ? ErrorValue() : channel->open(getId());
}

ErrorValue Node::putToChannel(const NamedValue& value, bool save) {
    // The hub hands an entry to storage only when save is exactly 1.
    return channel == nullptr ? ErrorValue() : channel->put(value, save ? 1 : 0);
}

ErrorValue Node::closeChannel() {
    return channel == nullptr ? ErrorValue() : channel->close();
}

Node::MsgResult Node::unknownMessage(const NamedValue& message) const {
    return unknownMessageAnswer(id, message);
}
