/*
 * Checks the GPU Bayer nodes and the debayer shader generator by comparing rendered textures with
 * CPU nodes or reference images. The fixture creates each node through the plug-in and connects
 * its in port to the texture port `source`. setInput fills that texture, process runs a frame, and
 * read downloads the out port. Nodes count their program builds, pattern uploads and output
 * creations, and the tests use these counters to prove that repeated frames do no extra work and
 * that only the right messages cause a rebuild. thrownMessage catches failures thrown from process
 * as text, and logged lines are captured from SetUp onward.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Shaders/BayeringFrag.h"
#include "framework/GpuImageTransfer.h"
#include "framework/GpuPixelBuffer.h"
#include "framework/GpuTextureTransfer.h"
#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/GpuTest.h"
#include "nodes/bayer/BayerPatternColorsGpuNode.h"
#include "nodes/bayer/BayeringGpuNode.h"
#include "nodes/bayer/DeBayeringGpuNode.h"
#include "nodes/bayer/DebayerGpuShader.h"
#include "nodes/bayer/tests/BayerNodeHarness.h"
#include "nodes/bayer/tests/BayerScenes.h"

namespace {

using bayer_test::Image;
using bayer_test::makeImage;
using bayer_test::NodeHarness;
using kestrune_test::GpuTest;
using kestrune_test::thrownMessage;
using ::testing::HasSubstr;

// The four 2 x 2 layouts, each read row by row, that the pattern-driven loops walk.
const char* const kPatterns[] = {"RGGB", "BGGR", "GBRG", "GRBG"};

// Fills every plane with uniform 16-bit samples from a Mersenne Twister seeded with `seed`, so a
// given seed always yields the same image and the tests stay reproducible.
Image randomImage(int32_t colors, int32_t rows, int32_t cols, uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> sample(0, 65535);
    Image image = makeImage(colors, rows, cols);
    for (int32_t k = 0; k < colors; ++k) {
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < cols; ++c) {
                // The distribution's range 0..65535 fits unsigned short exactly, so the cast never
                // wraps.
                image.color(k)(r, c) = static_cast<unsigned short>(sample(generator));
            }
        }
    }
    return image;
}

// The largest difference of two images over the first `colors` planes.
int maximumDifference(const Image& a, const Image& b, int32_t colors) {
    // Rows and columns come from `a`, so `b` must be at least as large; callers pass two images of
    // the same size.
    int largest = 0;
    for (int32_t k = 0; k < colors; ++k) {
        for (int32_t r = 0; r < a.rows(); ++r) {
            for (int32_t c = 0; c < a.cols(); ++c) {
                // The subtraction is done in int, so a sample of 10 against 65535 gives a distance
                // of 65525 rather than a wrapped unsigned value.
                largest = std::max(largest, std::abs(int(a.color(k)(r, c)) - b.color(k)(r, c)));
            }
        }
    }
    return largest;
}

// The Bayer GPU nodes, made through the plug-in and fed from a texture port.
class BayerGpuNodeTest : public GpuTest {
protected:
    // The base setup runs first so the GPU context exists, and log capture starts before any node
    // can log. The host then answers for "out" with `source`, the port that make connects nodes
    // to.
    void SetUp() override {
        GpuTest::SetUp();
        kestrune_test::startLogCapture();
        host.answer("out", &source);
    }
    // Drains the captured log texts so one test's lines never reach the next.
    void TearDown() override { kestrune_test::takeLoggedTexts(); }

    // Creates a node of `type` with the id (type, "g"), which is why expected messages read
    // "ElementID(debayering:g)". If the created node is not a NodeType, the result is null and
    // `made` still deletes the node on return.
    template <class NodeType>
    std::unique_ptr<NodeType> make(const char* type) {
        std::unique_ptr<Node> made(
            bayer_test::plugin().createGpuNode(type, ElementIdHashedString(type, "g"), &context));
        std::unique_ptr<NodeType> node(dynamic_cast<NodeType*>(made.get()));
        if (node) {
            // Ownership has already passed to `node`; releasing `made` keeps the node from being
            // deleted twice.
            made.release();
            node->inPort.connect(&source);
        }
        return node;
    }
    // Sizes `source.texture` for the image before uploading into it, because the upload depends on
    // a prepared texture.
    void setInput(const Image& image) {
        ASSERT_FALSE(vandor::prepareTextureFor(source.texture, &context, image).isError());
        ASSERT_FALSE(vandor::uploadImage(image, source.texture).isError());
    }
    // Setting newData makes the node treat its input as changed, so each call is a full frame; the
    // warm-frame tests rely on this to show that the counters still stay put.
    static void process(NodeGpuProcMonadic& node) {
        node.inPort.newData = true;
        node.process(&node.outPort, nullptr);
    }
    // The out port's texture read back into `colors` channels.
    static Image read(NodeGpuProcMonadic& node, int32_t colors) {
        // The image takes its size from the out texture, and only `colors` channels are
        // downloaded, so asking for 3 from a four-plane output leaves alpha out.
        vandor::Texture& out = node.outPort.texture;
        Image image = makeImage(colors, out.getHeight(), out.getWidth());
        const ErrorValue downloaded = vandor::downloadImage(out, image);
        // The failure is non-fatal, so the caller still gets an image to compare.
        EXPECT_FALSE(downloaded.isError()) << downloaded.getMsg();
        return image;
    }
    // The fourth component of every texel of a four-plane texture.
    static std::vector<unsigned short> alphas(vandor::Texture& texture) {
        // Reads the texture memory as interleaved unsigned short with four components per texel,
        // so component 3 of texel i sits at 4 * i + 3.
        void* mapped = nullptr;
        std::vector<unsigned short> values;
        if (vandor::mapMemory(texture, &mapped, vandor::PixelBufferRead).isError()) {
            // An empty result would compare equal to an expected vector built from its own size,
            // so the failure must be recorded here.
            ADD_FAILURE() << "the texture could not be mapped";
            return values;
        }
        const auto* texels = static_cast<const unsigned short*>(mapped);
        // The texel count is formed in int64 so that width times height cannot overflow int.
        for (int64_t i = 0; i < int64_t(texture.getWidth()) * texture.getHeight(); ++i) {
            values.push_back(texels[4 * i + 3]);
        }
        // The mapping is undone once every alpha has been copied out.
        EXPECT_FALSE(vandor::unmapMemory(texture, vandor::PixelBufferRead).isError());
        return values;
    }

    // `host` is declared before `source`, so it is constructed first; `source` keeps a pointer to
    // it and uses the fixture's context.
    kestrune_test::PortHostNode host{ElementIdHashedString("Host", "h")};
    NodePortOutTexture source{&host, &context, "out"};
};

// ---- the debayering shader ----

TEST(DebayerGpuShader, GrbgProgramText) {
    // Pins the whole generated program for GRBG character for character, so any change of
    // whitespace or expression fails here. pixel[0..8] is the 3 x 3 neighbourhood in row order,
    // with pixel[k] sampled at offset (k % 3 - 1, k / 3 - 1). The parity tests on t and s pick one
    // of four cases.
    std::string text;
    ASSERT_FALSE(debayerFragmentSource("GRBG", text).isError());
    // The common prefix of every sample, ending in an open vec2( so that each use appends its own
    // offset.
    const std::string t = "texture2DRect(u_sImage, gl_TexCoord[0].st + vec2(";
    const std::string expected =
        "uniform sampler2DRect u_sImage;\n"
        "#define GRAD2005G_H (2.0 * (abs(pixel[3] - pixel[5]) + abs(" +
        t + "-2, -1)).r - pixel[1]) + abs(pixel[1] - " + t + "2, -1)).r) + abs(" + t +
        "-2, 1)).r - pixel[7]) + abs(pixel[7] - " + t +
        "2, 1)).r)))\n"
        "#define GRAD2005G_V (2.0 * (abs(pixel[1] - pixel[7]) + abs(" +
        t + "-1, -2)).r - pixel[3]) + abs(pixel[3] - " + t + "-1, 2)).r) + abs(" + t +
        "1, -2)).r - pixel[5]) + abs(pixel[5] - " + t +
        "1, 2)).r)))\n"
        "void main()\n"
        "{\n"
        "    vec3 vColor = vec3(0.0);\n"
        "    float pixel[9];\n"
        "    pixel[0] = " +
        t +
        "-1, -1)).r;\n"
        "    pixel[1] = " +
        t +
        "0, -1)).r;\n"
        "    pixel[2] = " +
        t +
        "1, -1)).r;\n"
        "    pixel[3] = " +
        t +
        "-1, 0)).r;\n"
        "    pixel[4] = " +
        t +
        "0, 0)).r;\n"
        "    pixel[5] = " +
        t +
        "1, 0)).r;\n"
        "    pixel[6] = " +
        t +
        "-1, 1)).r;\n"
        "    pixel[7] = " +
        t +
        "0, 1)).r;\n"
        "    pixel[8] = " +
        t +
        "1, 1)).r;\n"
        "    if (floor(mod(gl_TexCoord[0].t, 2.0)) == 0.0) {\n"
        "        if (floor(mod(gl_TexCoord[0].s, 2.0)) == 0.0) {\n"
        "            vColor.r = (pixel[3] + pixel[5]) / 2.0;\n"
        "            vColor.g = pixel[4];\n"
        "            vColor.b = (pixel[1] + pixel[7]) / 2.0;\n"
        "        } else {\n"
        "            vColor.r = pixel[4];\n"
        "            vColor.g = (pixel[3] + pixel[5] + pixel[1] + pixel[7]) / 4.0;\n"
        "            vColor.b = (pixel[0] + pixel[2] + pixel[6] + pixel[8]) / 4.0;\n"
        "        }\n"
        "    } else {\n"
        "        if (floor(mod(gl_TexCoord[0].s, 2.0)) == 0.0) {\n"
        "            vColor.r = (pixel[0] + pixel[2] + pixel[6] + pixel[8]) / 4.0;\n"
        "            vColor.g = (pixel[3] + pixel[5] + pixel[1] + pixel[7]) / 4.0;\n"
        "            vColor.b = pixel[4];\n"
        "        } else {\n"
        "            vColor.r = (pixel[1] + pixel[7]) / 2.0;\n"
        "            vColor.g = pixel[4];\n"
        "            vColor.b = (pixel[3] + pixel[5]) / 2.0;\n"
        "        }\n"
        "    }\n"
        "    gl_FragColor = vec4(vColor, 1.0);\n"
        "}\n";
    EXPECT_EQ(text, expected);
}

// Per pattern, the interpolation of red, green and blue in the cases (0, 0),
// (1, 0), (0, 1), (1, 1): C centre, E four edge neighbours, D four diagonals,
// H left and right, V upper and lower.
TEST(DebayerGpuShader, CaseTableOfEveryPattern) {
    // Each cases string holds four groups of three letters: one group per parity case in program
    // order, and one letter each for red, green and blue. For GRBG the first group, "HCV", says
    // that at a green site red comes from the left and right neighbours and blue from the upper
    // and lower ones.
    const struct {
        const char* pattern;
        const char* cases;
    } table[] = {
        {"GRBG", "HCV CED DEC VCH"},
        {"RGGB", "CED HCV VCH DEC"},
        {"BGGR", "DEC VCH HCV CED"},
        {"GBRG", "VCH DEC CED HCV"},
    };
    // Maps each exact right-hand side to its letter; anything else shows as '?', so a changed
    // expression fails the comparison visibly.
    const std::map<std::string, char> letters{
        {"pixel[4]", 'C'},
        {"(pixel[3] + pixel[5] + pixel[1] + pixel[7]) / 4.0", 'E'},
        {"(pixel[0] + pixel[2] + pixel[6] + pixel[8]) / 4.0", 'D'},
        {"(pixel[3] + pixel[5]) / 2.0", 'H'},
        {"(pixel[1] + pixel[7]) / 2.0", 'V'},
    };
    for (const auto& row : table) {
        std::string text;
        ASSERT_FALSE(debayerFragmentSource(row.pattern, text).isError()) << row.pattern;
        // Each assignment is "vColor.<channel> = <expression>;" on its own line.
        std::string found;
        int count = 0;
        const std::string head = "vColor.";
        // Neither the declaration of vColor nor the final vec4(vColor, 1.0) has a dot after the
        // name, so only the channel assignments are visited, twelve for a well-formed program.
        for (size_t at = text.find(head); at != std::string::npos;
             at = text.find(head, at + 1), ++count) {
            const size_t equals = text.find(" = ", at);
            const size_t end = text.find(";\n", at);
            ASSERT_NE(end, std::string::npos);
            // A space goes before every third letter after the first, giving the table's grouping;
            // count % 3 also names the channel expected next: r, then g, then b.
            found += count > 0 && count % 3 == 0 ? " " : "";
            EXPECT_EQ(text[at + head.size()], "rgb"[count % 3]) << row.pattern;
            // The expression is the text between " = " and ";\n" of the same assignment.
            const auto letter = letters.find(text.substr(equals + 3, end - equals - 3));
            found += letter == letters.end() ? '?' : letter->second;
        }
        // A program with more or fewer assignments yields a string of another length and fails
        // here.
        EXPECT_EQ(found, row.cases) << row.pattern;
    }
}

TEST(DebayerGpuShader, PatternsWithoutACaseAreRefused) {
    // Lower case, a repeated colour, three or five letters and an empty name all lack a case, and
    // the output string must be left as it was.
    for (const char* pattern : {"grbg", "RRGG", "RGB", "", "GRBGX"}) {
        std::string text = "kept";
        const ErrorValue refused = debayerFragmentSource(pattern, text);
        EXPECT_EQ(refused.getMsg(), std::string("Unsupported pattern case '") + pattern + "'.");
        EXPECT_EQ(text, "kept");
    }
}

// ---- the debayering node ----

TEST_F(BayerGpuNodeTest, DebayeringMessages) {
    // A freshly created node holds GRBG.
    std::unique_ptr<DeBayeringGpuNode> node = make<DeBayeringGpuNode>("debayering");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->pattern, "GRBG");
    // The pattern inside the message is in upper case, because the node normalises before it
    // checks.
    auto refused = [](const char* pattern, const char* reason) {
        return std::string("ElementID(debayering:g): cannot process message: Invalid pattern '") +
               pattern + "'. Pattern must have four components of type R, G and B (but " + reason +
               ").";
    };
    // The rows run in order on one node, so each row's expected pattern is what the node holds
    // after that row and every earlier one. " rggb\t" is trimmed and upper-cased to RGGB and
    // counts as a change, while "grbg" right after creation and a repeated "RGGB" match what is
    // held and change nothing. Every failed row leaves GRBG. Sending 128 reports no change, so
    // that is the threshold held at that point; 64 then changes it.
    const struct {
        const char* name;
        boost::any value;
        Node::MsgReturnType type;
        bool changed;
        const char* pattern;
        std::string text;
    } cases[] = {
        {"pattern", std::string("grbg"), Node::Handled, false, "GRBG", ""},
        {"pattern", std::string(" rggb\t"), Node::Handled, true, "RGGB", ""},
        {"pattern", std::string("RGGB"), Node::Handled, false, "RGGB", ""},
        {"pattern", std::string(" grbg "), Node::Handled, true, "GRBG", ""},
        {"pattern", std::string("rgb"), Node::Failed, false, "GRBG",
         refused("RGB", "has 3 components")},
        {"pattern", std::string("rggbx"), Node::Failed, false, "GRBG",
         refused("RGGBX", "has 5 components")},
        {"pattern", std::string("rgxb"), Node::Failed, false, "GRBG",
         refused("RGXB", "has invalid color X")},
        {"pattern", std::string("rbgg"), Node::Failed, false, "GRBG",
         refused("RBGG", "green pixels are not diagonal")},
        {"pattern", std::string("gggg"), Node::Failed, false, "GRBG",
         refused("GGGG", "has incorrect color counts")},
        {"threshold", 128, Node::Handled, false, "GRBG", ""},
        {"threshold", 64, Node::Handled, true, "GRBG", ""},
        {"DebayerMethod", std::string("Q50"), Node::Handled, false, "GRBG", ""},
        {"DebayerMethod", std::string("Zizov"), Node::Failed, false, "GRBG",
         "ElementID(debayering:g): cannot process message: XX (11) invalid debayer method "
         "'Zizov'"},
        {"ImageBitDepth", 12, Node::UnknownMessage, false, "GRBG", ""},
    };
    for (const auto& c : cases) {
        // Cleared before each message so the checks below see only what this message set; every
        // row expects outputsDirty and shaderDirty to agree.
        node->shaderDirty = false;
        const Node::MsgResult answer = node->receiveMsg(NamedValue(c.name, c.value));
        EXPECT_EQ(answer.returnType, c.type) << c.name << " " << answer.getMsg();
        EXPECT_EQ(answer.outputsDirty, c.changed) << c.name;
        EXPECT_EQ(node->shaderDirty, c.changed) << c.name;
        EXPECT_EQ(node->pattern, c.pattern) << c.name;
        if (!c.text.empty()) {
            EXPECT_EQ(answer.getMsg(), c.text);
        }
    }
    EXPECT_EQ(node->threshold, 64);
    // A value of the wrong type keeps what was stored.
    for (const char* name : {"pattern", "threshold"}) {
        // 2.5 is a double, neither a string nor an integer, so both names refuse it.
        const Node::MsgResult answer = node->receiveMsg(NamedValue(name, 2.5));
        EXPECT_EQ(answer.returnType, Node::Failed) << name;
        EXPECT_THAT(answer.getMsg(), HasSubstr("invalid data type")) << name;
    }
    EXPECT_EQ(node->pattern, "GRBG");
    EXPECT_EQ(node->threshold, 64);
}

// Q50 is the plain bilinear with the edge samples repeated, in every pattern
// and at sizes down to one texel; alpha is full.
TEST_F(BayerGpuNodeTest, Q50IsPlainBilinearWithEdgesRepeated) {
    // Odd sizes and a single texel put most or all samples on an edge, where the reference repeats
    // edge samples.
    const struct {
        const char* pattern;
        int32_t rows;
        int32_t cols;
    } cases[] = {
        {"RGGB", 48, 64}, {"BGGR", 48, 64}, {"GBRG", 48, 64},
        {"GRBG", 48, 64}, {"GRBG", 5, 7},   {"RGGB", 1, 1},
    };
    // Each case gets its own seed and so a different mosaic.
    uint32_t seed = 1;
    for (const auto& c : cases) {
        const Image mosaic = randomImage(1, c.rows, c.cols, seed++);
        setInput(mosaic);
        // Each case uses a new node, so the pattern message is its only difference from a default
        // node.
        std::unique_ptr<DeBayeringGpuNode> node = make<DeBayeringGpuNode>("debayering");
        ASSERT_EQ(node->receiveMsg(NamedValue("pattern", std::string(c.pattern))).returnType,
                  Node::Handled);
        process(*node);
        // The out port must carry the node's own output texture, not its input passed through.
        ASSERT_EQ(node->outPort.texture.getId(), node->outputTexture.getId());
        EXPECT_EQ(node->outputTexture.getPlanes(), 4);
        const Image out = read(*node, 3);
        const Image expected = bayer_test::plainBilinear(mosaic, c.pattern, true);
        // One step of difference is allowed for rounding between the shader's floats and the
        // integer reference.
        EXPECT_LE(maximumDifference(out, expected, 3), 1) << c.pattern << " " << c.cols;
        const std::vector<unsigned short> alpha = alphas(node->outputTexture);
        // Every alpha must be full, 65535.
        EXPECT_EQ(alpha, std::vector<unsigned short>(alpha.size(), 65535)) << c.pattern;
    }
}

// Warm frames build, create and change nothing; "threshold" rebuilds the
// program with the same result; a failed build is tried again.
TEST_F(BayerGpuNodeTest, DebayeringRebuildsOnlyWhenAsked) {
    // The first frame builds the program and creates the output. Twenty more frames, each with new
    // data, must build and create nothing more and keep the same texture id.
    setInput(randomImage(1, 16, 24, 7));
    std::unique_ptr<DeBayeringGpuNode> node = make<DeBayeringGpuNode>("debayering");
    process(*node);
    const Image first = read(*node, 3);
    const uint32_t outId = node->outputTexture.getId();
    for (int frame = 0; frame < 20; ++frame) {
        process(*node);
    }
    EXPECT_EQ(node->shaderBuilds, 1);
    EXPECT_EQ(node->outputCreations, 1);
    EXPECT_EQ(node->outputTexture.getId(), outId);

    // A threshold change marks the out port dirty. The next frame rebuilds once and clears the
    // flag, and the image stays equal to the first.
    ASSERT_EQ(node->receiveMsg(NamedValue("threshold", 12)).returnType, Node::Handled);
    EXPECT_TRUE(node->outPort.dirty);
    process(*node);
    EXPECT_EQ(node->shaderBuilds, 2);
    EXPECT_FALSE(node->outPort.dirty);
    EXPECT_TRUE(bayer_test::samePlanes(read(*node, 3), first));

    // A pattern that no message would let through: the build fails and stays due.
    node->pattern = "RRGG";
    node->shaderDirty = true;
    EXPECT_EQ(thrownMessage([&] { process(*node); }),
              "Processing failed in node ElementID(debayering:g).\n  - Unsupported pattern case "
              "'RRGG'.");
    // Because the build failed, shaderDirty stays set and the next frame tries again; the output
    // texture is not recreated.
    EXPECT_TRUE(node->shaderDirty);
    EXPECT_EQ(node->outputTexture.getId(), outId);
    // With a valid pattern the retried build succeeds and renders the same image as the first
    // frame.
    node->pattern = "GRBG";
    process(*node);
    EXPECT_FALSE(node->shaderDirty);
    EXPECT_TRUE(bayer_test::samePlanes(read(*node, 3), first));
    // The failure was logged as well as thrown, and the log has been captured since SetUp.
    EXPECT_THAT(kestrune_test::takeLoggedTexts(),
                testing::Contains(HasSubstr("Process failed: Unsupported pattern case 'RRGG'.")));
}

TEST_F(BayerGpuNodeTest, MethodsWithoutAGpuFormFailEveryFrame) {
    // The input is 14 x 10 (width x height).
    setInput(randomImage(1, 10, 14, 3));
    const struct {
        const char* method;
        const char* reason;
        int32_t width;
        int32_t height;
    } cases[] = {
        {"NearestRel", "DebayerNearestRelCuda not yet implemented", 14, 10},
        {"VerySimple", "selected debayer method is implemented for CPU only", 14, 10},
        {"ZOK-OXEL-mix-1B", "selected debayer method is implemented for CPU only", 14, 10},
        {"Bilinear", "Compiled without CUDA", 7, 5},
    };
    for (const auto& c : cases) {
        std::unique_ptr<DeBayeringGpuNode> node = make<DeBayeringGpuNode>("debayering");
        // One default frame runs first to record the id of the output texture made for the default
        // method.
        process(*node);
        const uint32_t q50Output = node->outputTexture.getId();
        // The method message is accepted; the refusal comes only when processing.
        ASSERT_EQ(node->receiveMsg(NamedValue("DebayerMethod", std::string(c.method))).returnType,
                  Node::Handled);
        // Two frames show that the failure repeats rather than happening once, and the out port
        // stays dirty after each.
        for (int frame = 0; frame < 2; ++frame) {
            EXPECT_EQ(
                thrownMessage([&] { process(*node); }),
                std::string("Processing failed in node ElementID(debayering:g).\n  - ") + c.reason)
                << c.method;
            EXPECT_TRUE(node->outPort.dirty);
        }
        // The output is prepared at the method's size before the method fails.
        EXPECT_EQ(node->outputTexture.getWidth(), c.width) << c.method;
        EXPECT_EQ(node->outputTexture.getHeight(), c.height) << c.method;
        // Only Bilinear's 7 x 5, half of 14 x 10, differs from the first output, so only there is
        // a second texture created and the id changed.
        EXPECT_EQ(node->outputTexture.getId() == q50Output, c.width == 14) << c.method;
        EXPECT_EQ(node->outputCreations, c.width == 14 ? 1 : 2) << c.method;
    }
}

TEST_F(BayerGpuNodeTest, DisabledNodesPassTheirInputOnWithoutAProgram) {
    setInput(randomImage(1, 4, 6, 5));
    std::unique_ptr<DeBayeringGpuNode> debayering = make<DeBayeringGpuNode>("debayering");
    std::unique_ptr<BayerPatternColorsGpuNode> colours =
        make<BayerPatternColorsGpuNode>("BayerPatternColors");
    std::unique_ptr<BayeringGpuNode> bayering = make<BayeringGpuNode>("Bayering");
    // All three node types share NodeGpuProcMonadic, so one loop drives them through the base.
    for (NodeGpuProcMonadic* node : std::initializer_list<NodeGpuProcMonadic*>{
             debayering.get(), colours.get(), bayering.get()}) {
        ASSERT_EQ(node->receiveMsg(NamedValue("disable", true)).returnType, Node::Handled);
        process(*node);
        // A disabled node puts the input texture itself on its out port, with the same id.
        EXPECT_EQ(node->outPort.texture.getId(), source.texture.getId());
    }
    // No node built a program, which shows that the pass-through skips the build.
    EXPECT_EQ(debayering->shaderBuilds, 0);
    EXPECT_EQ(colours->shaderBuilds, 0);
    EXPECT_EQ(bayering->shaderBuilds, 0);
}

// ---- pattern colours ----

TEST_F(BayerGpuNodeTest, PatternColoursEqualTheCpuNodeInFourPlanes) {
    // One GPU node serves all four patterns while each pattern gets a fresh CPU node, so the GPU
    // node must follow each change.
    const Image mosaic = randomImage(1, 12, 18, 11);
    setInput(mosaic);
    std::unique_ptr<BayerPatternColorsGpuNode> gpu =
        make<BayerPatternColorsGpuNode>("BayerPatternColors");
    // Starting from the default GRBG, each pattern differs from the one held before it, so each
    // message is a change.
    for (const char* pattern : kPatterns) {
        NodeHarness<BayerPatternColorsCpuNode> cpu;
        ASSERT_EQ(cpu.send("pattern", std::string(pattern)).returnType, Node::Handled);
        cpu.setInput(mosaic);
        const Image& expected = cpu.run();
        ASSERT_EQ(gpu->receiveMsg(NamedValue("pattern", std::string(pattern))).returnType,
                  Node::Handled);
        process(*gpu);
        // A one-plane mosaic still gives green and blue.
        EXPECT_EQ(gpu->outputTexture.getPlanes(), 4);
        // Only the first three planes are compared, and they must match the CPU result exactly.
        EXPECT_TRUE(bayer_test::samePlanes(read(*gpu, 3), expected)) << pattern;
    }
    // The pattern was uploaded once per change, the program built once.
    EXPECT_EQ(gpu->texelUploads, 4);
    EXPECT_EQ(gpu->shaderBuilds, 1);
    EXPECT_EQ(gpu->outputCreations, 1);
    // A frame with no pattern change must upload nothing. The single program build above shows
    // that pattern changes are uploaded, not compiled.
    process(*gpu);
    EXPECT_EQ(gpu->texelUploads, 4);
}

// Under the default GRBG the single texel is the green site of the first cell, so only plane 1
// keeps 4321.
TEST_F(BayerGpuNodeTest, PatternColoursOfOneTexel) {
    Image mosaic = makeImage(1, 1, 1);
    mosaic.color(0)(0, 0) = 4321;
    setInput(mosaic);
    std::unique_ptr<BayerPatternColorsGpuNode> gpu =
        make<BayerPatternColorsGpuNode>("BayerPatternColors");
    process(*gpu);
    const Image out = read(*gpu, 3);
    // GRBG: the first letter is green.
    EXPECT_EQ(out.color(0)(0, 0), 0);
    EXPECT_EQ(out.color(1)(0, 0), 4321);
    EXPECT_EQ(out.color(2)(0, 0), 0);
}

// ---- bayering ----

TEST_F(BayerGpuNodeTest, BayeringEqualsTheCpuNodeWithGainsAndOffsets) {
    // Mixed case, spaces and a tab check that both nodes normalise patterns alike.
    const Image rgb = randomImage(3, 12, 18, 21);
    setInput(rgb);
    for (const char* pattern : {"grbg", "RGGB", " bggr ", "gbrg\t"}) {
        NodeHarness<BayeringCpuNode> cpu;
        // Fresh nodes for each pattern, so only these messages set their state.
        std::unique_ptr<BayeringGpuNode> gpu = make<BayeringGpuNode>("Bayering");
        const std::vector<NamedValue> messages{
            NamedValue("Pattern", std::string(pattern)), NamedValue("R-G Gain", 2.0),
            NamedValue("R-G Offset", 100), NamedValue("B-G Gain", 2.0),
            NamedValue("B-G Offset", 100)};
        // The same messages go to both nodes, and each must accept them.
        for (const NamedValue& message : messages) {
            ASSERT_EQ(cpu.node->receiveMsg(message).returnType, Node::Handled);
            ASSERT_EQ(gpu->receiveMsg(message).returnType, Node::Handled);
        }
        cpu.setInput(rgb);
        const Image& expected = cpu.run();
        process(*gpu);
        // The output mosaic has one plane.
        EXPECT_EQ(gpu->outputTexture.getPlanes(), 1);
        const Image out = read(*gpu, 1);
        // One step is allowed for rounding between the shader and the CPU node.
        EXPECT_LE(maximumDifference(out, expected, 1), 1) << pattern;
        // Doubled greens above 32717 are clamped.
        int clamped = 0;
        for (int32_t r = 0; r < out.rows(); ++r) {
            for (int32_t c = 0; c < out.cols(); ++c) {
                clamped += out.color(0)(r, c) == 65535;
            }
        }
        // With random input, some doubled greens must reach the clamp, so the clamp itself is
        // exercised.
        EXPECT_GT(clamped, 0) << pattern;
    }
}

// An invalid pattern fails every frame instead of giving black, keeping the
// last output; a valid one renders again. Warm frames upload nothing.
TEST_F(BayerGpuNodeTest, BayeringChecksItsPattern) {
    const Image rgb = randomImage(3, 6, 8, 31);
    setInput(rgb);
    std::unique_ptr<BayeringGpuNode> gpu = make<BayeringGpuNode>("Bayering");
    process(*gpu);
    // The default pattern is GRBG.
    EXPECT_EQ(gpu->normalisedPattern(), "GRBG");
    const Image first = read(*gpu, 1);
    for (int frame = 0; frame < 5; ++frame) {
        process(*gpu);
    }
    // Five warm frames after the first leave every counter at one.
    EXPECT_EQ(gpu->shaderBuilds, 1);
    EXPECT_EQ(gpu->texelUploads, 1);
    EXPECT_EQ(gpu->outputCreations, 1);

    // The message itself is accepted; the pattern is checked on each frame.
    ASSERT_EQ(gpu->receiveMsg(NamedValue("Pattern", std::string("rgb"))).returnType, Node::Handled);
    for (int frame = 0; frame < 2; ++frame) {
        // Each failing frame throws the same text, so the check is not made only once.
        EXPECT_EQ(thrownMessage([&] { process(*gpu); }),
                  "Processing failed in node ElementID(Bayering:g).\n  - Invalid pattern 'RGB'. "
                  "Pattern must have four components of type R, G and B (but has 3 components)");
    }
    // The last good output is still in place.
    EXPECT_TRUE(bayer_test::samePlanes(read(*gpu, 1), first));
    ASSERT_EQ(gpu->receiveMsg(NamedValue("Pattern", std::string("GRBG"))).returnType,
              Node::Handled);
    process(*gpu);
    EXPECT_TRUE(bayer_test::samePlanes(read(*gpu, 1), first));
    // Restoring GRBG uploads the pattern a second time and renders the first image again from the
    // unchanged input.
    EXPECT_EQ(gpu->texelUploads, 2);
}

TEST(BayerGpuPrograms, SourcesOfTheTwins) {
    // The pattern-colours program copies the red channel, the mosaic's only one, into red, green
    // and blue, keeps alpha, and multiplies the result by the uPattern sample at half the texture
    // coordinate.
    EXPECT_EQ(
        std::string(BayerPatternColorsGpuNode::fragmentSource()),
        "uniform sampler2DRect uImage;\nuniform sampler2D     uPattern;\nvoid main()\n{\nvec4 "
        "inpix  = texture2DRect(uImage, gl_FragCoord.xy).rgba;\nvec4 bay = "
        "vec4(inpix.r,inpix.r,inpix.r,inpix.a);\ngl_FragColor= bay*texture2D(uPattern, "
        "gl_TexCoord[0].st / 2.0);\n}\n");
    const std::string bayering = BayeringGpuNode::fragmentSource();
    // The bayering program is exactly the generated Shaders::BayeringFrag constant.
    EXPECT_EQ(bayering, Shaders::BayeringFrag);
    // The first line ends right after "enable", whose six letters are counted from its start.
    EXPECT_EQ(bayering.find('\n'), bayering.find("enable") + 6);
    // The text must begin with exactly this first line and the start of the next, with no break
    // after "here".
    EXPECT_EQ(bayering.find("// Put your fragment shader code here#extension "
                            "GL_ARB_texture_rectangle : enable\nuniform sampler2DRect uImage;"),
              0u);
    // Each output sample is the dot product of colour and pattern, scaled by gainOffset.r.
    EXPECT_THAT(bayering, HasSubstr("dot(color.rgb , pattern.rgb)  * gainOffset.r"));
}

}  // namespace
