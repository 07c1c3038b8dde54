/*
 * Tests the camera-curve plugin and its table export. The first tests query the plugin for its
 * node types, versions, flags, ports, parameter declarations and defaults, and check these against
 * the shared CurveParameterTables, then check which CPU and GPU node classes it creates. The rest
 * exercise the TableLuts attribute and the CurveTableFiles writers, which write curve tables as
 * text files into a folder. Each export test makes a fresh per-process folder with makeFolder,
 * inspects it with fileText and filesIn, and removes it with rm -rf at the end.
 */
#include "nodes/curves/CameraLutsPlugin.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/tests/AnswerWithin.h"
#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/ReportedParameters.h"
#include "nodes/curves/CurveParameterTables.h"
#include "nodes/curves/CurveTableFiles.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A fresh plugin for each test, so no attribute set in one test reaches another.
class CameraLutsPluginTest : public ::testing::Test {
protected:
    CameraLutsPlugin plugin;
};

// Copies the C strings the plugin returns into std::string values so that gmock matchers compare
// text rather than pointers; the plugin's order is kept.
std::vector<std::string> typeNames(const CameraLutsPlugin& plugin) {
    std::vector<std::string> names;
    for (const char* name : plugin.getNodeTypes()) {
        names.emplace_back(name);
    }
    return names;
}

