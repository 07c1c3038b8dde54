// Every CPU debayer method on real photographs, beside OpenCV's bilinear and
// VNG demosaic of the same mosaics. Each JPEG is decoded at half size (which
// averages away most of its compression blocks), cropped to at most 1280 x 960
// about its centre, and sampled through a GRBG filter at 12 bits (8-bit value
// x 4095 / 255). The outputs are scored as colour PSNR in the 8-bit domain
// with an 8-pixel border left out; reduced-size outputs against the photo
// area-resampled to their size. Prints mean and worst PSNR per method, the
// photos where a method falls below OpenCV's bilinear, and with --table the
// whole photo x method table.
//
//   debayer_photos_bench [--table] [--threads N] [--save DIR] [--against DIR] [JPEG ...]
//
// Without files it takes the photographs of the desktop background packages
// (mate-backgrounds, ukui-wallpapers). --save writes each 16-bit output as raw
// samples; --against counts, per method, the share of output samples that
// differ from the outputs saved there.
// jpeglib.h uses FILE and size_t without including their headers.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/BasicLogger.h"
#include "core/MemAllocator.h"
#include "nodes/bayer/BayerSensorPlugin.h"
#include "nodes/bayer/DebayerNodeBase.h"
#include "nodes/bayer/NodeImgProcDeBayering.h"
#include "support/BenchNodes.h"

namespace {

using Image = Brovik::img<unsigned short>;

// Pixels this far from any edge are left out of every PSNR; in a 1280 x 960 photo that leaves 1264
// x 944 scored pixels.
constexpr int kBorder = 8;
// Crop limits applied after the half-size decode; decode rounds each size down to even, so a 1600
// x 1200 decode gives 1280 x 960 and a 1001-wide one gives 1000.
constexpr int kMaxWidth = 1280;
constexpr int kMaxHeight = 960;

// One allocator shared by every image made here.
const Oxel::Memory::StandardMemAllocator heap;

Image makeImage(int colours, int rows, int cols) {
    return Image(colours, rows, cols, Brovik::ImgAlignment(), heap);
}

const char* const kDefaultPhotos[] = {
    "/usr/share/backgrounds/mate/nature/Aqua.jpg",
    "/usr/share/backgrounds/mate/nature/Blinds.jpg",
    "/usr/share/backgrounds/mate/nature/Dune.jpg",
    "/usr/share/backgrounds/mate/nature/FreshFlower.jpg",
    "/usr/share/backgrounds/mate/nature/Garden.jpg",
    "/usr/share/backgrounds/mate/nature/GreenMeadow.jpg",
    "/usr/share/backgrounds/mate/nature/LadyBird.jpg",
    "/usr/share/backgrounds/mate/nature/RainDrops.jpg",
    "/usr/share/backgrounds/mate/nature/Storm.jpg",
    "/usr/share/backgrounds/mate/nature/TwoWings.jpg",
    "/usr/share/backgrounds/mate/nature/Wood.jpg",
    "/usr/share/backgrounds/mate/nature/YellowFlower.jpg",
    "/usr/share/backgrounds/mate/abstract/Elephants.jpg",
    "/usr/share/backgrounds/mate/desktop/GreenTraditional.jpg",
    "/usr/share/backgrounds/2004default.jpg",
    "/usr/share/backgrounds/firstgeneration.jpg",
    "/usr/share/backgrounds/string.jpg",
    "/usr/share/backgrounds/the-mouse.jpg",
};

// An 8-bit RGB photograph, rows of 3 x width bytes.
struct Photo {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's exiting error handler: it jumps back to the setjmp in decode, which tears
// down the decompressor and reports failure.
void onJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Returns false, leaving photo unusable, for a file that cannot be opened or that libjpeg rejects
// at any stage; on success photo holds an even-sized centre crop and the file's base name.
bool decode(const std::string& path, Photo& photo) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    // Declared ahead of setjmp so it is already in scope when an error jumps back there.
    std::vector<uint8_t> full;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    info.scale_num = 1;
    // The scale of 1/2 asks libjpeg to decode at half size, so output_width and output_height are
    // about half the stored dimensions.
    info.scale_denom = 2;
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    full.resize(static_cast<size_t>(width) * height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = full.data() + static_cast<size_t>(info.output_scanline) * width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);

