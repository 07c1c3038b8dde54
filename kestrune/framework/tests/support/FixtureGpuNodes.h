#pragma once

#include <memory>
#include <string>

#include "framework/GpuShader.h"
#include "framework/NodeGpuProcMonadic.h"

namespace kestrune_test {

// The GPU twin of the fixture type "Gain": every colour of a 16-bit texture
// times "gain" (double, default 1.0). Can be disabled; reads its input only.
class GainGpuNode : public NodeGpuProcMonadic {
public:
    GainGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);

    NodeParameter<double> gain{parameters, "gain", "1.0"};
    int processCount = 0;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    vandor::Shader shader_;
    // The gain the program was built for.
    std::string builtFor_;
};

}  // namespace kestrune_test
