/*
 * Implements the GPU colour decision list frame and the printer-lights and tone-map GPU nodes. For
 * the decision lists, prepare first runs any pending source switch. When the grade is dirty, it
 * then rebuilds the tables, their three textures and the program. unitTextures and
 * getFragmentShaderSource expose the tables in the same order as the program's samplers. Printer
 * lights passes its offsets as uniforms, and the tone-map node uploads one table channel into a
 * single texture and publishes the table after each upload.
 */
#include "nodes/look/LookGpuNodes.h"

#include "nodes/color/ColorAdjustmentGpuNodes.h"
#include "nodes/look/ColorDecisionListSourceMode.h"
#include "nodes/look/LookArithmetic.h"

// ---- colour decision lists ----

std::string ColorDecisionListGpuFrame::getFragmentShaderSource() const {
    if (!tables_[0] || !tables_[1] || !tables_[2]) {
        // Before the first table build: the samplers of tables not made yet.
        const vandor1DLUT none(context);
        return tableLookupProgram({&none, &none, &none}, false);
    }
    return tableLookupProgram({tables_[0].get(), tables_[1].get(), tables_[2].get()}, false);
}

void ColorDecisionListGpuFrame::setHeaderValues(const MetaDatum& datum) {
    takeHeaderGrade(*this, *grade_, datum);
}

void ColorDecisionListGpuFrame::sendSettings() {
    announceGrade(*this, *grade_);
}

ErrorValue ColorDecisionListGpuFrame::initShader() {
    // Only the Vyd node is built with announcesAtInit true; for the other node, init announces
    // nothing.
    if (!announcesAtInit_) {
        return ErrorValue();
    }
    // sendSettings throws on failure. It runs inside vandor::runSteps, whose ErrorValue becomes
    // the init result.
    return vandor::runSteps([this]() -> ErrorValue {
        sendSettings();
        return ErrorValue();
    });
}

void ColorDecisionListGpuFrame::prepare(const vandor::Texture&) {
    // The switch runs first, so a header grade taken this frame is already in the tables built
    // below.
    runSourceModeStep(*this, *grade_, inPort.getMetaData());
    if (!grade_->lutDirty) {
        return;
    }
    // Left dirty by a failure: tables, textures and program are made again next frame.
    grade_->generateLut();
    ++tableBuilds;
    std::vector<std::string> samplers{"u_sImage"};
    for (size_t c = 0; c < 3; ++c) {
        // Each table is dropped before its replacement is made. If a creation or upload throws,
        // that slot stays empty and unitTextures refuses the frame.
        tables_[c].reset();
        std::unique_ptr<vandor1DLUT> made = std::make_unique<vandor1DLUT>(context);
        vandor::throwIfError(made->createLut());
        vandor::throwIfError(made->upload(grade_->lut.channel(static_cast<uint32_t>(c))));
        // Sampler names follow "u_sImage" in channel order, matching the order of the textures
        // that unitTextures returns.
        samplers.push_back(made->getUniformName());
        tables_[c] = std::move(made);
    }
    vandor::throwIfError(buildProgram(samplers));
    grade_->lutDirty = false;
}

std::vector<vandor::Texture*> ColorDecisionListGpuFrame::unitTextures() {
    if (!tables_[0] || !tables_[1] || !tables_[2]) {
        throw ErrorValue("internal error : lut(s) are NULL");
    }
    // The order is red, green, blue, the same as the samplers passed to buildProgram.
    return {tables_[0].get(), tables_[1].get(), tables_[2].get()};
}

ColorDecisionListGpuNode::ColorDecisionListGpuNode(const ElementIdHashedString& id,
                                                   vandor::GpuContext* context)
    : ColorDecisionListGpuFrame(id, context, false), ColorDecisionListNodeBase(parameters, id) {
    // The grade base is constructed after the frame base, so it is attached in the body. false
    // keeps this node from announcing at init.
    attachGrade(*this);
}

ColorDecisionListGpuNodeVyd::ColorDecisionListGpuNodeVyd(const ElementIdHashedString& id,
                                                         vandor::GpuContext* context)
    : ColorDecisionListGpuFrame(id, context, true), ColorDecisionListNodeBaseVyd(parameters, id) {
    // true makes this node announce its grade from initShader.
    attachGrade(*this);
}

// ---- printer lights ----

PrinterLightsGpuNode::PrinterLightsGpuNode(const ElementIdHashedString& id,
                                           vandor::GpuContext* context)
    : ColorGpuNode(id, context), PrinterLightsNodeBase(parameters, id) {}

std::string PrinterLightsGpuNode::getFragmentShaderSource() const {
    return channelOffsetProgram();
}

ErrorValue PrinterLightsGpuNode::initShader() {
    // The base program is built first; the points are published only if that succeeded.
    const ErrorValue built = ColorGpuNode::initShader();
    if (built.isError()) {
        return built;
    }
    return vandor::runSteps([this]() -> ErrorValue {
        publishSaved(
            *this, NamedValue("setPrinterPointsTriplet",
                              formatTriplet(printerPoints[0], printerPoints[1], printerPoints[2])));
        return ErrorValue();
    });
}

void PrinterLightsGpuNode::prepare(const vandor::Texture& in) {
    // A false result from updateOffsetsIfChanged fails the frame with a thrown ErrorValue.
    if (!updateOffsetsIfChanged()) {
        throw ErrorValue("Illegeal scaling set!");
    }
    debug("PrinterLightsGpuNode processing %dx%d, offsets: r %d, g %d, b %d", in.getHeight(),
          in.getWidth(), offsets[0], offsets[1], offsets[2]);
}

void PrinterLightsGpuNode::setUniforms() {
    // Offsets are divided by 65535 for the shader, so an offset of 32768 becomes about 0.5.
    setFloat("redOffset", offsets[0] / 65535.0);
    setFloat("greenOffset", offsets[1] / 65535.0);
    setFloat("blueOffset", offsets[2] / 65535.0);
}

// ---- look tone-map table ----

TorvaLookToneMapLutGpuNode::TorvaLookToneMapLutGpuNode(const ElementIdHashedString& id,
                                                       vandor::GpuContext* context)
    : ColorGpuNode(id, context), TorvaLookToneMapLutNodeBase(parameters, id), lutTexture(context) {}

std::string TorvaLookToneMapLutGpuNode::getFragmentShaderSource() const {
    return tableLookupProgram({&lutTexture, &lutTexture, &lutTexture}, false);
}

ErrorValue TorvaLookToneMapLutGpuNode::initShader() {
    // The program names the sampler of the texture not made yet; it keeps that name.
    tableSamplerName_ = lutTexture.getUniformName();
    const ErrorValue built = buildProgram({"u_sImage", tableSamplerName_});
    if (built.isError()) {
        return built;
    }
    // The program is built before the texture exists; a failed build returns before createLut
    // runs.
    return lutTexture.createLut();
}

void TorvaLookToneMapLutGpuNode::prepare(const vandor::Texture&) {
    if (!lutDirty) {
        return;
    }
    // A failed build keeps lutDirty: every frame tries again.
    generateLut();
    vandor::throwIfError(lutTexture.upload(getLut().channel(0)));
    ++tableUploads;
    // lutDirty is cleared before publishing, so a failed publish throws without making the next
    // frame upload again.
    lutDirty = false;
    publishSaved(*this, NamedValue("lutForDisplay", Lut(getLut())));
}
