#pragma once

#include <cstdint>
#include <string>

#include "framework/NodeImgProcDyadic.h"
#include "framework/NodeImgProcMonadic.h"
#include "framework/NodeImgProcRoot.h"

// Small CPU nodes for the tests of the framework and of the graph runtime.
namespace kestrune_test {

using Image = Brovik::img<unsigned short>;

// Type "Gain": every sample times "gain" (double, default 1.0), rounded and
// limited to 16 bits. Can be disabled; reads its input only.
class GainNode : public NodeImgProcMonadic {
public:
    static const char* const kType;

    GainNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
             Oxel::Memory::MemAllocator* allocator)
        : NodeImgProcMonadic(id, alignment, allocator, DataAccessRead, true) {}

    NodeParameter<double> gain{parameters, "gain", "1.0"};
    int processCount = 0;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;
};

// Type "Source": a source of "rows" x "columns" (ints, default 4 x 4) in three
// colours, every sample "value" (int, default 0); none may be negative.
class SourceNode : public NodeImgProcRootMonadic {
public:
    static const char* const kType;

    using NodeImgProcRootMonadic::NodeImgProcRootMonadic;

    void inputManagerAttached() override { ++attachments; }
    bool wantsRun() override { return wantsToRun; }

    NodeParameter<int> rows{parameters, "rows", "4", notNegative("rows")};
    NodeParameter<int> columns{parameters, "columns", "4", notNegative("columns")};
    NodeParameter<int> value{parameters, "value", "0", notNegative("value")};
    bool wantsToRun = false;
    int attachments = 0;
    int processCount = 0;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    static NodeParameter<int>::Check notNegative(const char* name);
};

// Type "Sum": the sum of "in0" and "in1", limited to 16 bits; the inputs must
// have the same size. The output carries the metadata of both inputs.
class SumNode : public NodeImgProcDyadic {
public:
    static const char* const kType;

    SumNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
            Oxel::Memory::MemAllocator* allocator)
        : NodeImgProcDyadic(id, alignment, allocator, DataAccessRead) {}

    int processCount = 0;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;
};

// A 3-colour image of rows x columns, every sample `value`.
Image makeImage(int32_t rows, int32_t columns, unsigned short value);
// Every sample of every colour equals `value`.
bool allSamplesAre(const Image& image, unsigned short value);

}  // namespace kestrune_test
