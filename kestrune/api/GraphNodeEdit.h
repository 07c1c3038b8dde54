#pragma once

// The editing run the three graph editors share, and the node handlers that
// are the same in every processing version.

#include <functional>
#include <string>
#include <vector>

#include "api/ColorDataSet.h"
#include "api/GraphFragments.h"
#include "api/ZariRarDecoderSettings.h"

class TiXmlElement;

namespace ZariRarPrivate {

// What one editing run writes, derived once from the settings.
struct GraphEditContext {
    GraphEditContext(const ZariRar::ZariRarDecoderSettings& settings, int version,
                     const ColorDataSet* dataSet, int cpuThreads, const std::string& threadingModel,
                     const std::string& threadGroupId);

    const ZariRar::ZariRarDecoderSettings& settings;
    // 1, 3 or 4: the rules of processing version 1.0, 3.0 or 4.0.
    int version;
    int proxy;
    // Desired over burnt-in gains, red, green, blue.
    double whiteBalance[3];
    // The white balance when the debayering takes it over (proxy state 2), else 1.
    double debayerBalance[3];
    // The data set's matrix at the colour temperature (times the P3 matrix for
    // P3 in version 1.0).
    ZariRar::ColorMatrix cameraMatrix;
    int cpuThreads;
    const std::string& threadingModel;
    const std::string& threadGroupId;
};

// One param element being edited.
class ParamEdit {
public:
    explicit ParamEdit(TiXmlElement* param) : param_(param) {}

    void setValue(const std::string& value);
    // Also sets the "type" attribute.
    void setValue(const std::string& value, const char* type);

private:
    TiXmlElement* param_;
};

// Writes a param the node handler knows; answers false for any other name.
using ParamWriter = std::function<bool(const std::string& name, ParamEdit& param)>;

// Points the node's first connection at parent (left as it is when parent is
// empty), then offers every named param to writer and, when writer passes, to
// the threading parameters.
void editNode(TiXmlElement* node, const GraphEditContext& context, const std::string& parent,
              const ParamWriter& writer);

using NodeHandler = void (*)(TiXmlElement* node, const GraphEditContext& context);
struct NodeHandlerEntry {
    const char* name;
    NodeHandler handler;
};

// Joins the fragments, parses them, runs the handler named by each node's
// selection attribute ("type" or "id") and prints the document compact.
std::string runGraphEdit(const GraphFragments& fragments, const std::vector<GraphFragment>& joined,
                         const GraphEditContext& context, const char* selectionAttribute,
                         const std::vector<NodeHandlerEntry>& handlers);

// Number texts in the C locale; a value that is not finite fails the edit.
std::string integerText(int value);
// The value with that many decimals ("%.*f").
std::string numberText(double value, int decimals, const char* param);
// "set00" ... "set22": the matrix element, "%.14f", type "double".
bool writeMatrixParam(const std::string& name, ParamEdit& param, const ZariRar::ColorMatrix& m);

// The id of the node that feeds the nodes after the downscaling.
const char* downscaleNodeId(const GraphEditContext& context);

// Handlers of every version.
void editBayerProxy(TiXmlElement* node, const GraphEditContext& context);
void editQLut(TiXmlElement* node, const GraphEditContext& context);
void editBayerColorBalance(TiXmlElement* node, const GraphEditContext& context);
void editDebayering(TiXmlElement* node, const GraphEditContext& context);
void editDownScale(TiXmlElement* node, const GraphEditContext& context, const std::string& parent);
void editProxyDownScale(TiXmlElement* node, const GraphEditContext& context,
                        const std::string& parent);

}  // namespace ZariRarPrivate
