/*
 * Keeps a route table, mapping sender to message name to receiver numbers, behind one mutex.
 * dispatch turns one closed channel batch into one delivery per receiver and passes the entries
 * marked for saving to storage.
 */
#include "framework/NodeComHub.h"

namespace {
const char* const kEveryName = "*";
}  // namespace

void NodeComHub::addRoute(const ElementIdHashedString& sender, const std::string& messageName,
                          int32_t receiver) {
    std::lock_guard<std::mutex> lock(mutex_);
    // operator[] creates the sender and name entries on first use. Adding the same route twice
    // lists the receiver twice, so it gets each value twice.
    routes_[sender][messageName].push_back(receiver);
}

ErrorValue NodeComHub::dispatch(const ElementIdHashedString& sender,
                                const std::vector<NodeChannelEntry>& entries) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto senderRoutes = routes_.find(sender);
    // A sender with no routes delivers nothing, and its entries are not stored either.
    if (senderRoutes == routes_.end()) {
        return ErrorValue();
    }
    const std::map<std::string, Receivers>& byName = senderRoutes->second;
    const auto everyName = byName.find(kEveryName);

    ErrorValue result;
    // Keyed by receiver, so deliveries go out in ascending receiver order, with values in entry
    // order. Example: entries a and b, routes a→{3} and "*"→{3,5}: receiver 3 gets a, a, b and
    // receiver 5 gets a, b.
    std::map<int32_t, std::vector<NamedValue>> batches;
    for (const NodeChannelEntry& entry : entries) {
        const auto named = byName.find(entry.value.name);
        if (named != byName.end()) {
            for (int32_t receiver : named->second) {
                batches[receiver].push_back(entry.value);
            }
        }
        if (everyName != byName.end()) {
            for (int32_t receiver : everyName->second) {
                batches[receiver].push_back(entry.value);
            }
        }
        // Each store replaces result, so the answer returned is that of the last stored entry.
        if (entry.save == 1 && storage_ != nullptr) {
            result = storage_->store(sender, entry.value);
        }
    }
    for (const auto& batch : batches) {
        delivery_(sender, batch.first, batch.second);
    }
    return result;
}
