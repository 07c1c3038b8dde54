#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "SarthIP/img.h"
#include "SarthIP/matrix.h"
#include "core/ElementId.h"
#include "core/ErrorObject.h"
#include "core/ErrorValue.h"
#include "core/HighPerfTimer.h"
#include "core/MemAllocator.h"
#include "graph/Graph.h"
#include "graph/GraphRecords.h"
#include "graph/NodeParameterStore.h"
#include "graph/OutputDispatch.h"
#include "graph/Processor.h"

class TiXmlElement;
class DataSourceFactory;
class FileOutputManager;
class ImageLuMaLuFactory;
class InputManager;
class NodeComHub;
class NodeFactory;
class PerformanceMonitor;
class ScriptManager;

// A connection request by names.
struct ConnectionSpec {
    std::string sourceNode;
    std::string sourcePort;
    std::string destinationNode;
    std::string destinationPort;
};

// The graph processor built from an ipgraph description: owns the nodes, their
// records, the port graph and the render targets, and runs one frame at a
// time. The render manager serialises loading and targets against frames
// through the processor's lock.
class ProcessorIpGraph : public Processor, public ErrorObject {
public:
    struct RenderTarget {
        Node* node = nullptr;
        std::string portName;
    };

    ProcessorIpGraph(NodeFactory* nodeFactory, DataSourceFactory* dataSourceFactory,
                     ImageLuMaLuFactory* lumaluFactory, NodeParameterStore* parameterStore,
                     DataSourceParameterTable* dataSourceTable, ScriptManager* scriptManager,
                     InputManager* inputManager, PerformanceMonitor* performanceMonitor,
                     FileOutputManager* outputManager, NodeComHub* hub,
                     const Brovik::ImgAlignment& alignment,
                     const Oxel::Memory::MemAllocator& allocator);
    ~ProcessorIpGraph() override;

    ErrorValue process(const ImageDefinition& def) override;
    ErrorValue executeNodeAction(const ElementIdHashedString& nodeId,
                                 const std::string& action) override;
    ErrorValue setOutImages(boost::shared_ptr<OutputImageCollector> collector) override;
    // The signal that receives the render outputs of every frame; none when null.
    void setRenderOutputSignal(RenderOutputSignal* signal) { renderOutputSignal_ = signal; }
    virtual ErrorValue addNode(std::string type, std::string id);
    virtual ErrorValue deleteNode(std::string type, std::string id);
    virtual ErrorValue connect(ConnectionSpec spec);
    virtual ErrorValue disconnect(ConnectionSpec spec);
    virtual ErrorValue createNode(const char* type, const char* id, bool* isRoot, Node** node);
    virtual ErrorValue dispatchOutput(const ImageDefinition& def, const ErrorValue& processResult,
                                      FrameTimings& timings);
    virtual void clear();
    virtual ErrorValue connectNodes(Node* child, ConnectionRecord conn);
    virtual ErrorValue disconnectNodes(Node* child, ConnectionRecord conn);
    virtual bool rootNodeWantsRun(Node* node);

    // Replaces the graph by the one described under root; true when errors
    // stayed empty. Every problem is one entry of errors.
    bool parseXml(const TiXmlElement* root, std::vector<std::string>& errors);
    ErrorValue buildGraph();
    void sendNodeMessages(NodeRecord& record,
                          const std::vector<NodeParameterStore::Handle>& globals,
                          const ImageDefinition& def, bool* graphChanged);
    ErrorValue setRenderTargets(const std::vector<std::string>& targets);
    ErrorValue activateRootNodes();
    std::vector<ElementIdHashedString> collectRootNodeIds();
    void registerNodeDefaults(const ElementIdHashedString& nodeId);
    Node* findNode(const ElementIdHashedString& id) const;

    // The folder that `datafile` paths of a description are read from; none
    // is read while it is empty.
    void setDataFolder(const std::string& folder) { dataFolder_ = folder; }

