#pragma once

#include <boost/any.hpp>

#include <memory>
#include <string>
#include <vector>

#include "core/MetaDataMap.h"
#include "framework/NodeChannel.h"
#include "framework/NodeComHub.h"
#include "nodes/color/tests/support/ColorTestSupport.h"

namespace look_test {

using kestrune_test::Image;

// A CPU node of a look type, named "n".
std::unique_ptr<NodeImgProcMonadic> makeLookNode(const std::string& type);

// Keeps every value a node puts with the save flag.
class RecordingStorage : public NodeComStorage {
public:
    ErrorValue store(const ElementIdHashedString&, NamedValue value) override {
        values.push_back(std::move(value));
        return ErrorValue();
    }
    std::vector<NamedValue> values;
};

// One look node fed by a source whose out port carries `metadata`, with its
// saved messages recorded.
class LookHarness {
public:
    explicit LookHarness(const std::string& type);
    ~LookHarness();

    // Runs one frame on a copy of `input` (copyMode: another consumer reads
    // it too); returns a copy of the output. Throws what the node throws.
    Image run(const Image& input, bool copyMode = false);
    Node::MsgResult send(const std::string& name, boost::any value);
    // The values recorded so far under that name.
    std::vector<boost::any> recorded(const std::string& name) const;

    MetaDataMap metadata;
    RecordingStorage storage;
    NodeComHub hub{&storage};
    NodeChannel channel{&hub};
    kestrune_test::ImageSource source;
    std::unique_ptr<NodeImgProcMonadic> node;
};

// A metadata map with a frame header whose grade (bytes 256..291) is `grade`.
void addHeader(MetaDataMap& metadata, const float (&grade)[9]);

}  // namespace look_test
