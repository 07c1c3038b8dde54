#pragma once

#include <boost/any.hpp>

#include <string>
#include <vector>

#include "framework/DeclaredNodeType.h"

// The plug-in of "ImageInput", the node through which a frame enters a graph;
// its table is read from the node's declarations.
class ImageInputPlugin : public DeclaredTypesPlugin {
public:
    static const char* const kType;

    ImageInputPlugin();

    int getFeatureLevel() const override { return 6; }
    // True, and "out" alone, whatever the type name.
    bool hasCpu(const std::string&) const override { return true; }
    void getPortNames(const std::string& type, std::vector<std::string>& inNames,
                      std::vector<std::string>& outNames) const override;
    boost::any getPluginParameter(const std::string& param) const override;
    ErrorValue setPluginParameter(const std::string& param, boost::any value) override;
    // "Image file data", whatever the type name.
    std::vector<std::string> getDescription(const std::string&) const override {
        return {"Image file data"};
    }

    // Read by nothing but getPluginParameter("sampleFlag").
    bool sampleFlag = false;
};
