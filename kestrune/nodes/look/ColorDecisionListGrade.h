#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ZMlut.h"
#include "nodes/color/ColorParameterBase.h"
#include "nodes/look/LookCustomParameters.h"
#include "nodes/look/LookParameterTables.h"

class MetaDatum;

// What both colour decision list bases hold: the grade (slope, offset and
// power per colour), the saturation step, the global offset, the source mode
// with the node's own grade kept while the header's is in use, the CDL-file
// request and the three 65536-entry tables the grade becomes. Messages are
// declared on the node's parameter list; the derived base adds the grade's own.
class ColorDecisionListGrade : public ColorParameterBase {
public:
    using Rgb = std::array<double, 3>;
    using Lut = ZMlut<unsigned short>;
    enum SourceMode : int32_t { SourceNode = 0, SourceHeader = 1 };

    static const char* const kHeaderKey;
    static const char* const kCdlFileAction;
    static constexpr uint32_t kLutRange = 65536;

    // The base's own answer: return type 1 for a name it does not know.
    Node::MsgResult parseMessage(const NamedValue& message) { return receiveMsg(message); }
    // "cdlFileName" requests the CDL file; other names are refused.
    ErrorValue executeAction(const std::string& action);

    // Fills the three tables from the grade; never fails.
    virtual void generateLut() = 0;
    // The grade as the messages that announce it, in sending order.
    virtual std::vector<NamedValue> gradeMessages() const = 0;

    // Saturation of one pixel, channels in [0, 1], changed in place; the
    // result is clamped to [0, 1].
    void saturate(double& r, double& g, double& b) const {
        const double luma =
            saturationWeights[1] * g + saturationWeights[0] * r + saturationWeights[2] * b;
        const double s = saturation;
        r = clampUnit((1.0 - s) * luma + s * r);
        g = clampUnit((1.0 - s) * luma + s * g);
        b = clampUnit((1.0 - s) * luma + s * b);
    }

    // The node's own grade is kept under key 0 while the header's is in use.
    void saveNodeValues();
    // Brings back what saveNodeValues kept, and forgets it; false (grade
    // unchanged) when nothing was kept.
    bool restoreNodeValues();
    // The grade of a frame header datum, nine floats at bytes 256..291: false
    // for an empty datum or a null header. Throws ErrorValue for a datum of
    // another type or a value that is not finite.
    static bool readHeaderGrade(const MetaDatum& datum, Rgb& slopes, Rgb& offsets, Rgb& powers);

    Rgb slope{{1.0, 1.0, 1.0}};
    Rgb offset{{0.0, 0.0, 0.0}};
    Rgb power{{1.0, 1.0, 1.0}};
    Rgb saturationWeights{{0.2126, 0.7152, 0.0722}};
    double saturation = 1.0;
    bool applySaturation = false;
    std::array<int32_t, 3> globalOffset{{0, 0, 0}};
    std::string cdlFile;
    bool cdlFileRequested = false;
    int32_t sourceMode = SourceNode;
    bool sourceModeChanged = false;
    bool lutDirty = true;
    Lut lut;
    std::map<uint32_t, Rgb> savedSlopes;
    std::map<uint32_t, Rgb> savedOffsets;
    std::map<uint32_t, Rgb> savedPowers;

protected:
    // Declares the messages both bases share, with the defaults of `table`.
    ColorDecisionListGrade(ParameterList& list, const ElementIdHashedString& id,
                           const LookParameterTables::Table& table);

    // A double message of the grade or the saturation: refuses values that
    // are not finite; a change marks the tables dirty.
    void declareValue(const char* name, double& target);
    // A message handled by `handler`, which answers whether anything changed.
    void declare(const char* name, uint32_t type, NodeCustomParameter::Handler handler);
    // Channel c from one slope, offset and power: x = i / 65535 * s + o clamped
    // to [0, 1], y = pow(x, p) clamped to [0, 1], entry y * 65535 + 0.5 truncated.
    void fillChannel(uint32_t c, double s, double o, double p);

    static double clampUnit(double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }

    ParameterList& list_;
    const LookParameterTables::Table& table_;

private:
    LookCustomParameters custom_{list_, table_};
};
