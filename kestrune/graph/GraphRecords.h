#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ElementId.h"
#include "framework/Node.h"
#include "framework/NodeMessage.h"

class DataSource;

// What a graph description said about the nodes of a graph processor.

// A connection in which the node of the record consumes.
struct ConnectionRecord {
    ConnectionRecord() = default;
    ConnectionRecord(ElementIdHashedString parent, std::string outPortName, std::string inPortName)
        : parent(std::move(parent)),
          outPortName(std::move(outPortName)),
          inPortName(std::move(inPortName)) {}

    // The producing node.
    ElementIdHashedString parent;
    std::string outPortName;
    std::string inPortName;
};

struct ParamRecord {
    std::string name;
    std::string typeName;
    std::string value;
    std::string dataSourceName;
    // Made for this parameter by a data-source plug-in, which releases it; null without one.
    DataSource* dataSource = nullptr;
};

struct NodeRecord {
    std::string typeName;
    std::unique_ptr<Node> node;
    std::vector<ConnectionRecord> connections;
    std::vector<ParamRecord> parameters;
    bool isRoot = false;
    // The connections in which this node is the producer.
    int32_t consumerCount = 0;
    // Stored values the node answered as unknown messages: the same value is
    // not sent again, since the node's answer text would be built anew in
    // every frame.
    std::vector<std::shared_ptr<const NamedValue>> unknownMessages;
};

// Ordered by the identifier's hash, like every walk over all nodes.
using NodeMap = std::map<ElementIdHashedString, std::unique_ptr<NodeRecord>>;

// Data-source name -> (parameter name, value text) pairs, in the order read.
using DataSourceParameterTable =
    std::map<std::string, std::list<std::pair<std::string, std::string>>>;

// Type name -> message type code of the parameters a description may give.
std::map<std::string, uint32_t> parameterTypeTable();

// The identifier of the first node (in hash order) with the instance name, or
// the empty identifier (hash 0) and false.
std::pair<ElementIdHashedString, bool> findNodeIdByName(const NodeMap& nodes,
                                                        const std::string& name);
