/*
 * Hands one frame's results from a graph or meta graph processor to whoever receives them. The two
 * public functions differ only in how each target is handled, and both pass that handling to
 * dispatchFrame. dispatchFrame builds the render-output set and the image collection only when
 * their receivers exist, lets each target fill them, emits the set, and then hands the images on.
 * Image targets go through dispatchImage, which also writes thumbnails, and GPU texture targets of
 * a meta graph go through dispatchTexture. A preflight request fills in only the sizes.
 */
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

// Only the first failing step is recorded. For example, if the thumbnail of target 1 fails and
// target 2 then fails as well, status keeps target 1's error.
void keepFirstFailure(ErrorValue& status, const ErrorValue& step) {
    if (step.isError() && !status.isError()) {
        status = step;
    }
}

// An image with no colours yields all-zero sizes, so a preflight still gets an entry for the
// target.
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

// Thrown ErrorValues and standard exceptions are both turned into a returned error, so a failing
// receiver gives the frame an error result instead of an exception. The timing is logged whether
// or not the emit fails.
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
    // A preflight records only the size, and it does so even when no preflight map is set. It
    // collects nothing and writes no thumbnail.
    if (request.preflight) {
        log.debug("dispatchOutput: Adding preflight result for target %s", name.c_str());
        if (receivers.preflightResults != nullptr) {
            (*receivers.preflightResults)[name] = preflightOf(port.image);
        }
        return;
    }
    // With checkColors, an image that has no colours or no columns is left out of the collection.
    // The meta graph path passes false and collects every image.
    if (receivers.collector &&
        (!checkColors || (port.image.colors() > 0 && port.image.cols() > 0))) {
        // Each collected target sets the same value, so handOver ends up true only when processing
        // succeeded and at least one image was collected.
        handOver = !processResult.isError();
        collected->setImg(name, port.image, port.metaData);
    }
    // Thumbnail failures do not stop the loop. They are kept in status and come back only if the
    // frame otherwise succeeds.
    if (request.thumbnailSize > 0) {
        keepFirstFailure(status,
                         Brovik::writeFrameThumbnail(port.image, request.thumbnailSize,
                                                     request.outputPath, request.frameNumber));
    }
}

void handOverImages(OutImages* collected, const OutputRequest& request, bool handOver,
                    const OutputReceivers& receivers) {
    // Nothing is handed over for a preflight, when there is no collector, or when no image was
    // collected from a successful frame. The empty text and zero are fixed arguments to collect.
    if (!request.preflight && receivers.collector && handOver) {
        receivers.collector->collect(*collected, request, receivers.scriptRunner, std::string(), 0);
    }
}

// "<instance name>.<port name>", the name under which a target's results go
// out; only built when something takes them, since a frame without receivers
// must not allocate.
std::string targetName(const Node& node, const std::string& portName) {
    // For example, instance "blur" and port "out" give "blur.out".
    return node.getId().getInstanceName() + "." + portName;
}

// A name is needed only by the preflight map and by the collection, so the string is built only
// when one of them will use it.
bool targetsNamed(const OutputRequest& request, const OutputReceivers& receivers) {
    return request.preflight || receivers.collector != nullptr;
}

// The GPU part of one texture target of a meta graph; a failed read-back is thrown.
void dispatchTexture(const std::string& name, NodePortOutTexture& port,
                     const OutputRequest& request, const ErrorValue& processResult,
                     const OutputReceivers& receivers, const GpuOutputLayout& gpu,
                     OutImages* collected, bool& handOver) {
    // A texture's preflight entry holds its width, height and plane count in the width, height and
    // colours fields.
    if (request.preflight) {
        if (receivers.preflightResults != nullptr) {
            const vandor::Texture& texture = port.texture;
            (*receivers.preflightResults)[name] = {texture.getWidth(), texture.getHeight(),
                                                   texture.getPlanes()};
        }
        return;
    }
    // Without a collector, reading the texture back would have no consumer, so the GPU download is
    // skipped.
    if (receivers.collector == nullptr) {
        return;
    }
    // The static is built once and used whenever the layout names no allocator.
    static const Oxel::Memory::StandardMemAllocator standard;
    Brovik::img<unsigned short> image;
    const ErrorValue read = downloadTargetTexture(
        port, gpu.alignment, gpu.allocator != nullptr ? *gpu.allocator : standard, image);
    // The throw is caught in dispatchFrame, which ends the frame with this error. Any targets not
    // yet handled get nothing.
    if (read.isError()) {
        throw read;
    }
    collected->setImg(name, image, port.metaData);
    handOver = !processResult.isError();
}

// What one frame's targets go through: the render-output set and the
// collection, which exist only for their receivers, are filled target by
// target by `each` (an ErrorValue it returns ends the frame with it) and then
// handed on.
struct FrameOutputs {
    // Each optional is engaged only when its receiver exists. collection() then returns null when
    // there is no collector, and the image helpers only dereference it when a collector is set.
    std::optional<RenderOutputSet> set;
    std::optional<OutImages> collected;
    ErrorValue status;
    bool handOver = false;

