/*
 * Registers the single "ImageInput" node type, whose CPU node is ImageInputCpuNode, and answers
 * the plug-in queries for its ports and for its one plug-in parameter.
 */
#include "nodes/input/ImageInputPlugin.h"

#include <memory>

#include "nodes/input/ImageInput.h"

const char* const ImageInputPlugin::kType = "ImageInput";

ImageInputPlugin::ImageInputPlugin() {
    const DeclaredNodeType::CreateCpu cpu = createDeclaredCpuNode<ImageInputCpuNode>;
    addType(std::make_unique<DeclaredNodeType>(kType, NodeVersion{1, 0, 0, 1},
                                               freshNodeRows(kType, cpu), cpu, nullptr));
}

void ImageInputPlugin::getPortNames(const std::string&, std::vector<std::string>&,
                                    std::vector<std::string>& outNames) const {
    outNames.push_back("out");
}

boost::any ImageInputPlugin::getPluginParameter(const std::string& param) const {
    return param == "sampleFlag" ? boost::any(sampleFlag) : boost::any();
}

ErrorValue ImageInputPlugin::setPluginParameter(const std::string& param, boost::any value) {
    // Any other name, or a value of any type but bool, is ignored and still answered with an empty
    // ErrorValue.
    if (param == "sampleFlag" && value.type() == typeid(bool)) {
        sampleFlag = boost::any_cast<bool>(value);
    }
    return ErrorValue();
}
