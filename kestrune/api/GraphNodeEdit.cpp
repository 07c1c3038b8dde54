/*
 * Parameterises the joined ipgraph XML for one decode. GraphEditContext works out the
 * white-balance gains, the debayer balance and a camera matrix from the settings once.
 * runGraphEdit then joins the chosen fragment texts, parses them, and hands each node whose
 * selection attribute names a handler to that handler. Handlers such as editBayerColorBalance or
 * editDownScale call editNode, which rewires the node's connection parent and offers every named
 * param first to the handler's writer and then, if the writer declines, to writeThreadingParam.
 * Values are written as C-locale text; non-finite numbers, unknown cameras or illegal proxy
 * factors throw ErrorValue and abandon the edit.
 */
#include "api/GraphNodeEdit.h"

#include <tinyxml.h>

#include <cmath>
#include <cstdlib>

#include "api/ColorScience.h"
#include "api/GraphEditing.h"
#include "api/GraphNames.h"
#include "api/PixelAspects.h"
#include "api/ZariRarErrorValue.h"

namespace ZariRarPrivate {

using ZariRar::ErrorValue;

namespace {

// Identity in the nine-entry layout that writeMatrixParam reads as row*3+column; it stays the
// camera matrix whenever calcMatrix leaves it untouched.
constexpr ZariRar::ColorMatrix kIdentity{{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}};

bool isTorva(const GraphEditContext& context) {
    return context.settings.getCameraType() == ZariRar::Torva;
}

bool isQ50OrQ51(const GraphEditContext& context) {
    const ZariRar::CameraType camera = context.settings.getCameraType();
    return camera == ZariRar::Q50 || camera == ZariRar::Q51;
}

int cameraTypeNumber(const GraphEditContext& context) {
    return static_cast<int>(context.settings.getCameraType());
}

// The channel of "red"-, "green"- or "blue"-named params, or -1.
int channelOf(const std::string& name, const char* red, const char* green, const char* blue) {
    if (name == red) {
        return 0;
    }
    if (name == green) {
        return 1;
    }
    // Example: channelOf("green", "red", "green", "blue") gives 1, while a name such as "disable"
    // gives -1, so the caller goes on to test its other names.
    return name == blue ? 2 : -1;
}

void writeThreadingParam(const std::string& name, ParamEdit& param,
                         const GraphEditContext& context) {
    // Only these three names are handled and any other param is left untouched. An empty
    // threadingModel keeps the value already in the graph text, while the group id is always
    // written and its type forced to string.
    if (name == GraphNames::msgSetNumCpuThreads) {
        param.setValue(integerText(context.cpuThreads));
    } else if (name == GraphNames::msgSetThreadingModel) {
        if (!context.threadingModel.empty()) {
            param.setValue(context.threadingModel);
        }
    } else if (name == GraphNames::msgSetThreadingGroupId) {
        param.setValue(context.threadGroupId, "string");
    }
}

const char* downscaleName(double factor) {
    struct Name {
        double factor;
        const char* text;
    };
    static const Name kNames[] = {{1.0, "1_00"}, {1.25, "1_25"}, {1.4, "1_40"},  {1.5, "1_50"},
                                  {2.0, "2_00"}, {3.0, "3_00"},  {3.75, "3_75"}, {0.0, "off"}};
    // Exact floating-point comparison: only the listed factors have a name, so 1.33 returns
    // nullptr and the caller keeps the graph's value; 0.0 maps to "off".
    for (const Name& name : kNames) {
        if (factor == name.factor) {
            return name.text;
        }
    }
    return nullptr;
}

int clampedToInt(double value) {
    // NaN fails this comparison and so returns 2147483647; values outside the int range saturate
    // at either end, and only values in range are truncated toward zero.
    if (!(value < 2147483647.0)) {
        return 2147483647;
    }
    if (!(value > -2147483648.0)) {
        // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
        return -2147483647 - 1;
    }
    return static_cast<int>(value);
}

// The "sharpness" of the downscale node for a crispness outside the
// camera-reference case.
int versionSharpness(const GraphEditContext& context, int crispness) {
    if (context.version == 1) {
        const double c = crispness;
        // Example: crispness 100 gives 145 - 15 + 0.5 = 130.5, which truncates to 130.
        return clampedToInt(1.45 * c - 0.0015 * c * c + 0.5);
    }
    // Later versions pass crispness to downscaleSharpness with 130 for Camera mode and 90 for
    // ZOK_1 and TEST_1; any other mode returns crispness unchanged.
    switch (context.settings.getDeBayeringMode()) {
        case ZariRar::Camera:
            return downscaleSharpness(crispness, 130);
        case ZariRar::ZOK_1:
        case ZariRar::TEST_1:
            return downscaleSharpness(crispness, 90);
        default:
            return crispness;
    }
}

}  // namespace

GraphEditContext::GraphEditContext(const ZariRar::ZariRarDecoderSettings& settingsIn, int versionIn,
                                   const ColorDataSet* dataSet, int cpuThreadsIn,
                                   const std::string& threadingModelIn,
                                   const std::string& threadGroupIdIn)
    : settings(settingsIn),
      version(versionIn),
      proxy(proxyState(settingsIn)),
      whiteBalance{1.0, 1.0, 1.0},
      debayerBalance{1.0, 1.0, 1.0},
      cameraMatrix(kIdentity),
      cpuThreads(cpuThreadsIn),
      threadingModel(threadingModelIn),
      threadGroupId(threadGroupIdIn) {
    // science exists only inside the constructor, so after construction the context holds plain
    // gains and a matrix.
    ColorScience science;
    science.selectColorDataSet(dataSet);
    science.setReciprocalCct(true);

    double desired[3];
    settings.getWhiteBalance(desired[0], desired[1], desired[2]);
    // An all-zero white balance is replaced by gains calculated from the colour temperature and
    // the green-magenta tint, written into desired; a failure is rethrown unchanged.
    if (desired[0] == 0.0 && desired[1] == 0.0 && desired[2] == 0.0) {
        const ErrorValue gains = science.calcGainFactors2(desired[0], desired[1], desired[2],
                                                          settings.getCorrelatedColorTemperature(),
                                                          settings.getGreenMagentaTint());
        if (gains.isError()) {
            throw gains;
        }
    }
    double burntIn[3];
    settings.getBurntInWhiteBalance(burntIn[0], burntIn[1], burntIn[2]);
    bool usable = true;
    for (int c = 0; c < 3; ++c) {
        // Each gain is the desired gain relative to the burnt-in one, for example 2.0 over 1.6
        // gives 1.25; a zero burnt-in gain gives infinity or NaN and a negative one gives a
        // negative factor, and the check below rejects both.
        whiteBalance[c] = desired[c] / burntIn[c];
        usable = usable && std::isfinite(whiteBalance[c]) && whiteBalance[c] > 0.0;
    }
    if (!usable) {
        throw ErrorValue("%s", formatInCLocale("Error parameterising internal image handler: "
                                               "illegal white balance factors %f %f %f",
                                               whiteBalance[0], whiteBalance[1], whiteBalance[2])
                                   .c_str());
    }
    // In proxy state 2 the colour-balance node is disabled, so its gains move to the debayering
    // node; in every other state the debayer balance stays 1, 1, 1.
    if (proxy == 2) {
        for (int c = 0; c < 3; ++c) {
            debayerBalance[c] = whiteBalance[c];
        }
    }
    // A temperature the data set cannot serve leaves the matrix as it is.
    static_cast<void>(science.calcMatrix(cameraMatrix, settings.getCorrelatedColorTemperature()));
    // Version 1 joins no output-matrix fragment, so P3 output is folded into the camera matrix
    // here instead.
    if (version == 1 && settings.getColorSpace() == ZariRar::P3) {
        cameraMatrix = multiply(cameraMatrix, kP3OutputMatrix);
    }
}

void ParamEdit::setValue(const std::string& value) {
    param_->SetAttribute("value", value);
}

// Writes the type as well as the value, replacing any type the graph text gave.
void ParamEdit::setValue(const std::string& value, const char* type) {
    param_->SetAttribute("value", value);
    param_->SetAttribute("type", type);
}

void editNode(TiXmlElement* node, const GraphEditContext& context, const std::string& parent,
              const ParamWriter& writer) {
    // An empty parent keeps the connection as written in the fragment; only the first connection
    // child is rewired.
    if (!parent.empty()) {
        if (TiXmlElement* connection = node->FirstChildElement("connection")) {
            connection->SetAttribute("parent", parent);
        }
    }
    for (TiXmlElement* element = node->FirstChildElement("param"); element != nullptr;
         element = element->NextSiblingElement("param")) {
        const char* name = element->Attribute("name");
        if (name == nullptr) {
            continue;
        }
        const std::string paramName(name);
        ParamEdit param(element);
        // The handler's writer goes first; a null writer, or one that returns false, lets
        // writeThreadingParam try the name, so handlers never have to cover threading params
        // themselves.
        if (!writer || !writer(paramName, param)) {
            writeThreadingParam(paramName, param, context);
        }
    }
}

std::string runGraphEdit(const GraphFragments& fragments, const std::vector<GraphFragment>& joined,
                         const GraphEditContext& context, const char* selectionAttribute,
                         const std::vector<NodeHandlerEntry>& handlers) {
    // fragments is indexed by GraphFragment value, so this check requires at least one text per
    // enum entry before any index is read.
    if (fragments.size() < kGraphFragmentCount) {
        throw ErrorValue("Error parameterising internal image handler: %zu of %zu graph fragments",
                         fragments.size(), kGraphFragmentCount);
    }
    std::string text;
    // Texts are concatenated in the order given by joined, with nothing placed between them.
    for (GraphFragment fragment : joined) {
        text += fragments[fragment];
    }
    TiXmlDocument document;
    TiXmlElement* root = nullptr;
    const ErrorValue prepared = prepareXmlRoot(text, document, root, "ipgraph");
    if (prepared.isError()) {
        throw prepared;
    }
    // Only direct node children of the root are visited. Nodes without the selection attribute, or
    // whose value names no handler, are left unchanged, and only the first handler with a matching
    // name runs.
    for (TiXmlElement* node = root->FirstChildElement("node"); node != nullptr;
         node = node->NextSiblingElement("node")) {
        const char* key = node->Attribute(selectionAttribute);
        if (key == nullptr) {
            continue;
        }
        for (const NodeHandlerEntry& entry : handlers) {
            if (std::string(key) == entry.name) {
                entry.handler(node, context);
                break;
            }
        }
    }
    // The joined text is no longer needed, so the buffer is cleared and reused for the serialised,
    // edited document.
    text.clear();
    text << document;
    return text;
}

std::string integerText(int value) {
    return formatInCLocale("%d", value);
}

std::string numberText(double value, int decimals, const char* param) {
    if (!std::isfinite(value)) {
        throw ErrorValue("Error parameterising internal image handler: %s is not a finite number",
                         param);
    }
    // decimals sets the digits after the point, so 1.25 with 6 gives "1.250000"; the C locale
    // keeps the decimal point a dot.
    return formatInCLocale("%.*f", decimals, value);
}

bool writeMatrixParam(const std::string& name, ParamEdit& param, const ZariRar::ColorMatrix& m) {
    // Accepts only names of the form setRC with R and C from 0 to 2; for example "set12" writes
    // m[1*3+2] = m[5], and anything else returns false so the caller can try other names.
    if (name.size() != 5 || name.compare(0, 3, "set") != 0 || name[3] < '0' || name[3] > '2' ||
        name[4] < '0' || name[4] > '2') {
        return false;
    }
    const int index = (name[3] - '0') * 3 + (name[4] - '0');
    param.setValue(numberText(m.m[index], 14, name.c_str()), "double");
    return true;
}

const char* downscaleNodeId(const GraphEditContext& context) {
    // Any proxy state other than 0 names the proxy node, which matches downscaleFragment's choice
    // of fragment.
    return context.proxy == 0 ? "DownScale" : "DownScaleProxy";
}

void editBayerProxy(TiXmlElement* node, const GraphEditContext& context) {
    editNode(node, context, "", [&](const std::string& name, ParamEdit& param) {
        if (name != "Factor") {
            return false;
        }
        const int factor = context.settings.getProxyFactor();
        // Factors outside 1 to 3 throw, even though proxyState maps every factor other than 2 to
        // state 1.
        if (factor < 1 || factor > 3) {
            throw ErrorValue("Error parameterising internal image handler: illegal proxy factor %d",
                             factor);
        }
        param.setValue(integerText(factor));
        return true;
    });
}

void editQLut(TiXmlElement* node, const GraphEditContext& context) {
    // The LUT takes BayerProxy as parent in proxy state 1 and ImageInput otherwise, which matches
    // leadingFragments adding BayerProxy only in that state.
    editNode(node, context, context.proxy == 1 ? "BayerProxy" : "ImageInput", nullptr);
}

void editBayerColorBalance(TiXmlElement* node, const GraphEditContext& context) {
    std::string parent = "QLut12to16";
    // Version 1 with a camera other than Torva takes BayerProxy or ImageInput as parent; every
    // other case names QLut12to16.
    if (context.version == 1 && !isTorva(context)) {
        parent = context.proxy == 1 ? "BayerProxy" : "ImageInput";
    }
    editNode(node, context, parent, [&](const std::string& name, ParamEdit& param) {
        const int channel = channelOf(name, "red", "green", "blue");
        if (channel >= 0) {
            param.setValue(numberText(context.whiteBalance[channel], 14, name.c_str()));
        } else if (name == GraphNames::msgDisable) {
            param.setValue(context.proxy == 2 ? "true" : "false");
        } else if (name == "bitDepth") {
            // Only Torva, Q50 and Q51 are accepted: bit depth 16 and offset 256 for Torva, 12 and
            // 16 for the other two; any other camera throws.
            if (!isTorva(context) && !isQ50OrQ51(context)) {
                throw ErrorValue(
                    "Error parameterising bitDepth for internal image handler: unknown camera "
                    "type %d",
                    cameraTypeNumber(context));
            }
            param.setValue(integerText(isTorva(context) ? 16 : 12));
        } else if (name == "setImageDataOffsetValue") {
            if (!isTorva(context) && !isQ50OrQ51(context)) {
                throw ErrorValue(
                    "Error parameterising data offset for internal image handler: unknown camera "
                    "type %d",
                    cameraTypeNumber(context));
            }
            param.setValue(integerText(isTorva(context) ? 256 : 16));
        } else {
            return false;
        }
        return true;
    });
}

void editDebayering(TiXmlElement* node, const GraphEditContext& context) {
    std::string parent = "BayerColorBalance";
    // In proxy state 2 leadingFragments leaves out the colour-balance fragment, so debayering
    // takes its parent directly.
    if (context.proxy == 2) {
        parent = context.version == 1 && !isTorva(context) ? "ImageInput" : "QLut12to16";
    }
    editNode(node, context, parent, [&](const std::string& name, ParamEdit& param) {
        const int channel =
            channelOf(name, "setColorBalanceRed", "setColorBalanceGreen", "setColorBalanceBlue");
        if (channel >= 0) {
            param.setValue(numberText(context.debayerBalance[channel], 6, name.c_str()));
        } else if (name == "ImageBitDepth") {
            param.setValue(integerText(isTorva(context) ? 16 : 12));
        } else if (name == "threshold") {
            param.setValue(integerText(isTorva(context) ? 2048 : 128));
        } else if (name == "setImageDataOffsetValue") {
            // The data offset here is 256 for every camera, whereas the colour-balance node uses
            // 16 for Q50 and Q51.
            param.setValue(integerText(256));
        } else if (name == "DebayerMethod") {
            // Order of precedence: proxy state 2 forces Bilinear; otherwise the environment
            // variable, when set to any value, forces NearestRel; then version 1 uses Q50, and
            // later versions choose by debayering mode, with an unlisted mode keeping the graph's
            // value.
            if (context.proxy == 2) {
                param.setValue("Bilinear");
            } else if (std::getenv(kDebayerNearestRelVariable) != nullptr) {
                param.setValue("NearestRel");
            } else if (context.version == 1) {
                param.setValue("Q50");
            } else {
                switch (context.settings.getDeBayeringMode()) {
                    case ZariRar::Camera:
                        param.setValue("Q50");
                        break;
                    case ZariRar::ZOK_1:
                        param.setValue("ZOK-OXEL-mix-1B");
                        break;
                    case ZariRar::TEST_1:
                        param.setValue("Zizov");
                        break;
                    default:
                        break;
                }
            }
        } else {
            return false;
        }
        return true;
    });
}

void editDownScale(TiXmlElement* node, const GraphEditContext& context, const std::string& parent) {
    // Settings and environment values are read once, before editNode, so the writer only compares
    // names and formats values.
    double factor = 0.0;
    double anamorph = 0.0;
    int crispness = 0;
    context.settings.getDownsamplingSetting(factor, anamorph, crispness);
    // The camera-reference case needs both a crispness equal to the environment value and a factor
    // of exactly 1.5; it sets method to 1 and sharpness to 100.
    const bool cameraReference =
        crispness == environmentInteger(kDownscaleSharpnessCameraReferenceVariable) &&
        factor == 1.5;
    const int filterSize = environmentInteger(kDownscaleFilterSizeVariable);
    const int sharpnessLimit = environmentInteger(kDownscaleSharpnessLimitVariable);
    const ZariRar::DeBayeringMode mode = context.settings.getDeBayeringMode();
    const bool zokMode = mode == ZariRar::ZOK_1 || mode == ZariRar::TEST_1;

    editNode(node, context, parent, [&](const std::string& name, ParamEdit& param) {
        if (name == GraphNames::paramAnamorph) {
            param.setValue(halvesHeight(anamorph) ? "compress" : "none");
        } else if (name == GraphNames::paramMethod) {
            if (cameraReference) {
                param.setValue(integerText(1));
            }
        } else if (name == GraphNames::paramSharpness) {
            param.setValue(
                integerText(cameraReference ? 100 : versionSharpness(context, crispness)));
        } else if (name == GraphNames::paramDownscale) {
            if (const char* text = downscaleName(factor)) {
                param.setValue(text);
            }
        } else if (name == GraphNames::paramFilterSize) {
            // The environment value is used only when it is 7 or 9; otherwise Camera mode gives 7,
            // ZOK_1 and TEST_1 give 9, and any other mode keeps the graph's value.
            if (filterSize == 7 || filterSize == 9) {
                param.setValue(integerText(filterSize));
            } else if (mode == ZariRar::Camera) {
                param.setValue("7");
            } else if (zokMode) {
                param.setValue("9");
            }
        } else if (name == GraphNames::paramSharpnessLimit) {
            // An environment value of 0 or more is used as is; below 0, Camera mode gives 200,
            // ZOK_1 and TEST_1 give 0, and other modes keep the graph's value.
            if (sharpnessLimit >= 0) {
                param.setValue(integerText(sharpnessLimit));
            } else if (mode == ZariRar::Camera) {
                param.setValue("200");
            } else if (zokMode) {
                param.setValue("0");
            }
        } else if (name == GraphNames::paramThreadingStrategy) {
            // One or three CPU threads split the work by planes, and any other count by stripes.
            const bool planes = context.cpuThreads == 1 || context.cpuThreads == 3;
            param.setValue(planes ? "planes" : "stripes");
        } else {
            return false;
        }
        return true;
    });
}

void editProxyDownScale(TiXmlElement* node, const GraphEditContext& context,
                        const std::string& parent) {
    double factor = 0.0;
    double anamorph = 0.0;
    double sharpness = 0.0;
    context.settings.getDownscaleSetting(factor, anamorph, sharpness);
    // A zero factor is treated as no scaling, so 1.0 is passed to the check and the fraction stays
    // 1/1.
    if (factor == 0.0) {
        factor = 1.0;
    }
    // Validation admits only factors the check knows; any other keeps 1/1.
    int numerator = 1;
    int denominator = 1;
    static_cast<void>(checkDownsamplingFactor(factor, numerator, denominator));

    editNode(node, context, parent, [&](const std::string& name, ParamEdit& param) {
        if (name == "scaleFractionNumerator") {
            param.setValue(integerText(numerator));
        } else if (name == "scaleFractionDenominator") {
            param.setValue(integerText(denominator));
        } else if (name == "scaleAnamorph") {
            param.setValue(halvesHeight(anamorph) ? "true" : "false");
        } else {
            return false;
        }
        return true;
    });
}

}  // namespace ZariRarPrivate
