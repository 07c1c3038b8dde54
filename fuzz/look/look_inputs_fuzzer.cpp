// The outside inputs of the look nodes made from bytes: a frame header datum,
// a triplet text and an in-memory LUT file, then one frame of a look node.
//
//   byte 0        node type: ColorDecisionList, ColorDecisionListVyd,
//                 PrinterLights, TorvaLookToneMapLut (modulo 4)
//   bytes 1-36    the header's grade floats (bytes 256..291 of the record); the
//                 first four are also the tone map's "Asa"
//   next byte     bit 0: copy mode; bit 1: source mode "Header"; bit 2:
//                 saturation on; bit 3: the datum holds another type
//   next byte     triplet length (modulo 33), then its characters; sent as
//                 every triplet message of the node
//   next byte     LUT file kind (text, ".rawlut", look XML), then two bytes of
//                 length and the file's bytes
//   next 3 bytes  colours (0-4), rows (0-8), columns (0-9)
//   the rest      samples, two bytes each, repeated when short

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "api/OxelFileHeaderV3.h"
#include "core/BasicLogger.h"
#include "core/MemAllocator.h"
#include "core/MetaDataMap.h"
#include "framework/NodeImgProcRoot.h"
#include "nodes/look/LookPlugin.h"
#include "nodes/look/TorvaLookToneMapLutNodeBase.h"

namespace {

using Image = NodePortOutImg::Image;

class Source : public NodeImgProcRootMonadic {
public:
    Source()
        : NodeImgProcRootMonadic(ElementIdHashedString("Source", "s"), Brovik::ImgAlignment(),
                                 nullptr) {}
    void inputManagerAttached() override {}
    bool wantsRun() override { return false; }

protected:
    void compute(NodePortOut*, const NodeProcessInfo*) override {}
};

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t next() { return position_ < size_ ? data_[position_++] : 0; }
    void read(void* target, size_t count) {
        auto* out = static_cast<uint8_t*>(target);
        for (size_t i = 0; i < count; ++i) {
            out[i] = next();
        }
    }
    std::string text(size_t count) {
        std::string result(count, '\0');
        read(result.data(), result.size());
        return result;
    }
    const uint8_t* rest() const { return data_ + std::min(position_, size_); }
    size_t restSize() const { return size_ - std::min(position_, size_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

const char* const kTypes[] = {"ColorDecisionList", "ColorDecisionListVyd", "PrinterLights",
                              "TorvaLookToneMapLut"};
const char* const kLutNames[] = {"fuzz.lut", "fuzz.rawlut", "fuzz.xml"};
const int32_t kLutModes[] = {0, 1, 3};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    BasicLogger::instance()->setAllLevels(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes bytes(data, size);
    const char* type = kTypes[bytes.next() % 4];
    LookPlugin plugin;
    std::unique_ptr<Node> node(plugin.createCpuNode(type, ElementIdHashedString(type, "f"),
                                                    Brovik::ImgAlignment(), nullptr));
    auto& monadic = dynamic_cast<NodeImgProcMonadic&>(*node);
    static_cast<void>(node->receiveMsg(NamedValue("setThreadingModel", std::string("None"))));

    boost::shared_ptr<ZariRarMeta::OxelFileHeaderV3> header(new ZariRarMeta::OxelFileHeaderV3());
    float grade[9];
    bytes.read(grade, sizeof grade);
    std::memcpy(reinterpret_cast<char*>(header.get()) + 256, grade, sizeof grade);
    int32_t asa = 0;
    std::memcpy(&asa, grade, sizeof asa);
    static_cast<void>(node->receiveMsg(NamedValue("Asa", static_cast<int>(asa % 100000))));

    const uint8_t flags = bytes.next();
    MetaDataMap metadata;
    if ((flags & 8) != 0) {
        metadata.set(new MetaDatum("OxelFileHeaderV3", std::string("not a header")));
    } else {
        metadata.set(new MetaDatum("OxelFileHeaderV3", header));
    }
    if ((flags & 2) != 0) {
        static_cast<void>(node->receiveMsg(NamedValue("sourceMode", std::string("Header"))));
    }
    if ((flags & 4) != 0) {
        static_cast<void>(node->receiveMsg(NamedValue("applySaturation", true)));
    }
    const std::string triplet = bytes.text(bytes.next() % 33);
    for (const char* name :
         {"setRgbSlope", "setRgbOffset", "setRgbPower", "setPrinterPointsTriplet"}) {
        static_cast<void>(node->receiveMsg(NamedValue(name, triplet)));
    }

    const uint8_t kind = bytes.next() % 3;
    const size_t length = bytes.next() | static_cast<size_t>(bytes.next()) << 8;
    const std::string file = bytes.text(std::min(length, bytes.restSize()));
    ZMlut<unsigned short> lut;
    if (!lut.readFileData(file.data(), file.size(), kLutNames[kind], kLutModes[kind], true)
             .isError()) {
        ZMlut<unsigned short> table;
        try {
            TorvaLookToneMapLutNodeBase::tableFromFile(lut, table);
        } catch (const ErrorValue&) {
        }
    }

    const int32_t colors = bytes.next() % 5;
    const int32_t rows = bytes.next() % 9;
    const int32_t cols = bytes.next() % 10;
    Image image;
    if (colors > 0) {
        image =
            Image(colors, rows, cols, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
        const uint8_t* samples = bytes.rest();
        const size_t available = bytes.restSize();
        size_t at = 0;
        for (int32_t c = 0; c < image.colors(); ++c) {
            for (int32_t r = 0; r < image.rows(); ++r) {
                for (int32_t x = 0; x < image.cols(); ++x) {
                    unsigned short value = 0;
                    if (available >= 2) {
                        value = static_cast<unsigned short>(samples[at % available] |
                                                            samples[(at + 1) % available] << 8);
                        at += 2;
                    }
                    image.color(c).row(r)[x] = value;
                }
            }
        }
    }
    Source source;
    source.outPort.setImage(image);
    source.outPort.setMetaData(metadata);
    monadic.inPort.connect(&source.outPort);
    monadic.inPort.sharedInput = (flags & 1) != 0;
    for (int frame = 0; frame < 2; ++frame) {
        try {
            node->process(nullptr, nullptr);
        } catch (const ErrorValue&) {
        }
    }
    monadic.inPort.connectedPort = nullptr;
    return 0;
}