// ElementsAre checks order as well as membership, so the plugin must list its types in exactly
// this order.
TEST_F(CameraLutsPluginTest, TypesVersionsAndFlags) {
    EXPECT_THAT(typeNames(plugin), ElementsAre("Camera2VideoCurve", "Camera2VideoCurveV3",
                                               "GammaCurveV3", "LogK", "LogKv3", "QLut12to16",
                                               "QLut16to12", "ToneMapCurve", "ToneMapCurveV3"));
    EXPECT_EQ(plugin.getFeatureLevel(), 7);
    // build is the fourth version field. parameters must match both the declared map's size and
    // the table's size, so a declaration missing from either side fails. Both QLut types are
    // checked against the one qLut table.
    const struct {
        const char* type;
        uint32_t build;
        size_t parameters;
        const CurveParameterTables::Table* table;
    } cases[] = {
        {"LogK", 4, 12, &CurveParameterTables::logK()},
        {"LogKv3", 3, 13, &CurveParameterTables::logKv3()},
        {"ToneMapCurve", 3, 8, &CurveParameterTables::toneMapCurve()},
        {"ToneMapCurveV3", 10, 18, &CurveParameterTables::toneMapCurveV3()},
        {"Camera2VideoCurve", 3, 16, &CurveParameterTables::camera2VideoCurve()},
        {"Camera2VideoCurveV3", 3, 16, &CurveParameterTables::camera2VideoCurveV3()},
        {"GammaCurveV3", 2, 7, &CurveParameterTables::gammaCurveV3()},
        {"QLut16to12", 5, 5, &CurveParameterTables::qLut()},
        {"QLut12to16", 5, 5, &CurveParameterTables::qLut()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Pre-filled with 9 so that a field getVersion left unwritten shows up as a mismatch.
        uint32_t v[4] = {9, 9, 9, 9};
        plugin.getVersion(c.type, v[0], v[1], v[2], v[3]);
        EXPECT_THAT(v, ElementsAre(1u, 0u, 0u, c.build));
        EXPECT_TRUE(plugin.hasCpu(c.type));
        EXPECT_TRUE(plugin.hasGpu(c.type));
        EXPECT_TRUE(plugin.canBeDisabled(c.type));
        EXPECT_THAT(plugin.getDescription(c.type), ElementsAre("OXEL Cameras"));
        std::vector<std::string> in, out;
        plugin.getPortNames(c.type, in, out);
        EXPECT_THAT(in, ElementsAre("in"));
        EXPECT_THAT(out, ElementsAre("out"));
        // Every declaration, type and default is the table's.
        MessageDeclarationMap declared;
        plugin.getParameters(c.type, declared);
        ASSERT_EQ(declared.size(), c.parameters);
        ASSERT_EQ(c.table->size(), c.parameters);
        // Custom-typed parameters have no text default, and getParameterDefault returns null for
        // them. Every other entry must return the table's exact text.
        for (const NodeMessage& entry : *c.table) {
            ASSERT_EQ(declared.count(entry.name), 1u) << entry.name;
            EXPECT_EQ(declared[entry.name].type, entry.type) << entry.name;
            const char* text = plugin.getParameterDefault(c.type, entry.name);
            if (entry.type == MessageTypeCustom) {
                EXPECT_EQ(text, nullptr);
            } else {
                ASSERT_NE(text, nullptr) << entry.name;
                EXPECT_EQ(std::string(text), entry.text) << entry.name;
            }
        }
        // The node is only created and destroyed here; its alignment is default-built and the last
        // argument is null.
        std::unique_ptr<Node> node(plugin.createCpuNode(c.type, ElementIdHashedString(c.type, "n"),
                                                        Brovik::ImgAlignment(), nullptr));
        ASSERT_NE(node, nullptr);
        // Building a GPU node makes no GL call: the context is used from init on.
        std::unique_ptr<Node> gpu(
            plugin.createGpuNode(c.type, ElementIdHashedString(c.type, "g"), nullptr));
        EXPECT_NE(dynamic_cast<CurveLutGpuNode*>(gpu.get()), nullptr) << c.type;
    }
    // An unknown type zeroes all four version fields, which is why they start at 9. It also has an
    // empty description and no CPU node.
    uint32_t v[4] = {9, 9, 9, 9};
    plugin.getVersion("Nope", v[0], v[1], v[2], v[3]);
    EXPECT_THAT(v, ElementsAre(0u, 0u, 0u, 0u));
    EXPECT_TRUE(plugin.getDescription("Nope").empty());
    EXPECT_EQ(plugin.createCpuNode("Nope", ElementIdHashedString("Nope", "n"),
                                   Brovik::ImgAlignment(), nullptr),
              nullptr);
}

// Defaults are compared as text, so number formatting matters: LogK's Asa is "400.000000", while
// ToneMapCurveV3's Asa is "400". "Preset" and "unknown" return null, which shows that names are
// matched case-sensitively. An empty allowed list means the parameter takes free values.
TEST_F(CameraLutsPluginTest, ParameterAnswers) {
    const struct {
        const char* type;
        const char* name;
        const char* defaultText;  // null: no default
        std::vector<std::string> allowed;
    } cases[] = {
        {"LogK", "nominalSpeed", "400.000000", {}},
        {"LogK", "blackSignal", "0.003907", {}},
        {"LogK", "blackOffset", "0.000977", {}},
        {"LogK", "encodingGain", "0.256598", {}},
        {"LogK", "encodingOffset", "0.391007", {}},
        {"LogK", "Asa", "400.000000", {}},
        {"LogK", "preset", "Torva", {"Torva", "Q50", "free"}},
        {"LogK", "Preset", nullptr, {}},
        {"LogKv3", "cutPoint", "0.111111", {}},
        {"LogKv3", "encodingBlack", "0.092864", {}},
        {"LogKv3", "preset", "Torva", {"Torva", "free"}},
        {"ToneMapCurve", "preset", "Torva", {"Torva", "Q50", "free"}},
        {"ToneMapCurveV3", "Asa", "400", {}},
        {"ToneMapCurveV3", "lookLutData", nullptr, {}},
        {"ToneMapCurveV3", "lookLut", "", {}},
        {"ToneMapCurveV3", "shoulder", "2.000000", {}},
        {"ToneMapCurveV3", "preset", "Torva", {"Torva", "free"}},
        {"ToneMapCurveV3", "toneMapping", "Camera", {"Camera", "LCC", "Look"}},
        {"ToneMapCurveV3", "unknown", nullptr, {}},
        {"Camera2VideoCurve", "preset", "Torva", {"Torva", "Q50", "free"}},
        {"Camera2VideoCurve", "lutBitDepth", "16", {}},
        {"Camera2VideoCurveV3", "preset", "Torva", {"Torva", "free"}},
        {"Camera2VideoCurveV3", "shoulder", "2.000000", {}},
        {"GammaCurveV3", "colorSpace", "ITU709", {"ITU709", "P3", "free"}},
        {"GammaCurveV3", "power", "1.000000", {}},
        {"QLut12to16", "setQuantizationPoints", "1023,2047,4095,8191,16383,32767,65535", {}},
        {"QLut12to16", "setQuantizationLevels", "", {}},
        {"QLut16to12", "setNumCpuThreads", "1", {}},
        {"QLut16to12", "setThreadingModel", "default", {}},
        {"QLut16to12", "setThreadingGroupId", "default", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.name);
        const char* text = plugin.getParameterDefault(c.type, c.name);
        if (c.defaultText == nullptr) {
            EXPECT_EQ(text, nullptr);
        } else {
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::string(text), c.defaultText);
        }
        // rfind(prefix, 0) == 0 is a starts-with test; the setThreading names skip the
        // allowed-values check, and only their defaults are checked.
        if (std::string(c.name).rfind("setThreading", 0) != 0) {
            EXPECT_THAT(plugin.getAllowedValues(c.type, c.name), ElementsAreArray(c.allowed));
        }
    }
    // The expected list fixes the map's iteration order: byte order, so "Asa" comes before
    // "blackOffset".
    MessageDeclarationMap logK;
    plugin.getParameters("LogK", logK);
    std::vector<std::string> names;
    for (const auto& entry : logK) {
        names.push_back(entry.first);
    }
    EXPECT_THAT(names,
                ElementsAre("Asa", "blackOffset", "blackSignal", "encodingGain", "encodingOffset",
                            "maxValue", "midGraySignal", "nominalSpeed", "preset",
                            "setNumCpuThreads", "setThreadingGroupId", "setThreadingModel"));
}

