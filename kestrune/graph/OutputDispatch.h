#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SarthIP/img.h"
#include "core/ErrorObject.h"
#include "core/ErrorValue.h"
#include "core/MemAllocator.h"
#include "graph/FrameTimingRecord.h"
#include "graph/OutImages.h"

class Node;
class JobScriptRunner;
class RenderOutputSignal;

namespace vandor {
class GpuContext;
}  // namespace vandor

// What a frame request asks of the output dispatch.
struct OutputRequest {
    int32_t frameNumber = 0;
    // Only the sizes of the results are wanted.
    bool preflight = false;
    // Edge length of thumbnails; 0 makes none.
    int32_t thumbnailSize = 0;
    // The caller's folder for thumbnails.
    std::string outputPath;
};

struct OutputTarget {
    Node* node = nullptr;
    std::string portName;
};

// The size of a result a preflight request asked for: columns, rows and
// colours of an image, or width, height and planes of a texture.
struct PreflightResult {
    int32_t width = 0;
    int32_t height = 0;
    int32_t colours = 0;
};

// Receives the images of every frame that succeeded and was not a preflight.
class OutputImageCollector {
public:
    virtual ~OutputImageCollector() = default;
    virtual void collect(OutImages& images, const OutputRequest& request,
                         JobScriptRunner* scriptRunner, const std::string& text, int32_t value) = 0;
};

// Whoever wants a graph processor's results; each may be absent.
struct OutputReceivers {
    RenderOutputSignal* renderOutputSignal = nullptr;
    OutputImageCollector* collector = nullptr;
    JobScriptRunner* scriptRunner = nullptr;
    // Filled for preflight requests, by target name ("node.port").
    std::map<std::string, PreflightResult>* preflightResults = nullptr;
};

// After every frame, also a failed one: render outputs to the signal, image
// targets to the collector (only when the frame succeeded), thumbnails to the
// request's folder, or for a preflight only the sizes. Answers the first
// failure of the thumbnail steps; a later success does not hide it.
ErrorValue dispatchGraphOutput(const ErrorObject& log, const std::vector<OutputTarget>& targets,
                               const OutputRequest& request, const ErrorValue& processResult,
                               const FrameTimingRecord& timings, const OutputReceivers& receivers);

// What the GPU targets of a meta graph need: the context whose queued passes
// are awaited first (none without a GPU), and the layout of the images their
// textures are read back into.
struct GpuOutputLayout {
    vandor::GpuContext* context = nullptr;
    Brovik::ImgAlignment alignment;
    // The standard allocator when null.
    const Oxel::Memory::MemAllocator* allocator = nullptr;
};

// The same for the targets of a meta graph, which must be MetaNodes. A target
// in GPU mode gives its texture's sizes to a preflight, and its texture read
// back as an image of at most three colours to the collector; it makes no
// thumbnail. A failed read-back ends the dispatch with its failure.
ErrorValue dispatchMetaGraphOutput(const ErrorObject& log, const std::vector<OutputTarget>& targets,
                                   const OutputRequest& request, const ErrorValue& processResult,
                                   const FrameTimingRecord& timings,
                                   const OutputReceivers& receivers,
                                   const GpuOutputLayout& gpu = GpuOutputLayout());