    Graph& getGraph() { return graph_; }
    const NodeMap& getNodeMap() const { return nodes_; }
    const std::vector<RenderTarget>& getRenderTargets() const { return renderTargets_; }

    // Most setup passes of one frame while messages keep changing the graph.
    static constexpr int kMaxSetupPasses = 16;
    // No LUT data file is larger: 65536 entries of an index and three numbers
    // take about 5 MiB even with 24 characters a number. Only regular files
    // are read, and a larger one is refused unread.
    static constexpr uint64_t kMaxLutDataFileBytes = uint64_t(64) << 20;

protected:
    NodeRecord* findRecord(const ElementIdHashedString& id) const;
    // The stored parameter value for a type code, from text.
    // stored is false for a type code that stores nothing, and on failure.
    ErrorValue convertValue(uint32_t typeCode, const std::string& text, boost::any& value,
                            bool& stored);
    void releaseDataSources(NodeRecord& record);
    // The frame's targets, request and receivers as the output dispatch takes
    // them; the targets' list is kept between frames.
    const std::vector<OutputTarget>& outputTargets();
    static OutputRequest outputRequest(const ImageDefinition& def);
    OutputReceivers outputReceivers();

    Graph graph_;
    NodeFactory* nodeFactory_;
    DataSourceFactory* dataSourceFactory_;
    ImageLuMaLuFactory* lumaluFactory_;
    NodeParameterStore* parameterStore_;
    DataSourceParameterTable* dataSourceTable_;
    ScriptManager* scriptManager_;
    boost::shared_ptr<OutputImageCollector> collector_;
    RenderOutputSignal* renderOutputSignal_ = nullptr;
    InputManager* inputManager_;
    PerformanceMonitor* performanceMonitor_;
    FileOutputManager* outputManager_;
    Brovik::ImgAlignment alignment_;
    std::unique_ptr<Oxel::Memory::MemAllocator> allocator_;
    std::map<std::string, uint32_t> typeTable_;
    NodeMap nodes_;
    std::vector<RenderTarget> renderTargets_;

private:
    void readNodeDetails(const TiXmlElement* element, std::vector<std::string>& errors);
    void readNodeParameter(const TiXmlElement* element, const TiXmlElement* nodeElement,
                           NodeRecord& record, const ElementIdHashedString& nodeId,
                           std::vector<std::string>& errors);
    void readConnection(const TiXmlElement* element, const std::string& nodeName,
                        NodeRecord& record, std::vector<std::string>& errors);
    void readLumalu(const TiXmlElement* element, std::vector<std::string>& errors);
    void readDataSources(const TiXmlElement* element, std::vector<std::string>& errors);
    bool readLutData(const TiXmlElement* element, const char* childName, std::string& content,
                     std::string& lutName, std::vector<std::string>& errors);
    void runSetup(const ImageDefinition& def, HighPerfTimer& timer);
    void runTargets(FrameTimings& timings);
    void sendNodeMessages(NodeRecord& record,
                          const std::vector<NodeParameterStore::Handle>& globals,
                          const ImageDefinition& def, bool* graphChanged,
                          std::vector<NodeParameterStore::Handle>& messages);

    std::string dataFolder_;
    int32_t currentFrame_ = 0;
    // Working state of the frame road, kept between frames with its capacity,
    // so that a warm frame allocates nothing here.
    HighPerfTimer frameTimer_;
    std::vector<Node*> runOrder_;
    std::vector<NodeParameterStore::Handle> globals_;
    std::vector<NodeParameterStore::Handle> messages_;
    FrameTimings frameTimings_;
    // Entries of frameTimings_ that belong to the current frame.
    size_t timingCount_ = 0;
    std::vector<OutputTarget> outputTargets_;
};

// {columns, rows, colours} of plane 0; zeros for an image without colours.

// The attribute's value and true, or "" and false.
bool readAttribute(const TiXmlElement* element, const char* name, std::string& out);
// As readAttribute; a missing attribute is reported in errors.
bool requireAttribute(const TiXmlElement* element, const char* name, std::string& out,
                      std::vector<std::string>& errors);