// The rows come from the nodes' own declarations. Camera2VideoCurveV3 reports
// the version-3 table over the version-1 node (ParameterAnswers).
TEST_F(CameraLutsPluginTest, ReportsWhatAFreshNodeDeclares) {
    for (const char* type : plugin.getNodeTypes()) {
        // Compared as std::string so the type names are matched by text, not by pointer.
        if (std::string(type) != Camera2VideoCurveV3NodeInterface::kType) {
            kestrune_test::expectReportedAsDeclared(plugin, type);
        }
    }
}

TEST_F(CameraLutsPluginTest, CreatedNodes) {
    // Each call returns its own owning pointer. A temporary from make lives until the end of the
    // full expression, so the dynamic_cast on .get() stays valid within that expression.
    const auto make = [&](const char* type) {
        return std::unique_ptr<Node>(plugin.createCpuNode(type, ElementIdHashedString(type, "n"),
                                                          Brovik::ImgAlignment(), nullptr));
    };
    // Camera2VideoCurveV3 gets the version-1 CPU node class.
    EXPECT_NE(dynamic_cast<Camera2VideoCurveCpuNode*>(make("Camera2VideoCurveV3").get()), nullptr);
    const auto down = make("QLut16to12");
    const auto up = make("QLut12to16");
    ASSERT_NE(dynamic_cast<QLutCpuNode*>(down.get()), nullptr);
    ASSERT_NE(dynamic_cast<QLutCpuNode*>(up.get()), nullptr);
    // Both QLut types share one node class: direction 1 for 16-to-12 and 0 for 12-to-16.
    EXPECT_EQ(dynamic_cast<QLutCpuNode*>(down.get())->direction(), 1);
    EXPECT_EQ(dynamic_cast<QLutCpuNode*>(up.get())->direction(), 0);
    EXPECT_NE(dynamic_cast<ToneMapCurveV3CpuNode*>(make("ToneMapCurveV3").get()), nullptr);
}

// A private folder under the test's temporary directory.
std::string makeFolder(const char* name) {
    // An unset or empty TMPDIR falls back to /tmp. The process id in the name keeps concurrent
    // runs of the test binary out of each other's folders.
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                         "/curves-" + name + "-" + std::to_string(::getpid());
    // Removes anything an earlier run with the same id left behind, so that mkdir with mode 0700
    // can succeed.
    const std::string command = "rm -rf '" + folder + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0);
    return folder;
}

