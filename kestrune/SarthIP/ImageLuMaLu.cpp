/*
 * Collects named colormaps, offsets, pre- and post-LUT record sets and scalings, groups them into
 * named sets, and fills an ImageLuMaLu from one set. create copies the set's colormap into the
 * target, takes the offset and scaling registered under the colormap and post-LUT names, and
 * points each of the kSlots pre and post slots at a registered record or at the factory's identity
 * record, copying each slot's parameters alongside. The target holds pointers into the factory's
 * maps, so the factory must outlive it.
 */
#include "SarthIP/ImageLuMaLu.h"

#include <algorithm>

#include "core/BasicLogger.h"
#include "core/LutText.h"
#include "core/MemAllocator.h"

namespace {

// Name logged when a set names no LUT of that kind.
const char* const kIdentityName = "generated identity LUT";

// Returns a pointer to the mapped value, or null when the key is absent.
const std::string* findName(const std::map<std::string, std::string>& names,
                            const std::string& key) {
    const auto found = names.find(key);
    return found == names.end() ? nullptr : &found->second;
}

// Points the slots at the set's records, registering identity records under a
// name never added, or at the identity record without a name.
template <typename Record>
const char* fillSlots(std::map<std::string, Record> (&registries)[ImageLuMaLu::kSlots],
                      const Record& identity, const std::string* name,
                      const Record* (&slots)[ImageLuMaLu::kSlots],
                      LutSlotParameters (&parameters)[ImageLuMaLu::kSlots]) {
    // Pointers into a std::map stay valid as other entries are added, so later additions do not
    // move records the slots already point at.
    for (int k = 0; k < ImageLuMaLu::kSlots; ++k) {
        slots[k] = name ? &registries[k][*name] : &identity;
        parameters[k] = LutSlotParameters::of(*slots[k]);
    }
    return name ? name->c_str() : kIdentityName;
}

// Record k goes to the slot-k registry under the name.
template <typename Record>
void storeRecords(std::map<std::string, Record> (&registries)[ImageLuMaLu::kSlots],
                  const std::string& name, const std::array<Record, 5>& records) {
    // Adding under an existing name replaces that name's record in every slot.
    for (int k = 0; k < ImageLuMaLu::kSlots; ++k) {
        registries[k][name] = records[k];
    }
}

}  // namespace

// Copies what a slot needs: the record's shortValue, its five doubles and the first two intValues.
template <typename Buffer>
LutSlotParameters LutSlotParameters::of(const LutSlotRecord<Buffer>& record) {
    LutSlotParameters parameters;
    parameters.shortValue = record.record.shortValue;
    std::copy_n(record.record.doubleValues, 5, parameters.doubleValues);
    parameters.intValues[0] = record.intValues[0];
    parameters.intValues[1] = record.intValues[1];
    return parameters;
}

ImageLuMaLuFactory::~ImageLuMaLuFactory() = default;

ErrorValue ImageLuMaLuFactory::addColormap(const std::string& name,
                                           const Brovik::matrix<double>& colormap) {
    LutText::log(LOG_MSG, "ImageLuMaLuFactory, adding colormap with name %s.", name.c_str());
    // Copied aside first, so that a map of the wrong size leaves no entry behind.
    Brovik::matrix<double> copy;
    copy.resizeTraced(3, 3, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    Brovik::matcopy(copy, colormap);
    // Only after the copy does the name enter colormaps_, replacing any earlier map of that name.
    colormaps_[name] = copy;
    return ErrorValue();
}

ErrorValue ImageLuMaLuFactory::addOffset(const std::string& name, float offset) {
    LutText::log(LOG_MSG, "ImageLuMaLuFactory, adding offset %f with name %s", offset,
                 name.c_str());
    // A later offset under the same name replaces the earlier one; create looks offsets up by
    // colormap name.
    offsets_[name] = offset;
    return ErrorValue();
}

ErrorValue ImageLuMaLuFactory::addPreLut(const std::string& name,
                                         const std::array<PreLutRecord, 5>& records) {
    LutText::log(LOG_MSG, "ImageLuMaLuFactory, adding preLut with name %s", name.c_str());
    storeRecords(preLuts_, name, records);
    return ErrorValue();
}

ErrorValue ImageLuMaLuFactory::addPostLut(const std::string& name,
                                          const std::array<PostLutRecord, 5>& records) {
    LutText::log(LOG_MSG, "ImageLuMaLuFactory, adding postLut with name %s", name.c_str());
    storeRecords(postLuts_, name, records);
    return ErrorValue();
}

ErrorValue ImageLuMaLuFactory::addScaling(const std::string& name, double from, double to) {
    // create looks scalings up by the set's post-LUT name and uses 0 to 65535 when none is
    // registered.
    scalings_[name] = std::make_pair(from, to);
    return ErrorValue();
}

ErrorValue ImageLuMaLuFactory::defineSet(const std::string& setName,
                                         const std::string& colormapName,
                                         const std::string& preLutName,
                                         const std::string& postLutName) {
    // An empty name leaves that part of the set as it was, so a set can be defined over several
    // calls, one part at a time.
    if (!colormapName.empty()) {
        setColormaps_[setName] = colormapName;
    }
    if (!preLutName.empty()) {
        setPreLuts_[setName] = preLutName;
    }
    if (!postLutName.empty()) {
        setPostLuts_[setName] = postLutName;
    }
    return ErrorValue();
}

// Always returns a default ErrorValue. When the set names no colormap, colorMatrix and offset in
// target are left untouched; a named but unregistered colormap releases colorMatrix.
ErrorValue ImageLuMaLuFactory::create(const std::string& setName, ImageLuMaLu& target) {
    const std::string* colormapName = findName(setColormaps_, setName);
    float offset = 0.0f;
    if (colormapName) {
        const auto colormap = colormaps_.find(*colormapName);
        if (colormap != colormaps_.end()) {
            target.colorMatrix.resizeTraced(colormap->second.rows(), colormap->second.cols(),
                                            Brovik::ImgAlignment(),
                                            Oxel::Memory::StandardMemAllocator());
            Brovik::matcopy(target.colorMatrix, colormap->second);
        } else {
            target.colorMatrix.release();
        }
        const auto registered = offsets_.find(*colormapName);
        // The offset defaults to 0 when none was added under the colormap's name.
        offset = registered == offsets_.end() ? 0.0f : registered->second;
        target.offset = offset;
    }

    // A set naming no pre-LUT points every slot at identityPreLut_.
    const char* preLutName = fillSlots(preLuts_, identityPreLut_, findName(setPreLuts_, setName),
                                       target.preLuts, target.preLutParameters);
    const std::string* postLut = findName(setPostLuts_, setName);
    const char* postLutName =
        fillSlots(postLuts_, identityPostLut_, postLut, target.postLuts, target.postLutParameters);
    // Scaling is set only when the set names a post-LUT; otherwise scalingFrom and scalingTo keep
    // their earlier values, which the log line below still prints.
    if (postLut) {
        const auto scaling = scalings_.find(*postLut);
        const std::pair<double, double> range =
            scaling == scalings_.end() ? std::make_pair(0.0, 65535.0) : scaling->second;
        target.scalingFrom = range.first;
        target.scalingTo = range.second;
    }

    LutText::log(LOG_MSG,
                 "ImageLuMaLuFactory, factory will use colormap:%s (offset %f) / preLut:%s / "
                 "postLut:%s",
                 colormapName ? colormapName->c_str() : "", offset, preLutName, postLutName);
    LutText::log(LOG_MSG, "Lut scaling from %f to %f", target.scalingFrom, target.scalingTo);
    return ErrorValue();
}
