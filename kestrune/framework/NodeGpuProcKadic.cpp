/*
 * Creates the kadic GPU node's texture ports. The port table is given both lists, then the lists
 * are filled with the in ports and one out port that uses the node's context.
 */
#include "framework/NodeGpuProcKadic.h"

NodeGpuProcKadic::NodeGpuProcKadic(int32_t inPortCount, int32_t, const ElementIdHashedString& id,
                                   vandor::GpuContext* context)
    : NodeGpuProc(id, context) {
    ports().addList(inPorts);
    ports().addList(outPorts);
    for (int32_t i = 0; i < inPortCount; ++i) {
        // Example: count 1 gives "in"; count 2 gives "in0" and "in1"; count 0 gives no in ports,
        // as on a root.
        const std::string name = inPortCount == 1 ? "in" : "in" + std::to_string(i);
        inPorts.push_back(std::make_unique<NodePortInTexture>(this, name));
    }
    outPorts.push_back(std::make_unique<NodePortOutTexture>(this, context, "out"));
}