    // Both sizes are kept even so the crop holds whole 2x2 filter cells.
    photo.width = std::min(width, kMaxWidth) & ~1;
    photo.height = std::min(height, kMaxHeight) & ~1;
    // The offset is rounded down to even so the crop starts on an even row and column; a 1600-wide
    // decode gives left = 160, while a narrower one gives 0.
    const int left = ((width - photo.width) / 2) & ~1;
    const int top = ((height - photo.height) / 2) & ~1;
    photo.rgb.resize(static_cast<size_t>(photo.width) * photo.height * 3);
    for (int y = 0; y < photo.height; ++y) {
        std::memcpy(&photo.rgb[static_cast<size_t>(y) * photo.width * 3],
                    &full[(static_cast<size_t>(top + y) * width + left) * 3],
                    static_cast<size_t>(photo.width) * 3);
    }
    const size_t slash = path.find_last_of('/');
    photo.name = slash == std::string::npos ? path : path.substr(slash + 1);
    return true;
}

// 0 red, 1 green, 2 blue at a GRBG site.
int colourAt(int y, int x) {
    // The row parity picks the pair: even rows alternate green, red and odd rows alternate blue,
    // green, so (0,0) is green, (0,1) red and (1,0) blue.
    return (y & 1) == 0 ? ((x & 1) == 0 ? 1 : 0) : ((x & 1) == 0 ? 2 : 1);
}

int to12(uint8_t v) {
    // Rounds to nearest: 255 maps to 4095, 0 to 0 and 128 to (524160 + 127) / 255 = 2056.
    return (v * 4095 + 127) / 255;
}

// Keeps one channel per pixel, chosen by colourAt, so the mosaic has the photo's size.
cv::Mat mosaic12(const Photo& p) {
    cv::Mat m(p.height, p.width, CV_16UC1);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            m.at<uint16_t>(y, x) =
                static_cast<uint16_t>(to12(p.rgb[(static_cast<size_t>(y) * p.width + x) * 3 +
                                                 colourAt(y, x)]));
        }
    }
    return m;
}

cv::Mat reference(const Photo& p) {
    // The clone gives the reference its own pixels, independent of the photo's vector.
    return cv::Mat(p.height, p.width, CV_8UC3, const_cast<uint8_t*>(p.rgb.data())).clone();
}

// Colour PSNR of an 8-bit RGB result against an 8-bit RGB reference of the
// same size, border left out.
double cpsnr(const cv::Mat& result, const cv::Mat& ref) {
    double squares = 0;
    int64_t count = 0;
    for (int y = kBorder; y < ref.rows - kBorder; ++y) {
        for (int x = kBorder; x < ref.cols - kBorder; ++x) {
            const cv::Vec3b a = result.at<cv::Vec3b>(y, x);
            const cv::Vec3b b = ref.at<cv::Vec3b>(y, x);
            for (int k = 0; k < 3; ++k) {
                const double d = double(a[k]) - b[k];
                squares += d * d;
                ++count;
            }
        }
    }
    // Identical images give a fixed 99 dB instead of dividing by zero. count is three per scored
    // pixel, and the scored area comes from ref, so result must be at least as large.
    return squares == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * count / squares);
}

// 16-bit planes (12-bit data times 16) to 8-bit RGB.
uint8_t to8(int v) {
    // 65520 is 4095 x 16, so full scale 65520 gives 255 and 2056 x 16 = 32896 gives (8388480 +
    // 32760) / 65520 = 128; adding half the divisor rounds, and the min clamps anything above full
    // scale.
    return static_cast<uint8_t>(std::min(255, (v * 255 + 32760) / 65520));
}

cv::Mat eightBit(const Image& out) {
    cv::Mat m(out.rows(), out.cols(), CV_8UC3);
    for (int y = 0; y < out.rows(); ++y) {
        for (int x = 0; x < out.cols(); ++x) {
            for (int k = 0; k < 3; ++k) {
                m.at<cv::Vec3b>(y, x)[k] = to8(out.color(k)(y, x));
            }
        }
    }
    return m;
}

const BayerSensorPlugin& plugin() {
    // A single plugin, built on the first call and reused for every node.
    static const BayerSensorPlugin instance;
    return instance;
}

