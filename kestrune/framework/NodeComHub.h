#pragma once

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/ElementId.h"
#include "core/ErrorValue.h"
#include "framework/NamedValue.h"

// Where the hub saves the values that nodes mark for saving.
class NodeComStorage {
public:
    virtual ~NodeComStorage() = default;
    virtual ErrorValue store(const ElementIdHashedString& node, NamedValue value) = 0;
};

// One value a node put into its channel.
struct NodeChannelEntry {
    NamedValue value;
    // 1: hand the value to the storage.
    int32_t save = 0;
};

// Routes the message batches of nodes to numbered receivers, by sender and
// message name ("*" stands for every name).
class NodeComHub {
public:
    using DeliverySignal = boost::signals2::signal<void(
        const ElementIdHashedString& sender, int32_t receiver, const std::vector<NamedValue>&)>;

    explicit NodeComHub(NodeComStorage* storage) : storage_(storage) {}
    virtual ~NodeComHub() = default;

    NodeComHub(const NodeComHub&) = delete;
    NodeComHub& operator=(const NodeComHub&) = delete;

    // Delivers and saves one batch. Subscribers run with the hub locked and
    // must not call back into it.
    ErrorValue dispatch(const ElementIdHashedString& sender,
                        const std::vector<NodeChannelEntry>& entries);

    void addRoute(const ElementIdHashedString& sender, const std::string& messageName,
                  int32_t receiver);

    DeliverySignal& deliverySignal() { return delivery_; }

private:
    using Receivers = std::vector<int32_t>;

    NodeComStorage* storage_;
    std::mutex mutex_;
    DeliverySignal delivery_;
    std::map<ElementIdHashedString, std::map<std::string, Receivers>> routes_;
};
