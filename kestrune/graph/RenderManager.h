#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ElementId.h"
#include "core/ErrorObject.h"
#include "core/ErrorValue.h"
#include "SarthIP/ImageLuMaLu.h"
#include "core/MemAllocator.h"
#include "framework/NodeComHub.h"
#include "framework/PerformanceSensor.h"
#include "framework/PluginManager.h"
#include "graph/DataSourceFactory.h"
#include "graph/GraphRecords.h"
#include "graph/MeState.h"
#include "graph/NodeFactory.h"
#include "graph/NodeParameterStore.h"
#include "graph/ProcessorIpGraph.h"
#include "graph/ScriptManager.h"
#include "graph/ThreadPool.h"

class FileOutputManager;
class InputManager;

namespace vandor {
class GpuContext;
}  // namespace vandor

// Entry object of the processing runtime: owns the plug-ins, factories,
// parameter store, thread pool and graph processors, and runs one frame at a
// time in the caller's thread. Every operation but initialize and
// startThreadPool holds one mutex for its whole run.
//
// Set-up: settings (GPU flag, thumbnail size, output path, GPU window, data
// folder), initialize, plug-ins into getPluginManager(), startThreadPool;
// then per description setXmlData and setRenderTargets; per frame parameters
// into getParameterStore(), singleRun, and getNode to read the target.
class RenderManager : public ErrorObject {
public:
    RenderManager();
    // Stops the pool, deletes the processors, then everything else in
    // reverse order of construction.
    ~RenderManager() override;

    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    // Adds one graph processor (count is not used) working with a clone of
    // allocator; with the GPU flag on it needs a GPU window.
    ErrorValue initialize(int count, const Oxel::Memory::MemAllocator& allocator);
    void useDataAccessPolicies();
    void enableEarlyOutputRelease();
    // Loads an ipgraph description (the root element, or its first ipgraph
    // child) into every processor; every problem of it is listed, last first.
    ErrorValue setXmlData(const char* xml);
    // Entries "<node>[.<port>]"; the port defaults to "out".
    ErrorValue setRenderTargets(const std::vector<std::string>& targets);
    ErrorValue startThreadPool();
    ErrorValue singleRun(const std::string& inputName);
    // A node of the first processor's graph; null without a processor.
    Node* getNode(ElementIdHashedString id);

    void setGpuEnabled(bool enabled) { gpuEnabled_ = enabled; }
    void setThumbnailSize(int32_t size) { thumbnailSize_ = size; }
    void setOutputPath(const std::string& path) { outputPath_ = path; }
    // The GPU context of the window whose OpenGL context the GPU
    // implementations use; not owned.
    void setGpuWindow(vandor::GpuContext* window) { gpuWindow_ = window; }
    // The folder that `datafile` paths of descriptions are read from, and
    // never left; without one no data file is read.
    void setDataFolder(const std::string& folder);

    PluginManager& getPluginManager() { return pluginManager_; }
    NodeFactory& getNodeFactory() { return nodeFactory_; }
    NodeParameterStore& getParameterStore() { return parameterStore_; }
    ImageLuMaLuFactory& getLumaluFactory() { return lumaluFactory_; }
    ThreadPool& getThreadPool() { return threadPool_; }
    MeState& getMeState() { return meState_; }
    size_t processorCount() const { return processors_.size(); }
    ProcessorIpGraph* getProcessor(size_t index) { return processors_.at(index).get(); }

private:
    MeState meState_;
    PluginManager pluginManager_;
    NodeFactory nodeFactory_;
    DataSourcePluginManager dataSourcePlugins_;
    DataSourceFactory dataSourceFactory_;
    ImageLuMaLuFactory lumaluFactory_;
    NodeParameterStore parameterStore_;
    std::unique_ptr<NodeStorageDispatcher> storageDispatcher_;
    DataSourceParameterTable dataSourceParameters_;
    PerformanceMonitor performanceMonitor_;
    ThreadPool threadPool_;
    std::vector<std::unique_ptr<ProcessorIpGraph>> processors_;
    NodeComHub comHub_;
    std::unique_ptr<InputManager> inputManager_;
    // Comes with the file-saving side; none until then.
    FileOutputManager* outputManager_ = nullptr;
    ScriptManager scriptManager_;
    std::string outputPath_;
    int32_t thumbnailSize_ = 0;
    vandor::GpuContext* gpuWindow_ = nullptr;
    bool gpuEnabled_ = true;
    std::unique_ptr<Oxel::Memory::MemAllocator> imageAllocator_;
    std::string dataFolder_;
    std::mutex mutex_;
};
