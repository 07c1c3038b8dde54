#include "nodes/input/ImageInputPlugin.h"

#include <memory>

#include "nodes/input/ImageInput.h"

const char* const ImageInputPlugin::kType = "ImageInput";

ImageInputPlugin::ImageInputPlugin() {
    const ImageInputCpuNode prototype(ElementIdHashedString(kType, "prototype"),
                                      Brovik::ImgAlignment(), nullptr);
    addType(std::make_unique<DeclaredNodeType>(kType, NodeVersion{1, 0, 0, 1},
                                               declaredRows(prototype.parameters),
                                               createDeclaredCpuNode<ImageInputCpuNode>, nullptr));
}

void ImageInputPlugin::getPortNames(const std::string&, std::vector<std::string>&,
                                    std::vector<std::string>& outNames) const {
    outNames.push_back("out");
}

boost::any ImageInputPlugin::getPluginParameter(const std::string& param) const {
    return param == "sampleFlag" ? boost::any(sampleFlag) : boost::any();
}

ErrorValue ImageInputPlugin::setPluginParameter(const std::string& param, boost::any value) {
    if (param == "sampleFlag" && value.type() == typeid(bool)) {
        sampleFlag = boost::any_cast<bool>(value);
    }
    return ErrorValue();
}