// The node's output for one method, a copy of it.
Image runNode(const std::string& method, const cv::Mat& mosaic, int threads) {
    // The mosaic goes in as a one-colour image, copied row by row because each image keeps its own
    // row layout.
    Image input = makeImage(1, mosaic.rows, mosaic.cols);
    for (int y = 0; y < mosaic.rows; ++y) {
        std::memcpy(input.color(0).row(y), mosaic.ptr<uint16_t>(y),
                    static_cast<size_t>(mosaic.cols) * 2);
    }
    kestrune_bench::Producer producer;
    producer.out.setImage(input);
    std::unique_ptr<NodeImgProcDeBayering> node(
        dynamic_cast<NodeImgProcDeBayering*>(plugin().createCpuNode(
            NodeImgProcDeBayering::kType, ElementIdHashedString("debayering", "photos"),
            Brovik::ImgAlignment(), nullptr)));
    const NamedValue messages[] = {
        NamedValue("DebayerMethod", method),
        NamedValue("ImageBitDepth", 12),
        NamedValue("setNumCpuThreads", threads),
    };
    // Any message the node refuses ends the program with status 2, so no method is scored with
    // settings it did not take.
    for (const NamedValue& message : messages) {
        if (node->receiveMsg(message).returnType != Node::Handled) {
            std::fprintf(stderr, "%s: message %s refused\n", method.c_str(), message.name.c_str());
            std::exit(2);
        }
    }
    node->inPort.connect(&producer.out);
    node->process(&node->outPort, nullptr);
    // out refers into the node, which is destroyed when this function returns; hence the three
    // planes are copied into an image that outlives it.
    const Image& out = node->outPort.image;
    Image copy = makeImage(3, out.rows(), out.cols());
    for (int k = 0; k < 3; ++k) {
        Brovik::matcopy(copy.color(k), out.color(k));
    }
    return copy;
}

// OpenCV's bilinear demosaic of the 12-bit mosaic, and its VNG of the 8-bit
// one (VNG takes 8-bit input only). OpenCV 4.6's VNG result sits two rows
// high: row y holds what belongs to row y + 2, so it is moved down (the top two
// rows keep what they hold; the border is left out of the score anyway).
cv::Mat openCvBilinear(const cv::Mat& mosaic) {
    cv::Mat rgb16;
    cv::demosaicing(mosaic, rgb16, cv::COLOR_BayerGB2RGB);
    cv::Mat rgb8;
    // The factor maps 12-bit full scale 4095 to 255, and convertTo rounds and saturates.
    rgb16.convertTo(rgb8, CV_8UC3, 255.0 / 4095.0);
    return rgb8;
}

cv::Mat openCvVng(const Photo& p) {
    cv::Mat m(p.height, p.width, CV_8UC1);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // VNG is fed the photo's own 8-bit samples, not the 12-bit mosaic narrowed again.
            m.at<uint8_t>(y, x) = p.rgb[(static_cast<size_t>(y) * p.width + x) * 3 + colourAt(y, x)];
        }
    }
    cv::Mat vng;
    cv::demosaicing(m, vng, cv::COLOR_BayerGB2RGB_VNG);
    cv::Mat shifted = vng.clone();
    vng.rowRange(0, vng.rows - 2).copyTo(shifted.rowRange(2, vng.rows));
    return shifted;
}

struct Score {
    std::vector<double> psnr;  // per photo
    // changed and samples grow only when outputs are checked against a saved directory.
    uint64_t changed = 0;
    uint64_t samples = 0;
};

std::string savedName(const std::string& dir, const std::string& photo, const std::string& method) {
    return dir + "/" + photo + "." + method + ".raw";
}

// Writes the three planes in turn, each row as cols 16-bit samples in host byte order, with no
// header; compare reads the same layout back.
void save(const std::string& path, const Image& out) {
    std::ofstream file(path, std::ios::binary);
    for (int k = 0; k < 3; ++k) {
        for (int y = 0; y < out.rows(); ++y) {
            file.write(reinterpret_cast<const char*>(out.color(k).row(y)), out.cols() * 2);
        }
    }
}