std::string fileText(const std::string& path) {
    // Binary mode, so the bytes are compared exactly as written; a missing file gives an empty
    // string.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

size_t filesIn(const std::string& folder) {
    size_t count = 0;
    // ls -A counts hidden entries but not . and ... The count goes to a sibling file beside the
    // folder, so the count file does not count itself. If the command fails, the result is 0.
    const std::string command = "ls -A '" + folder + "' | wc -l > '" + folder + ".count'";
    if (std::system(command.c_str()) == 0) {
        std::ifstream(folder + ".count") >> count;
    }
    std::remove((folder + ".count").c_str());
    return count;
}

TEST_F(CameraLutsPluginTest, TableLutsAttribute) {
    // An empty text value is accepted without an error.
    EXPECT_FALSE(plugin.setAttribute("TableLuts", std::string()).isError());
    const struct {
        const char* name;
        boost::any value;
        const char* message;
    } refused[] = {
        {"TableLut", std::string("x"), "unkown attribute 'TableLut'"},
        {"TableLutsX", std::string("x"), "unkown attribute 'TableLutsX'"},
        {"tableluts", std::string("x"), "unkown attribute 'tableluts'"},
        {"TableLuts", 42, "attribute 'TableLuts' needs a text value"},
        {"TableLuts", std::string("/nonexistent-curves-folder/"),
         "failed to write lut file '/nonexistent-curves-folder/LogKv3_0050_asa.lut': No such "
         "file or directory"},
    };
    for (const auto& c : refused) {
        const ErrorValue result = plugin.setPluginParameter(c.name, c.value);
        EXPECT_TRUE(result.isError()) << c.name;
        EXPECT_EQ(result.getMsg(), c.message);
    }
    // A folder that cannot be written (even with every right) stops the first
    // writer at its first file, and no other writer runs.
    const ErrorValue result = plugin.setAttribute("TableLuts", std::string("/proc/"));
    EXPECT_EQ(result.getMsg(),
              "failed to write lut file '/proc/LogKv3_0050_asa.lut': No such file or directory");
    // The gamma table's absence shows that writers after the first never ran.
    EXPECT_NE(::access("/proc/GammaCurveV3_ITU709.lut", F_OK), 0);
}

TEST(CurveTableFilesTest, FirstAndLastNamesAndContent) {
    const std::vector<int>& all = CurveTableFiles::exposureIndices();
    // 631 exposure indices from 50 to 3200. Only the first and last are exported here, which keeps
    // the run to 8 files: two for each of the three per-index writers, plus the two gamma tables.
    ASSERT_EQ(all.size(), 631u);
    EXPECT_EQ(all.front(), 50);
    EXPECT_EQ(all.back(), 3200);
    const std::string folder = makeFolder("export");
    const std::string prefix = folder + "/";
    const std::vector<int> firstAndLast{all.front(), all.back()};
    ASSERT_FALSE(writeLogKv3Tables(prefix, firstAndLast).isError());
    ASSERT_FALSE(writeGammaCurveV3Tables(prefix).isError());
    ASSERT_FALSE(writeToneMapCurveV3Tables(prefix, firstAndLast).isError());
    ASSERT_FALSE(writeCamera2VideoCurveV3Tables(prefix, firstAndLast).isError());
    for (const char* name :
         {"LogKv3_0050_asa.lut", "LogKv3_3200_asa.lut", "GammaCurveV3_ITU709.lut",
          "GammaCurveV3_P3.lut", "ToneMapCurveV3_0050_asa.lut", "ToneMapCurveV3_3200_asa.lut",
          "Camera2VideoCurveV3_0050_asa.lut", "Camera2VideoCurveV3_3200_asa.lut"}) {
        std::ifstream file(prefix + name);
        ASSERT_TRUE(file.good()) << name;
        std::string first;
        std::getline(file, first);
        // The first line must start with "0 ", and each file must hold 65536 lines, one per 16-bit
        // input code.
        EXPECT_EQ(first.rfind("0 ", 0), 0u) << name << ": " << first;
        size_t lines = 1;
        for (std::string line; std::getline(file, line);) {
            ++lines;
        }
        EXPECT_EQ(lines, 65536u) << name;
    }
    std::ifstream gamma(prefix + "GammaCurveV3_ITU709.lut");
    std::string line;
    // The loop reads 101 lines (i = 0 to 100), so line ends up holding the entry for input 100.
    for (int i = 0; i <= 100; ++i) {
        std::getline(gamma, line);
    }
    EXPECT_EQ(line, "100 1201");
    EXPECT_EQ(filesIn(folder), 8u);
    EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

// A name in the folder that holds something else than a regular file is left
// as it is, with a warning and at once: a FIFO there would stop the decoder
// that asked for the tables for good, and a link would have its target
// overwritten. The other tables are written.
TEST(CurveTableFilesTest, NamesHeldByOtherThanRegularFilesAreLeftAlone) {
    const std::string folder = makeFolder("refused");
    const std::string prefix = folder + "/";
    const std::string kept = prefix + "kept.txt";
    std::ofstream(kept) << "keep";
    const std::string fifo = prefix + "LogKv3_0050_asa.lut";
    // Three traps: a FIFO at 0050, a link to /dev/zero at 0055, and a link to kept.txt at 0060.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", (prefix + "LogKv3_0055_asa.lut").c_str()), 0);
    ASSERT_EQ(::symlink(kept.c_str(), (prefix + "LogKv3_0060_asa.lut").c_str()), 0);
    // The result and the warnings of one export.
    auto exported = [&](const std::vector<int>& exposureIndices) {
        // Opening a FIFO for writing blocks while it has no reader. The one-second bound given to
        // answerWithin is there for a writer that would open it.
        return kestrune_test::answerWithin(std::chrono::seconds(1), [&]() -> std::string {
            kestrune_test::startLogCapture();
            std::string text = writeLogKv3Tables(prefix, exposureIndices).getMsg();
            for (const std::string& logged : kestrune_test::takeLoggedTexts()) {
                text += "\n" + logged;
            }
            return text;
        });
    };
    const std::string link = "it is a symbolic link, not a regular file";
    // The leading "\n" means the export's own message was empty, so the skipped names caused no
    // error, only one logged warning each.
    EXPECT_EQ(exported({50, 55}),
              "\ncurve table '" + fifo + "' not written: it is a FIFO, not a regular file" +
                  "\ncurve table '" + prefix + "LogKv3_0055_asa.lut' not written: " + link);
    EXPECT_EQ(exported({60, 65}),
              "\ncurve table '" + prefix + "LogKv3_0060_asa.lut' not written: " + link);
    struct stat status {};
    // lstat, not stat, so the FIFO itself is examined rather than what it might lead to. The
    // unchanged "keep" shows that the link target was not written.
    ASSERT_EQ(::lstat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    std::string text;
    std::ifstream(kept) >> text;
    EXPECT_EQ(text, "keep");
    // Five entries: kept.txt, the FIFO, the two links, and the one table written (0065).
    EXPECT_EQ(filesIn(folder), 5u);
    EXPECT_TRUE(std::ifstream(prefix + "LogKv3_0065_asa.lut").good());
    EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

// A second export into the same folder writes over the first one's files.
TEST(CurveTableFilesTest, AnotherRunWritesOverTheTables) {
    const std::string folder = makeFolder("again");
    const std::string name = folder + "/GammaCurveV3_ITU709.lut";
    ASSERT_FALSE(writeGammaCurveV3Tables(folder + "/").isError());
    const std::string first = fileText(name);
    // Longer than a table: no tail of it may stay.
    std::ofstream(name) << first << std::string(1000, 'x');
    ASSERT_FALSE(writeGammaCurveV3Tables(folder + "/").isError());
    EXPECT_EQ(fileText(name), first);
    EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

// The whole export: 1895 files, about 1.5 GB. Run with
// --gtest_also_run_disabled_tests.
TEST_F(CameraLutsPluginTest, DISABLED_FullExport) {
    // 1895 is 631 exposure indices times the three per-index writers, plus the two gamma tables.
    const std::string folder = makeFolder("full");
    ASSERT_FALSE(plugin.setAttribute("TableLuts", folder + "/").isError());
    EXPECT_EQ(filesIn(folder), 1895u);
    EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

}  // namespace
