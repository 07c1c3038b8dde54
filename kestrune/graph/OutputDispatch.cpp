#include "graph/OutputDispatch.h"

#include <exception>
#include <optional>

#include "core/Stopwatch.h"
#include "framework/Node.h"
#include "framework/NodePortImg.h"
#include "framework/NodePortTexture.h"
#include "graph/MetaGraphOutput.h"
#include "graph/MetaNode.h"
#include "graph/RenderOutput.h"
#include "graph/Thumbnail.h"

namespace {

void keepFirstFailure(ErrorValue& status, const ErrorValue& step) {
    if (step.isError() && !status.isError()) {
        status = step;
    }
}

PreflightResult preflightOf(const NodePortOutImg::Image& image) {
    PreflightResult result;
    if (image.colors() > 0) {
        result.width = image.cols();
        result.height = image.rows();
        result.colours = image.colors();
    }
    return result;
}

double milliseconds(const Stopwatch& timer) {
    return timer.elapsed() * 1000.0;
}

ErrorValue emitSet(const ErrorObject& log, RenderOutputSignal& signal, RenderOutputSet& set) {
    const Stopwatch timer;
    ErrorValue result;
    try {
        result = signal.emitRenderOutputSet(set);
    } catch (const ErrorValue& failure) {
        result = failure;
    } catch (const std::exception& failure) {
        result = ErrorValue("%s", failure.what());
    }
    log.debug("dispatchOutput: BENCH sending signal %.2f ms", milliseconds(timer));
    if (result.isError()) {
        result = result.addMessage("Error sending render output");
    }
    return result;
}

// The CPU part of one image target that both processors share.
void dispatchImage(const ErrorObject& log, const std::string& name, NodePortOutImg& port,
                   const OutputRequest& request, const ErrorValue& processResult,
                   const OutputReceivers& receivers, OutImages* collected, bool& handOver,
                   bool checkColors, ErrorValue& status) {
    if (request.preflight) {
        log.debug("dispatchOutput: Adding preflight result for target %s", name.c_str());
        if (receivers.preflightResults != nullptr) {
            (*receivers.preflightResults)[name] = preflightOf(port.image);
        }
        return;
    }
    if (receivers.collector &&
        (!checkColors || (port.image.colors() > 0 && port.image.cols() > 0))) {
        handOver = !processResult.isError();
        collected->setImg(name, port.image, port.metaData);
    }
    if (request.thumbnailSize > 0) {
        keepFirstFailure(status,
                         Brovik::writeFrameThumbnail(port.image, request.thumbnailSize,
                                                     request.outputPath, request.frameNumber));
    }
}

void handOverImages(OutImages* collected, const OutputRequest& request, bool handOver,
                    const OutputReceivers& receivers) {
    if (!request.preflight && receivers.collector && handOver) {
        receivers.collector->collect(*collected, request, receivers.scriptRunner, std::string(), 0);
    }
}

// "<instance name>.<port name>", the name under which a target's results go
// out; only built when something takes them, since a frame without receivers
// must not allocate.
std::string targetName(const Node& node, const std::string& portName) {
    return node.getId().getInstanceName() + "." + portName;
}

bool targetsNamed(const OutputRequest& request, const OutputReceivers& receivers) {
    return request.preflight || receivers.collector != nullptr;
}

// The GPU part of one texture target of a meta graph; a failed read-back is thrown.
void dispatchTexture(const std::string& name, NodePortOutTexture& port,
                     const OutputRequest& request, const ErrorValue& processResult,
                     const OutputReceivers& receivers, const GpuOutputLayout& gpu,
                     OutImages* collected, bool& handOver) {
    if (request.preflight) {
        if (receivers.preflightResults != nullptr) {
            const vandor::Texture& texture = port.texture;
            (*receivers.preflightResults)[name] = {texture.getWidth(), texture.getHeight(),
                                                   texture.getPlanes()};
        }
        return;
    }
    if (receivers.collector == nullptr) {
        return;
    }
    static const Oxel::Memory::StandardMemAllocator standard;
    Brovik::img<unsigned short> image;
    const ErrorValue read = downloadTargetTexture(
        port, gpu.alignment, gpu.allocator != nullptr ? *gpu.allocator : standard, image);
    if (read.isError()) {
        throw read;
    }
    collected->setImg(name, image, port.metaData);
    handOver = !processResult.isError();
}

}  // namespace

