#pragma once

#include "framework/GlThread.h"
#include "graph/MetaGraphTransitions.h"
#include "graph/ProcessorIpGraph.h"

class MetaNode;

// The graph processor the render manager builds: every node is a MetaNode
// holding the CPU and (when the factory makes one) the GPU implementation.
// With a GPU context it requests a GL context at construction and makes it
// current before every frame; as a thread body it does no work of its own.
class ProcessorMetaGraph : public ProcessorIpGraph, public vandorCtxThread {
public:
    ProcessorMetaGraph(NodeFactory* nodeFactory, DataSourceFactory* dataSourceFactory,
                       ImageLuMaLuFactory* lumaluFactory, NodeParameterStore* parameterStore,
                       DataSourceParameterTable* dataSourceTable, ScriptManager* scriptManager,
                       InputManager* inputManager, PerformanceMonitor* performanceMonitor,
                       FileOutputManager* outputManager, NodeComHub* hub,
                       const Brovik::ImgAlignment& alignment,
                       const Oxel::Memory::MemAllocator& allocator, vandor::GpuContext* gpuContext);
    ~ProcessorMetaGraph() override;

    ErrorValue process(const ImageDefinition& def) override;
    ErrorValue createNode(const char* type, const char* id, bool* isRoot, Node** node) override;
    // Also removes the transition nodes from and to the node.
    ErrorValue deleteNode(std::string type, std::string id) override;
    ErrorValue dispatchOutput(const ImageDefinition& def, const ErrorValue& processResult,
                              FrameTimings& timings) override;
    void clear() override;
    ErrorValue connectNodes(Node* child, ConnectionRecord conn) override;
    ErrorValue disconnectNodes(Node* child, ConnectionRecord conn) override;
    bool rootNodeWantsRun(Node* node) override;

    // As a thread body it does no work of its own.
    void step() override {}

    const MetaGraphTransitions& getTransitions() const { return transitions_; }

private:
    static MetaNode& asMetaNode(Node* node);

    MetaGraphTransitions transitions_;
};
