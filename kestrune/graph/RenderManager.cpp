/*
 * Holds the factories, parameter store, thread pool, input manager and image allocator, and builds
 * a ProcessorMetaGraph in initialize. Setters take mutex_ and then each processor's lock before
 * passing a value to every processor, and the data folder is also kept so that initialize can give
 * it to a processor it builds later. The expected order is initialize, then setXmlData and
 * setRenderTargets, then startThreadPool, then singleRun, which runs one frame on the front
 * processor and refuses to run if the pool is stopped or has no threads. A process-wide count of
 * live managers decides whether teardown may free pooled blocks that are still in use.
 */
#include "graph/RenderManager.h"

#include <tinyxml.h>

#include <atomic>

#include "core/MemoryManager.h"
#include "framework/InputManager.h"
#include "graph/ProcessorMetaGraph.h"
#include "xml-text/XmlText.h"

namespace {

// Render managers alive in the process: only the last one to go may free
// pooled blocks that are still in use.
std::atomic<int> liveRenderManagers{0};

}  // namespace

RenderManager::RenderManager()
    : ErrorObject(PLAIN, "RenderManager"),
      nodeFactory_(&pluginManager_),
      dataSourceFactory_(&dataSourcePlugins_),
      parameterStore_(&nodeFactory_),
      storageDispatcher_(std::make_unique<NodeStorageDispatcher>(&parameterStore_)),
      threadPool_(&meState_),
      comHub_(storageDispatcher_.get()),
      inputManager_(std::make_unique<InputManager>(&performanceMonitor_)),
      imageAllocator_(std::make_unique<Oxel::Memory::ManagedMemAllocator>()) {
    // Set in the constructor, so it is in place before startThreadPool can run.
    threadPool_.stopOnError = true;
    // Paired with the decrement in the destructor.
    ++liveRenderManagers;
}

RenderManager::~RenderManager() {
    // The pool stops before the processors it was given are destroyed.
    threadPool_.shutDown();
    for (auto& processor : processors_) {
        processor.reset();
    }
    processors_.clear();
    // Pre-decrement: with two managers, the first to be destroyed sees 1 and passes false, and the
    // second sees 0 and passes true.
    const bool last = --liveRenderManagers == 0;
    Oxel::Memory::MemoryManager::instance().freePool(last);
    // Processors were built with a reference to *imageAllocator_, so the allocator is reset only
    // after they are gone.
    inputManager_.reset();
    imageAllocator_.reset();
    storageDispatcher_.reset();
}

ErrorValue RenderManager::initialize(int, const Oxel::Memory::MemAllocator& allocator) {
    // The clone replaces the default allocator before the processor takes a reference to it. The
    // leading int is unused.
    imageAllocator_.reset(allocator.clone());
    if (gpuEnabled_ && gpuWindow_ == nullptr) {
        return ErrorValue("GPU window has not been set.");
    }
    try {
        // The constructor may throw ErrorValue; the catch below appends an OpenGL message to it
        // and returns it.
        auto processor = std::make_unique<ProcessorMetaGraph>(
            &nodeFactory_, &dataSourceFactory_, &lumaluFactory_, &parameterStore_,
            &dataSourceParameters_, &scriptManager_, inputManager_.get(), &performanceMonitor_,
            outputManager_, &comHub_, Brovik::ImgAlignment(64, 16, 0, 8, 1), *imageAllocator_,
            gpuWindow_);
        // Needed because setDataFolder only updates processors that already exist.
        processor->setDataFolder(dataFolder_);
        processors_.push_back(std::move(processor));
    } catch (const ErrorValue& failure) {
        ErrorValue answer = failure;
        static_cast<void>(answer.addMessage("Error initializing OpenGL"));
        return answer;
    }
    return ErrorValue();
}

void RenderManager::setDataFolder(const std::string& folder) {
    std::lock_guard<std::mutex> hold(mutex_);
    dataFolder_ = folder;
    for (auto& processor : processors_) {
        std::lock_guard<std::mutex> processorHold(processor->lock);
        processor->setDataFolder(folder);
    }
}

void RenderManager::useDataAccessPolicies() {
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto& processor : processors_) {
        // Only processors that exist now are changed; one added by a later initialize keeps the
        // graph's default.
        processor->getGraph().markInPortsDirectly = false;
    }
}

void RenderManager::enableEarlyOutputRelease() {
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto& processor : processors_) {
        processor->getGraph().memoryMode = 1;
    }
}

