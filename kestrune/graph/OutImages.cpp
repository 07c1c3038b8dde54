/*
 * Stores one render target's image and replaces its metadata, skipping images that have no planes;
 * a thrown ErrorValue gets a note added and is rethrown.
 */
#include "graph/OutImages.h"

#include "core/ErrorValue.h"

void OutImages::setImg(const std::string& target, const Brovik::img<unsigned short>& image,
                       const MetaDataMap& metaDataMap) {
    if (image.planes().empty()) {
        return;
    }
    try {
        images[target] = image;
        MetaDataMap& entry = metaData[target];
        entry.clear();
        entry.merge(metaDataMap);
    } catch (ErrorValue& failure) {
        failure = failure.addMessage("Internal error: OutImages::setImg() failed.");
        throw;
    }
}