    OutImages* collection() { return collected ? &*collected : nullptr; }
};

template <class EachTarget>
ErrorValue dispatchFrame(const ErrorObject& log, const std::vector<OutputTarget>& targets,
                         const OutputRequest& request, const ErrorValue& processResult,
                         const FrameTimingRecord& timings, const OutputReceivers& receivers,
                         EachTarget each) {
    // The set is built with the frame number, the process result and the timings, so receivers get
    // an output set even for a failed frame.
    FrameOutputs frame;
    if (receivers.renderOutputSignal != nullptr) {
        frame.set.emplace(request.frameNumber, processResult, timings);
    }
    if (receivers.collector != nullptr) {
        frame.collected.emplace();
    }
    try {
        for (const OutputTarget& target : targets) {
            // An error returned by `each` or thrown from it ends the frame at once. The set is not
            // emitted, nothing is handed over, and any thumbnail failure already kept in status is
            // dropped.
            const ErrorValue refused = each(target, frame);
            if (refused.isError()) {
                return refused;
            }
        }
        // The set is emitted only after every target has added its output, so its outputs line up
        // with the targets in order.
        if (frame.set) {
            const ErrorValue sent = emitSet(log, *receivers.renderOutputSignal, *frame.set);
            if (sent.isError()) {
                return sent;
            }
        }
        handOverImages(frame.collection(), request, frame.handOver, receivers);
    } catch (const ErrorValue& failure) {
        return failure;
    }
    // If the frame gets this far, only a kept thumbnail failure can make the result an error.
    return frame.status;
}

}  // namespace

ErrorValue dispatchGraphOutput(const ErrorObject& log, const std::vector<OutputTarget>& targets,
                               const OutputRequest& request, const ErrorValue& processResult,
                               const FrameTimingRecord& timings, const OutputReceivers& receivers) {
    return dispatchFrame(
        log, targets, request, processResult, timings, receivers,
        [&](const OutputTarget& target, FrameOutputs& frame) {
            // A target whose node has no such port still adds a null entry to the set, which keeps
            // one entry per target.
            NodePortOut* port = target.node->getOutPort(target.portName);
            if (frame.set) {
                frame.set->outputs.push_back(port != nullptr ? createRenderOutput(*port) : nullptr);
            }
            // Ports that are not image ports only feed the render-output set.
            auto* image = dynamic_cast<NodePortOutImg*>(port);
            if (image == nullptr) {
                return ErrorValue();
            }
            const std::string name = targetsNamed(request, receivers)
                                         ? targetName(*target.node, target.portName)
                                         : std::string();
            dispatchImage(log, name, *image, request, processResult, receivers, frame.collection(),
                          frame.handOver, true, frame.status);
            return ErrorValue();
        });
}

// The meta graph version treats a non-MetaNode target as an internal error. Targets in GPU mode
// are read back from textures and make no thumbnails.
ErrorValue dispatchMetaGraphOutput(const ErrorObject& log, const std::vector<OutputTarget>& targets,
                                   const OutputRequest& request, const ErrorValue& processResult,
                                   const FrameTimingRecord& timings,
                                   const OutputReceivers& receivers, const GpuOutputLayout& gpu) {
    // The GPU work queued for this frame is finished before any texture of it is read back or
    // measured.
    finishGpuFrame(gpu.context);
    return dispatchFrame(
        log, targets, request, processResult, timings, receivers,
        [&](const OutputTarget& target, FrameOutputs& frame) {
            // Returning this error ends the frame without emitting the set, because dispatchFrame
            // stops at the first error that `each` returns.
            auto* meta = dynamic_cast<MetaNode*>(target.node);
            if (meta == nullptr) {
                return ErrorValue(request.frameNumber,
                                  "internal error: Expected a MetaNode for generating output from");
            }
            NodePortOut* port = meta->getOutPort(target.portName);
            if (frame.set) {
                const Stopwatch timer;
                frame.set->outputs.push_back(port != nullptr ? createRenderOutput(*port) : nullptr);
                log.debug("dispatchOutput: BENCH factory creating output %.2f ms",
                          milliseconds(timer));
            }
            const std::string name = targetsNamed(request, receivers)
                                         ? targetName(*meta, target.portName)
                                         : std::string();
            // A GPU-mode target whose port is not a texture port contributes only its
            // render-output entry.
            if (meta->getRenderMode() == MetaNode::RenderGpu) {
                if (auto* texture = dynamic_cast<NodePortOutTexture*>(port)) {
                    dispatchTexture(name, *texture, request, processResult, receivers, gpu,
                                    frame.collection(), frame.handOver);
                }
                return ErrorValue();
            }
            // CPU-mode targets share the image path with the plain graph, but checkColors is
            // false, so images without colours are still collected.
            auto* image = dynamic_cast<NodePortOutImg*>(port);
            if (image == nullptr) {
                return ErrorValue();
            }
            dispatchImage(log, name, *image, request, processResult, receivers, frame.collection(),
                          frame.handOver, false, frame.status);
            return ErrorValue();
        });
}