ErrorValue RenderManager::setXmlData(const char* xml) {
    std::lock_guard<std::mutex> hold(mutex_);
    TiXmlDocument document;
    // A null string gets the same message as a document with no root.
    if (xml == nullptr) {
        return ErrorValue("Malformed XML: No root element found");
    }
    xmltext::parse(document, xml);
    if (document.Error()) {
        // TinyXML counts rows and columns from 1 already.
        return ErrorValue("Malformed XML: %s At line %d, col %d", document.ErrorDesc(),
                          document.ErrorRow(), document.ErrorCol());
    }
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr) {
        return ErrorValue("Malformed XML: No root element found");
    }
    // The root may be <ipgraph> itself or have it as a direct child; deeper nesting is not
    // searched.
    if (root->ValueStr() != "ipgraph") {
        root = root->FirstChildElement("ipgraph");
        if (root == nullptr) {
            return ErrorValue("Malformed XML: No <ipgraph> element found");
        }
    }
    if (processors_.empty()) {
        return ErrorValue("No Processors available");
    }
    std::vector<std::string> errors;
    bool ok = false;
    {
        std::lock_guard<std::mutex> processorHold(processors_.front()->lock);
        // Only the front processor's errors are collected. The others parse the same XML only if
        // it succeeds, and their results are discarded.
        ok = processors_.front()->parseXml(root, errors);
    }
    if (ok) {
        for (size_t i = 1; i < processors_.size(); ++i) {
            std::lock_guard<std::mutex> processorHold(processors_[i]->lock);
            std::vector<std::string> ignored;
            static_cast<void>(processors_[i]->parseXml(root, ignored));
        }
        return ErrorValue();
    }
    // With two problems the answer reads "Found 2 error(s)." followed by each message, and each
    // one is also logged.
    ErrorValue answer("Found %d error(s).", static_cast<int>(errors.size()));
    for (const std::string& entry : errors) {
        error("setXmlData: %s", entry.c_str());
        static_cast<void>(answer.addMessage("%s", entry.c_str()));
    }
    return answer;
}

ErrorValue RenderManager::setRenderTargets(const std::vector<std::string>& targets) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto& processor : processors_) {
        std::lock_guard<std::mutex> processorHold(processor->lock);
        const ErrorValue set = processor->setRenderTargets(targets);
        // Stops at the first failure; processors handled before it keep the new targets.
        if (set.isError()) {
            return set;
        }
    }
    return ErrorValue();
}

ErrorValue RenderManager::startThreadPool() {
    // The pool gets raw pointers while processors_ keeps ownership. This method does not take
    // mutex_.
    std::vector<Processor*> processors;
    for (auto& processor : processors_) {
        processors.push_back(processor.get());
    }
    threadPool_.start(processors);
    return ErrorValue();
}

ErrorValue RenderManager::singleRun(const std::string& inputName) {
    std::lock_guard<std::mutex> hold(mutex_);
    message("singleRun: Processing %s, %d.", inputName.c_str(), 0);
    // An error recorded by the pool's shared state is returned before any other check.
    if (meState_.hasError()) {
        return meState_.getError();
    }
    if (threadPool_.isStopped()) {
        return ErrorValue("internal error: startThreadPool() has not been called");
    }
    if (threadPool_.threadCount() == 0) {
        return ErrorValue(
            "internal error: No threads available in the thread pool (thread count is zero)");
    }
    ImageDefinition def;
    // setText returns false when the text does not fit the fixed buffer, and nothing is processed.
    if (!ImageDefinition::setText(def.inputName, inputName)) {
        return ErrorValue("Input name of %zu characters is longer than %zu characters",
                          inputName.size(), ImageDefinition::kNameSize - 1);
    }
    if (!ImageDefinition::setText(def.outputPath, outputPath_)) {
        return ErrorValue("Output path of %zu characters is longer than %zu characters",
                          outputPath_.size(), ImageDefinition::kNameSize - 1);
    }
    def.thumbnailSize = thumbnailSize_;
    if (processors_.empty()) {
        return ErrorValue("No Processors available");
    }
    ProcessorIpGraph& processor = *processors_.front();
    try {
        { std::lock_guard<std::mutex> waitFree(processor.lock); }
        return processor.process(def);
    } catch (const ErrorValue& failure) {
        return failure;
    } catch (...) {
        return ErrorValue("Unknown exception");
    }
}

Node* RenderManager::getNode(ElementIdHashedString id) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Only the front processor is searched; null when there are no processors.
    return processors_.empty() ? nullptr : processors_.front()->findNode(id);
}
