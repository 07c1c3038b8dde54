/*
 * Runs the GPU curve lookup. init builds the lookup program and creates the table texture once.
 * compute renders the input through that program into an output shaped like the input, with the
 * table bound on texture unit 1. The node types keep the table upkeep in updateTable, where
 * uploadTable widens a short table to the texture's 65536 entries before the upload. shaderBuilds
 * and tableUploads count each build and each upload.
 */
#include "nodes/curves/CurveGpuNodes.h"

#include "framework/GpuResource.h"

CurveLutGpuNode::CurveLutGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : NodeGpuProcMonadic(id, context, DataAccessRead, true), shader(context), lutTexture(context) {}

std::string CurveLutGpuNode::getFragmentShaderSource() const {
    // One texture serves all three colour components.
    return tableLookupProgram({&lutTexture, &lutTexture, &lutTexture}, clampsLookup());
}

ErrorValue CurveLutGpuNode::initShader() {
    ++shaderBuilds;
    // The sampler name is stored before the build. Both uniforms are then set with the program
    // bound: the image on unit 0, the table on unit 1.
    tableSamplerName_ = lutTexture.getUniformName();
    ErrorValue built = shader.apply("", getVertexShaderSource(), getFragmentShaderSource());
    if (built.isError()) {
        return built.addMessage("Internal shader error.");
    }
    try {
        vandor::scoped_bind bound(shader);
        shader.setUniform("u_sImage", 0);
        shader.setUniform(tableSamplerName_, 1);
    } catch (const ErrorValue& failure) {
        return failure;
    }
    return ErrorValue();
}

void CurveLutGpuNode::init() {
    NodeGpuProcMonadic::init();
    initFailure_ = initShader();
    // The texture is created only after the program built, and either failure is kept in
    // initFailure_.
    if (!initFailure_.isError()) {
        initFailure_ = lutTexture.createLut();
    }
}

void CurveLutGpuNode::uploadTable() {
    const uint32_t depth = tableDepth();
    const unsigned short* entries = table();
    // With depth 4096, slot i of the texture reads table entry i*4096/65536: slot 16 reads entry 1
    // and slot 65535 reads entry 4095, so each short entry fills 16 slots. The product is taken in
    // 64 bits.
    if (depth < vandor1DLUT::kEntries) {
        // The texture always holds 65536 entries: never read past a short table.
        if (depth == 0) {
            throw ErrorValue("the table has no entries");
        }
        widened_.resize(vandor1DLUT::kEntries);
        for (uint32_t i = 0; i < widened_.size(); ++i) {
            widened_[i] = entries[static_cast<uint64_t>(i) * depth / vandor1DLUT::kEntries];
        }
        entries = widened_.data();
    }
    vandor::throwIfError(lutTexture.upload(entries));
    ++tableUploads;
}

void CurveLutGpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        // A failure kept by init is rethrown on every frame.
        if (initFailure_.isError()) {
            throw initFailure_;
        }
        vandor::Texture& in = inPort.getData();
        vandor::Texture& out = produceLikeInput();
        updateTable();
        // The program samples the table under the name it was built with.
        vandor::scoped_bind targetBound(out.getFrameBuffer());
        vandor::scoped_bind programBound(shader);
        // The table goes on unit 1, the unit its sampler uniform was given in initShader.
        vandor::scoped_bind tableBound(lutTexture, 1);
        const ErrorValue rendered = in.render(0, 0);
        if (rendered.isError()) {
            throw rendered;
        }
    } catch (const ErrorValue& failure) {
        error("Process failed: %s", failure.getMsg().c_str());
        ErrorValue wrapped = failure;
        throw wrapped.addMessage("Processing failed in node %s.", getId().toString().c_str());
    }
}

// ---- the node types ----

Node::MsgResult ToneMapCurveV3GpuNode::receiveMsg(const NamedValue& message) {
    MsgResult result = CurveLutGpuNode::receiveMsg(message);
    regenerateAfterMessage(result);
    return result;
}

// Unlike regenerateIfDirty, the upload here waits for lutUploadDirty. A failed generation
// publishes an invalid display table and keeps lutDirty set.
void ToneMapCurveV3GpuNode::updateTable() {
    if (lutDirty) {
        const ErrorValue generated = tryGenerateLut();
        if (generated.isError()) {
            publishDisplayLut(false);
            throw generated;
        }
        lutDirty = false;
    }
    if (lutUploadDirty) {
        uploadTable();
        lutUploadDirty = false;
    }
    if (displayLutDirty) {
        publishDisplayLut(true);
        displayLutDirty = false;
    }
}

Node::MsgResult QLutGpuNode::receiveMsg(const NamedValue& message) {
    MsgResult result = CurveLutGpuNode::receiveMsg(message);
    // Every message that leaves the outputs dirty schedules an upload. Because the flag starts
    // true, the first frame uploads as well.
    if (result.outputsDirty) {
        lutUploadPending = true;
    }
    return result;
}

void QLutGpuNode::updateTable() {
    if (lutDirty) {
        if (generateLut()) {
            dumpTable();
        }
        lutDirty = false;
    }
    if (lutUploadPending) {
        uploadTable();
        lutUploadPending = false;
    }
}
