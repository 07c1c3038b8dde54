/*
 * Carries out the steps around a grade source switch that the colour decision list nodes share:
 * taking a header's grade, announcing the grade through the node's channel, running a pending
 * switch and publishing one saved value. runSourceModeStep is called once per frame and relies on
 * takeHeaderGrade and announceGrade. Its switch state and grade values live in the
 * ColorDecisionListGrade passed in.
 */
#include "nodes/look/ColorDecisionListSourceMode.h"

#include "core/MetaDataMap.h"
#include "framework/Node.h"

void takeHeaderGrade(const Node& node, ColorDecisionListGrade& grade, const MetaDatum& datum) {
    try {
        ColorDecisionListGrade::Rgb slopes{};
        ColorDecisionListGrade::Rgb offsets{};
        ColorDecisionListGrade::Rgb powers{};
        // The header is read into locals first, so a refused or throwing read leaves the grade as
        // it was.
        if (!ColorDecisionListGrade::readHeaderGrade(datum, slopes, offsets, powers)) {
            return;
        }
        // The node's own values are saved before they are overwritten, so a later switch back to
        // "Node" can restore them.
        grade.saveNodeValues();
        grade.slope = slopes;
        grade.offset = offsets;
        grade.power = powers;
        grade.lutDirty = true;
    } catch (const ErrorValue& caught) {
        node.error("setHEaderValues failed: %s", caught.getMsg().c_str());
        ErrorValue failure = caught;
        throw failure.addMessage("Processing failed in node %s", node.getId().toString().c_str());
    }
}

void announceGrade(Node& node, const ColorDecisionListGrade& grade) {
    try {
        static_cast<void>(node.openChannel());
        for (const NamedValue& value : grade.gradeMessages()) {
            const ErrorValue put = node.putToChannel(value, true);
            if (put.isError()) {
                // The channel is closed before the rethrow, so a failed put does not leave it
                // open.
                static_cast<void>(node.closeChannel());
                throw put;
            }
        }
        static_cast<void>(node.closeChannel());
    } catch (const ErrorValue& caught) {
        node.error("sendSettings failed: %s", caught.getMsg().c_str());
        ErrorValue failure = caught;
        throw failure.addMessage("Processing failed in node %s", node.getId().toString().c_str());
    }
}

void runSourceModeStep(Node& node, ColorDecisionListGrade& grade, MetaDataMap& metadata) {
    if (!grade.sourceModeChanged) {
        return;
    }
    if (grade.sourceMode == ColorDecisionListGrade::SourceHeader) {
        if (metadata.count(ColorDecisionListGrade::kHeaderKey) < 1) {
            // The switch waits for the first frame that carries a header.
            return;
        }
        // A refused datum ends the switch too: the frame fails once, the grade stays.
        grade.sourceModeChanged = false;
        takeHeaderGrade(node, grade, metadata.find(ColorDecisionListGrade::kHeaderKey));
        announceGrade(node, grade);
        return;
    }
    // Any mode other than Header brings back the saved node values. The tables are rebuilt only
    // when restoreNodeValues returns true.
    grade.sourceModeChanged = false;
    if (grade.restoreNodeValues()) {
        grade.lutDirty = true;
    }
    announceGrade(node, grade);
}

void publishSaved(Node& node, const NamedValue& value) {
    ErrorValue result = node.openChannel();
    if (!result.isError()) {
        result = node.putToChannel(value, true);
    }
    // The channel is closed even after a failed open or put. The first error wins, so a close
    // error is thrown only when both open and put succeeded.
    const ErrorValue closed = node.closeChannel();
    if (!result.isError()) {
        result = closed;
    }
    if (result.isError()) {
        throw result;
    }
}
