/*
 * A channel holds one opener at a time. open records the node, put appends entries while the
 * channel is open, and close hands the batch to the hub under the opener's id and resets the
 * channel. Every call fails first with the same internal error when no hub was given.
 */
#include "framework/NodeChannel.h"

namespace {
ErrorValue noHub() {
    return ErrorValue("internal error: no message hub");
}
}  // namespace

ErrorValue NodeChannel::open(const ElementIdHashedString& node) {
    if (hub_ == nullptr) {
        return noHub();
    }
    // A second node cannot open the channel until the first has closed it.
    if (open_) {
        return ErrorValue("Channel is still opened by node '%s'", opener_.toString().c_str());
    }
    open_ = true;
    opener_ = node;
    return ErrorValue();
}

ErrorValue NodeChannel::put(const NamedValue& value, int32_t save) {
    if (hub_ == nullptr) {
        return noHub();
    }
    if (!open_) {
        return ErrorValue("Channel is not open");
    }
    entries_.push_back(NodeChannelEntry{value, save});
    return ErrorValue();
}

ErrorValue NodeChannel::close() {
    if (hub_ == nullptr) {
        return noHub();
    }
    // The entries go out before they are cleared. The channel resets even when dispatch returns an
    // error.
    const ErrorValue result = hub_->dispatch(opener_, entries_);
    entries_.clear();
    open_ = false;
    return result;
}
