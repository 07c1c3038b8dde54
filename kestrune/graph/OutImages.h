#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "SarthIP/img.h"
#include "core/MetaDataMap.h"

// The images of one frame's render targets with their metadata, by target
// name ("node.port").
class OutImages {
public:
    OutImages() = default;
    virtual ~OutImages() = default;

    // Nothing happens for an image without planes. Otherwise the target's
    // image shares the given one's planes and its metadata is replaced by
    // the given map's data. Throws ErrorValue.
    void setImg(const std::string& target, const Brovik::img<unsigned short>& image,
                const MetaDataMap& metaDataMap);

    std::map<std::string, Brovik::img<unsigned short>> images;
    std::map<std::string, MetaDataMap> metaData;
    Brovik::img<unsigned short> image;
    MetaDataMap imageMetaData;
    Brovik::img<unsigned int> preview;
    int32_t marker = 5551;
};
