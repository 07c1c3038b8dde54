#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "SarthIP/matrix.h"
#include "core/ErrorValue.h"
#include "core/LutBuffers.h"

// The scalar fields of a LUT slot record, copied into an ImageLuMaLu.
struct LutSlotParameters {
    uint16_t shortValue = 0;
    double doubleValues[5] = {2.2250738585072014e-308, 0.0, 0.0, 0.0, 0.025};
    int32_t intValues[2] = {-1, 0};

    template <typename Buffer>
    static LutSlotParameters of(const LutSlotRecord<Buffer>& record);
};

// A colour transform: five pre-LUTs, a 3 x 3 colour matrix with an offset,
// five post-LUTs and a scaling range. The slot records belong to the factory
// that filled it, which must outlive it. Copies share the matrix memory.
struct ImageLuMaLu {
    static constexpr int kSlots = 5;

    double scalingFrom = 0.0;
    double scalingTo = 0.0;
    const PreLutRecord* preLuts[kSlots] = {};
    const PostLutRecord* postLuts[kSlots] = {};
    Brovik::matrix<double> colorMatrix;
    float offset = 0.0f;
    LutSlotParameters preLutParameters[kSlots];
    LutSlotParameters postLutParameters[kSlots];
};

// Named colour maps, offsets, LUT sets and scalings, and the sets that combine
// them. One thread at a time uses it.
class ImageLuMaLuFactory {
public:
    ImageLuMaLuFactory() = default;
    ImageLuMaLuFactory(const ImageLuMaLuFactory&) = delete;
    ImageLuMaLuFactory& operator=(const ImageLuMaLuFactory&) = delete;
    virtual ~ImageLuMaLuFactory();

    // The matrix must be 3 x 3; another size throws matcopy's size error.
    ErrorValue addColormap(const std::string& name, const Brovik::matrix<double>& colormap);
    // The offset of the colour map of the same name.
    ErrorValue addOffset(const std::string& name, float offset);
    ErrorValue addPreLut(const std::string& name, const std::array<PreLutRecord, 5>& records);
    ErrorValue addPostLut(const std::string& name, const std::array<PostLutRecord, 5>& records);
    // The scaling range of the post-LUT of that name.
    ErrorValue addScaling(const std::string& name, double from, double to);
    // Empty names leave that part of the set as it was.
    ErrorValue defineSet(const std::string& setName, const std::string& colormapName,
                         const std::string& preLutName, const std::string& postLutName);
    // Fills target from the set; an undefined set gives the identity LUTs.
    ErrorValue create(const std::string& setName, ImageLuMaLu& target);

private:
    // Ordered maps keep the records in place, so slot pointers stay valid.
    std::map<std::string, std::string> setColormaps_;
    std::map<std::string, std::string> setPreLuts_;
    std::map<std::string, std::string> setPostLuts_;
    std::map<std::string, std::pair<double, double>> scalings_;
    std::map<std::string, Brovik::matrix<double>> colormaps_;
    std::map<std::string, float> offsets_;
    std::map<std::string, PreLutRecord> preLuts_[ImageLuMaLu::kSlots];
    std::map<std::string, PostLutRecord> postLuts_[ImageLuMaLu::kSlots];
    PreLutRecord identityPreLut_;
    PostLutRecord identityPostLut_;
};