ErrorValue dispatchGraphOutput(const ErrorObject& log, const std::vector<OutputTarget>& targets,
                               const OutputRequest& request, const ErrorValue& processResult,
                               const FrameTimingRecord& timings, const OutputReceivers& receivers) {
    // The set and the collection exist only for their receivers.
    std::optional<RenderOutputSet> set;
    if (receivers.renderOutputSignal != nullptr) {
        set.emplace(request.frameNumber, processResult, timings);
    }
    std::optional<OutImages> collected;
    if (receivers.collector != nullptr) {
        collected.emplace();
    }
    OutImages* collection = collected ? &*collected : nullptr;
    ErrorValue status;
    bool handOver = false;
    try {
        for (const OutputTarget& target : targets) {
            NodePortOut* port = target.node->getOutPort(target.portName);
            if (set) {
                set->outputs.push_back(port != nullptr ? createRenderOutput(*port) : nullptr);
            }
            auto* image = dynamic_cast<NodePortOutImg*>(port);
            if (image == nullptr) {
                continue;
            }
            const std::string name = targetsNamed(request, receivers)
                                         ? targetName(*target.node, target.portName)
                                         : std::string();
            dispatchImage(log, name, *image, request, processResult, receivers, collection,
                          handOver, true, status);
        }
        if (set) {
            const ErrorValue sent = emitSet(log, *receivers.renderOutputSignal, *set);
            if (sent.isError()) {
                return sent;
            }
        }
        handOverImages(collection, request, handOver, receivers);
    } catch (const ErrorValue& failure) {
        return failure;
    }
    return status;
}

ErrorValue dispatchMetaGraphOutput(const ErrorObject& log, const std::vector<OutputTarget>& targets,
                                   const OutputRequest& request, const ErrorValue& processResult,
                                   const FrameTimingRecord& timings,
                                   const OutputReceivers& receivers, const GpuOutputLayout& gpu) {
    finishGpuFrame(gpu.context);
    std::optional<RenderOutputSet> set;
    if (receivers.renderOutputSignal != nullptr) {
        set.emplace(request.frameNumber, processResult, timings);
    }
    std::optional<OutImages> collected;
    if (receivers.collector != nullptr) {
        collected.emplace();
    }
    OutImages* collection = collected ? &*collected : nullptr;
    ErrorValue status;
    bool handOver = false;
    try {
        for (const OutputTarget& target : targets) {
            auto* meta = dynamic_cast<MetaNode*>(target.node);
            if (meta == nullptr) {
                return ErrorValue(request.frameNumber,
                                  "internal error: Expected a MetaNode for generating output from");
            }
            NodePortOut* port = meta->getOutPort(target.portName);
            if (set) {
                const Stopwatch timer;
                set->outputs.push_back(port != nullptr ? createRenderOutput(*port) : nullptr);
                log.debug("dispatchOutput: BENCH factory creating output %.2f ms",
                          milliseconds(timer));
            }
            const std::string name = targetsNamed(request, receivers)
                                         ? targetName(*meta, target.portName)
                                         : std::string();
            if (meta->getRenderMode() == MetaNode::RenderGpu) {
                if (auto* texture = dynamic_cast<NodePortOutTexture*>(port)) {
                    dispatchTexture(name, *texture, request, processResult, receivers, gpu,
                                    collection, handOver);
                }
                continue;
            }
            auto* image = dynamic_cast<NodePortOutImg*>(port);
            if (image == nullptr) {
                continue;
            }
            dispatchImage(log, name, *image, request, processResult, receivers, collection,
                          handOver, false, status);
        }
        if (set) {
            const ErrorValue sent = emitSet(log, *receivers.renderOutputSignal, *set);
            if (sent.isError()) {
                return sent;
            }
        }
        handOverImages(collection, request, handOver, receivers);
    } catch (const ErrorValue& failure) {
        return failure;
    }
    return status;
}
