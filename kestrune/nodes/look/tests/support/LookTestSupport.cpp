/*
 * Builds look nodes from the look plugin and wraps one in a harness that feeds it images through a
 * source port and records the values it saves. The harness constructor uses its hub, storage and
 * channel members, which are built before the node because they are declared first. Each run
 * connects the node to the source, processes one frame and returns a clone of the output.
 * addHeader writes nine grade floats into a fresh frame header at byte 256 and stores the header
 * in the metadata map.
 */
#include "nodes/look/tests/support/LookTestSupport.h"

#include <boost/shared_ptr.hpp>

#include <cstring>

#include "core/OxelFileHeaderV3.h"
#include "nodes/look/LookPlugin.h"

namespace look_test {

std::unique_ptr<NodeImgProcMonadic> makeLookNode(const std::string& type) {
    LookPlugin plugin;
    std::unique_ptr<Node> node(plugin.createCpuNode(type, ElementIdHashedString(type, "n"),
                                                    Brovik::ImgAlignment(), nullptr));
    // The plugin hands back a plain Node, so a type whose node is not monadic is reported as an
    // error rather than returned as null.
    auto* monadic = dynamic_cast<NodeImgProcMonadic*>(node.get());
    if (monadic == nullptr) {
        throw ErrorValue("no look node of type '%s'", type.c_str());
    }
    // Ownership passes from the Node pointer to the monadic one: it is released here and adopted
    // by the returned pointer, so the node is deleted exactly once.
    static_cast<void>(node.release());
    return std::unique_ptr<NodeImgProcMonadic>(monadic);
}

LookHarness::LookHarness(const std::string& type) : node(makeLookNode(type)) {
    hub.addRoute(node->getId(), "*", 1);
    node->channel = &channel;
}

LookHarness::~LookHarness() {
    node->inPort.connectedPort = nullptr;
}

Image LookHarness::run(const Image& input, bool copyMode) {
    // The node works on a clone, so a node that writes into its input leaves the caller's image
    // unchanged. The output is cloned as well, so it outlives the next run.
    const Image working = kestrune_test::cloneImage(input);
    source.outPort.setImage(working);
    source.outPort.setMetaData(metadata);
    node->inPort.connect(&source.outPort);
    node->inPort.sharedInput = copyMode;
    node->process(nullptr, nullptr);
    return kestrune_test::cloneImage(node->outPort.image);
}

Node::MsgResult LookHarness::send(const std::string& name, boost::any value) {
    return node->receiveMsg(NamedValue(name, std::move(value)));
}

std::vector<boost::any> LookHarness::recorded(const std::string& name) const {
    std::vector<boost::any> values;
    for (const NamedValue& value : storage.values) {
        if (value.name == name) {
            values.push_back(value.value);
        }
    }
    return values;
}

void addHeader(MetaDataMap& metadata, const float (&grade)[9]) {
    boost::shared_ptr<ZariRarMeta::OxelFileHeaderV3> header(new ZariRarMeta::OxelFileHeaderV3());
    std::memcpy(reinterpret_cast<char*>(header.get()) + 256, grade, sizeof(grade));
    metadata.set(new MetaDatum("OxelFileHeaderV3", header));
}

}  // namespace look_test