void compare(const std::string& path, const Image& out, Score& score) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint16_t> row(static_cast<size_t>(out.cols()));
    for (int k = 0; k < 3; ++k) {
        for (int y = 0; y < out.rows(); ++y) {
            // A missing or short file stops the count for this output at the rows read so far.
            if (!file.read(reinterpret_cast<char*>(row.data()), out.cols() * 2)) {
                std::fprintf(stderr, "%s: short or missing\n", path.c_str());
                return;
            }
            const uint16_t* now = out.color(k).row(y);
            for (int x = 0; x < out.cols(); ++x) {
                score.changed += row[static_cast<size_t>(x)] != now[x];
            }
            score.samples += static_cast<uint64_t>(out.cols());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Node logging is silenced so only the report reaches the terminal.
    if (BasicLogger* logger = BasicLogger::instance()) {
        logger->setAllLevels(false);
    }
    bool table = false;
    int threads = 1;
    std::string saveDir;
    std::string againstDir;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--table") {
            table = true;
        } else if (arg == "--threads" && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else if (arg == "--save" && i + 1 < argc) {
            saveDir = argv[++i];
        } else if (arg == "--against" && i + 1 < argc) {
            againstDir = argv[++i];
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty()) {
        paths.assign(std::begin(kDefaultPhotos), std::end(kDefaultPhotos));
    }
    std::vector<Photo> photos;
    for (const std::string& path : paths) {
        Photo p;
        if (decode(path, p)) {
            photos.push_back(std::move(p));
        } else {
            std::fprintf(stderr, "skipped %s (not a readable JPEG)\n", path.c_str());
        }
    }
    if (photos.empty()) {
        std::fprintf(stderr, "no photographs\n");
        return 1;
    }

    const std::string bilinearName = "OpenCV bilinear";
    const std::string vngName = "OpenCV VNG";
    // OpenCV bilinear comes first and serves as the baseline every method is compared with.
    std::vector<std::string> methods = {bilinearName, vngName};
    for (const std::string& m : debayerMethodNames()) {
        methods.push_back(m);
    }
    std::map<std::string, Score> scores;
    // Every photo adds exactly one PSNR to each method, so index i of every psnr vector refers to
    // photos[i].
    for (const Photo& p : photos) {
        const cv::Mat mosaic = mosaic12(p);
        const cv::Mat ref = reference(p);
        scores[bilinearName].psnr.push_back(cpsnr(openCvBilinear(mosaic), ref));
        scores[vngName].psnr.push_back(cpsnr(openCvVng(p), ref));
        for (const std::string& m : debayerMethodNames()) {
            const Image out = runNode(m, mosaic, threads);
            cv::Mat r = ref;
            // Methods whose output is a different size are scored against the reference
            // area-resampled to that size; otherwise r shares ref's pixels.
            if (out.rows() != p.height || out.cols() != p.width) {
                cv::resize(ref, r, cv::Size(out.cols(), out.rows()), 0, 0, cv::INTER_AREA);
            }
            scores[m].psnr.push_back(cpsnr(eightBit(out), r));
            if (!saveDir.empty()) {
                save(savedName(saveDir, p.name, m), out);
            }
            if (!againstDir.empty()) {
                compare(savedName(againstDir, p.name, m), out, scores[m]);
            }
        }
    }

    // The vectors are filled by now, so this reference into the map stays valid while the report
    // reads other entries.
    const std::vector<double>& base = scores[bilinearName].psnr;
    std::printf("%zu photographs, %d thread(s); colour PSNR in dB, 8-bit, %d-pixel border out\n",
                photos.size(), threads, kBorder);
    std::printf("%-24s %7s %7s  %-22s %s\n", "method", "mean", "worst", "worst photo",
                "below OpenCV bilinear (dB)");
    for (const std::string& m : methods) {
        const std::vector<double>& v = scores[m].psnr;
        double sum = 0;
        size_t worst = 0;
        // worst holds the index of the first lowest PSNR; the mean divides by the photo count,
        // which is never zero here.
        for (size_t i = 0; i < v.size(); ++i) {
            sum += v[i];
            worst = v[i] < v[worst] ? i : worst;
        }
        std::string below;
        for (size_t i = 0; i < v.size(); ++i) {
            // Lists each photo where the method scores below bilinear, with the difference in dB,
            // which is always negative.
            if (v[i] < base[i]) {
                char item[96];
                std::snprintf(item, sizeof item, "%s%s %.2f", below.empty() ? "" : ", ",
                              photos[i].name.c_str(), v[i] - base[i]);
                below += item;
            }
        }
        std::printf("%-24s %7.2f %7.2f  %-22s %s\n", m.c_str(), sum / v.size(), v[worst],
                    photos[worst].name.c_str(), below.c_str());
    }
    if (!againstDir.empty()) {
        std::printf("\nshare of output samples that differ from %s\n", againstDir.c_str());
        for (const std::string& m : debayerMethodNames()) {
            const Score& s = scores[m];
            // A method with nothing compared shows 0 rather than dividing by zero.
            std::printf("%-24s %10.6f %%  (%llu of %llu)\n", m.c_str(),
                        s.samples ? 100.0 * s.changed / s.samples : 0.0,
                        static_cast<unsigned long long>(s.changed),
                        static_cast<unsigned long long>(s.samples));
        }
    }
    if (table) {
        std::printf("\n%-22s", "photo");
        // The header separates method names with semicolons, because the names themselves contain
        // spaces.
        for (const std::string& m : methods) {
            std::printf(" %s;", m.c_str());
        }
        std::printf("\n");
        for (size_t i = 0; i < photos.size(); ++i) {
            std::printf("%-22s", photos[i].name.c_str());
            for (const std::string& m : methods) {
                std::printf(" %6.2f", scores[m].psnr[i]);
            }
            std::printf("\n");
        }
    }
    return 0;
}
