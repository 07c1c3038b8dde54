/*
 * Tests how the graph processor reads an <ipgraph> description through parseXml. It covers how
 * untyped parameter values get a type and how the node's version decides about mismatching types.
 * It also covers how duplicate ids, unknown elements and broken connections are reported with
 * their line numbers, and how <lumalu> sets load colour maps and LUT data files. ParserTest wraps
 * each body in an <ipgraph> root and reads values back from the manager's parameter store.
 * LumaluTest adds a temporary data folder for LUT data files and builds the finished set through
 * the lumalu factory to check what was written.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <boost/any.hpp>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "SarthIP/ImageLuMaLu.h"
#include "core/tests/AnswerWithin.h"
#include "framework/tests/support/CapturedLog.h"
#include "graph/ProcessorIpGraph.h"
#include "graph/tests/support/RuntimeSetUp.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The Gain node with id "g" that parseGain declares; stored() looks its values up under this id.
const ElementIdHashedString kGain("Gain", "g");

// A folder of its own under the system's temporary folder, removed at the end.
class TemporaryFolder {
public:
    // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable array; when it
    // fails, path is set to the empty string.
    TemporaryFolder() {
        char pattern[] = "/tmp/kestrune-graph-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made != nullptr ? made : "";
    }
    // Removes the folder and everything in it through the shell; the command's result is thrown
    // away, so a failed removal does not fail the test.
    ~TemporaryFolder() {
        const std::string command = "rm -rf '" + path + "'";
        static_cast<void>(std::system(command.c_str()));
    }
    // The stream is a temporary, so the file is written and closed before the full path is
    // returned; a name with a subfolder needs that subfolder to exist already.
    std::string write(const std::string& name, const std::string& content) const {
        std::ofstream(path + "/" + name) << content;
        return path + "/" + name;
    }

    std::string path;
};

class ParserTest : public ::testing::Test {
protected:
    // ASSERT_NE returns from SetUp on a null manager, so processor is taken only from a manager
    // that exists.
    void SetUp() override {
        kestrune_test::startLogCapture();
        manager = kestrune_test::makeCpuRenderManager();
        ASSERT_NE(manager, nullptr);
        processor = manager->getProcessor(0);
    }

    std::vector<std::string> parse(const std::string& body) {
        const std::string text = "<ipgraph>\n" + body + "</ipgraph>\n";
        TiXmlDocument document;
        document.Parse(text.c_str());
        EXPECT_FALSE(document.Error()) << document.ErrorDesc();
        std::vector<std::string> errors;
        const bool ok = processor->parseXml(document.RootElement(), errors);
        EXPECT_EQ(ok, errors.empty());
        return errors;
    }
    // A Gain node "g" whose first line is line 2.
    std::vector<std::string> parseGain(const std::string& params,
                                       const std::string& attributes = "") {
        return parse("<node id=\"g\" type=\"Gain\"" + attributes + ">\n" + params + "</node>\n");
    }
    // Returns the value stored for name under node, or an empty boost::any when there is none;
    // any_cast on that empty value throws boost::bad_any_cast and so fails the test.
    boost::any stored(const ElementIdHashedString& node, const std::string& name) {
        for (const NamedValue& value : manager->getParameterStore().getParameters(node)) {
            if (value.name == name) {
                return value.value;
            }
        }
        return boost::any();
    }

    std::unique_ptr<RenderManager> manager;
    ProcessorIpGraph* processor = nullptr;
};

// The message expected when gain, which the Gain plug-in takes as double, was read with the type
// found.
std::string wrongType(const std::string& found) {
    return "Wrong type of parameter 'gain' of node 'Gain': Expected double, found " + found +
           ".\nPlease use <param name=\"gain\" value=\"...\" type=\"double\"> in the XML file.";
}

// A value without a type attribute gets a type from its text. As the cases show, digits alone give
// int, and digits with one '.' give double, even "." alone. true and false give bool. Anything
// else gives string: a sign, an exponent, a second dot, an empty value or a trailing space. Only
// the double cases are accepted for gain.
TEST_F(ParserTest, UntypedValuesAreInferred) {
    struct Case {
        const char* value;
        const char* inferred;
    };
    const Case cases[] = {{"1", "int"},        {"-1", "string"},  {"1e3", "string"},
                          {"1.2.3", "string"}, {"0.5", "double"}, {".", "double"},
                          {".5", "double"},    {"5.", "double"},  {"true", "bool"},
                          {"false", "bool"},   {"", "string"},    {"1 ", "string"}};
    for (const Case& c : cases) {
        const auto errors =
            parseGain("<param name=\"gain\" value=\"" + std::string(c.value) + "\"/>\n");
        if (std::string(c.inferred) == "double") {
            EXPECT_THAT(errors, IsEmpty()) << c.value;
        } else {
            EXPECT_THAT(errors, ElementsAre(wrongType(c.inferred))) << c.value;
        }
    }
    // An explicit type wins over inference: "1" read as double is stored as 1.0.
    EXPECT_THAT(parseGain("<param name=\"gain\" value=\"1\" type=\"double\"/>\n"), IsEmpty());
    EXPECT_EQ(boost::any_cast<double>(stored(kGain, "gain")), 1.0);
    // disable takes the inferred bool with no error.
    EXPECT_THAT(parseGain("<param name=\"disable\" value=\"true\"/>\n"), IsEmpty());
    EXPECT_TRUE(boost::any_cast<bool>(stored(kGain, "disable")));
}

TEST_F(ParserTest, NodeVersionDecidesAboutMismatchingTypes) {
    // The fixture plug-in reports 1.0.0.0.
    EXPECT_THAT(parseGain("<param name=\"gain\" value=\"3\"/>\n", " version=\"0.9.0.0\""),
                IsEmpty());
    EXPECT_EQ(boost::any_cast<double>(stored(kGain, "gain")), 3.0);
    EXPECT_THAT(parseGain("<param name=\"gain\" value=\"3\"/>\n", " version=\"1.1.0.5\""),
                ElementsAre("Plugin for node type 'Gain' is outdated. The XML has been created "
                            "from version 1.1.0.5, your plugin reports version 1.0.0.0. Please "
                            "update the plugin. (Found at line 2)"));
    EXPECT_THAT(parseGain("<param name=\"gain\" value=\"3\"/>\n", " version=\"1.1.0.0\""),
                ElementsAre(wrongType("int")));
    EXPECT_THAT(parseGain("<param name=\"gain\" value=\"3\"/>\n", " version=\"one\""),
                ElementsAre(wrongType("int")));
}

TEST_F(ParserTest, ParameterProblemsAreReported) {
    EXPECT_THAT(parseGain("<param name=\"nonsense\" value=\"1\"/>\n"), IsEmpty());
    EXPECT_THAT(parseGain("<param name=\"gain\" value=\"1\" type=\"float\"/>\n"),
                ElementsAre("Unknown type 'float' for parameter 'gain' of node "
                            "'ElementID(Gain:g)'"));
    EXPECT_THAT(parseGain("<param name=\"gain\" value=\"1\" datasource=\"feed\"/>\n"),
                ElementsAre("Unknown type '' for parameter 'gain' of node 'ElementID(Gain:g)'"));
    EXPECT_THAT(parseGain("<param name=\"gain\" value=\"1\" type=\"string\" datasource=\"f\"/>\n"),
                ElementsAre(wrongType("string")));
    EXPECT_THAT(parseGain("<param value=\"1\"/>\n<unknown/>\n"),
                ElementsAre("Missing attribute 'name' at line 3",
                            "Node 'g' contains unknown element 'unknown' at line 4"));
    EXPECT_THAT(parseGain("<param name=\"gain\" value=\"2.0\" type=\"lumalu\"/>\n"),
                ElementsAre(wrongType("lumalu")));
}

TEST_F(ParserTest, DuplicateIdsMergeOnlyIntoANodeOfTheSameType) {
    const auto errors = parse(
        "<node id=\"g\" type=\"Gain\"/>\n"
        "<node id=\"g\" type=\"Gain\"><param name=\"gain\" value=\"4.0\"/></node>\n"
        "<node id=\"g\" type=\"Source\"><param name=\"gain\" value=\"x\"/></node>\n");
    EXPECT_THAT(errors, ElementsAre("Node ID 'g' is not unique at line 3",
                                    "Node ID 'g' is not unique at line 4"));
    EXPECT_EQ(boost::any_cast<double>(stored(kGain, "gain")), 4.0);
    EXPECT_EQ(processor->getNodeMap().size(), 1u);
}

TEST_F(ParserTest, StructureProblemsAreReportedInDocumentOrder) {
    const auto errors = parse(
        "<lumalu/>\n"
        "<node id=\"g\" type=\"Gain\"/>\n"
        "<node type=\"Gain\"/>\n"
        "<node id=\"u\" type=\"Unknown\"/>\n"
        "<lut/>\n"
        "<lumalu/>\n"
        "<node id=\"v\" type=\"Viewer\"><connection/></node>\n");
    EXPECT_THAT(errors,
                ElementsAre("Found node with no id attribute at line 4",
                            "No plugin for node type 'Unknown' found at line 5",
                            "Expected <node>, <lut>, <lumalu> or <colormap> element, found <lut> "
                            "at line 6",
                            "Found lumalu with no name attribute at line 7",
                            "Node 'v' has a <connection> element without parent attribute at "
                            "line 8",
                            "buildGraph: Node ElementID(Viewer:v) has connection to "
                            "non-exisiting node ElementID(:) ()."));
}

// The Gain connection names an in-port that does not exist. The only error starts with the
// build-graph header, and the viewer's valid connection is still made, so the graph has edges.
TEST_F(ParserTest, AFailedConnectionIsNotHiddenByALaterOne) {
    const auto errors = parse(
        "<node id=\"s\" type=\"Source\"/>\n"
        "<node id=\"g\" type=\"Gain\"><connection parent=\"s\" inport=\"nope\"/></node>\n"
        "<node id=\"v\" type=\"Viewer\"><connection parent=\"s\"/></node>\n");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Error building graph\n  - ", 0), 0u) << errors[0];
    EXPECT_EQ(processor->getGraph().edgeCount() > 0, true);
}

// A description holding just a <lumalu> is valid and gives no nodes. A null root and a root not
// named ipgraph each make parseXml return false with one message. The node inside <graph> is still
// read, leaving one node in the map.
TEST_F(ParserTest, EmptyOrNodelessDescriptionsGiveAnEmptyGraph) {
    EXPECT_THAT(parse("<lumalu/>\n"), IsEmpty());
    EXPECT_TRUE(processor->getNodeMap().empty());
    std::vector<std::string> errors;
    EXPECT_FALSE(processor->parseXml(nullptr, errors));
    EXPECT_THAT(errors, ElementsAre("No root element found."));
    TiXmlDocument document;
    document.Parse("<graph><node id=\"g\" type=\"Gain\"/></graph>");
    errors.clear();
    EXPECT_FALSE(processor->parseXml(document.RootElement(), errors));
    EXPECT_THAT(errors, ElementsAre("Root element is not <ipgraph>, found <graph> instead."));
    EXPECT_EQ(processor->getNodeMap().size(), 1u);
}

class LumaluTest : public ParserTest {
protected:
    void SetUp() override {
        ParserTest::SetUp();
        manager->setDataFolder(folder.path);
    }
    // Builds the set by name from the last parsed description; the factory is expected to report
    // no error.
    ImageLuMaLu created(const std::string& set) {
        ImageLuMaLu lumalu;
        EXPECT_FALSE(manager->getLumaluFactory().create(set, lumalu).isError());
        return lumalu;
    }
    std::vector<std::string> parseLumalu(const std::string& children) {
        return parse("<node id=\"g\" type=\"Gain\"/>\n<lumalu name=\"set\">\n" + children +
                     "</lumalu>\n");
    }

    // A fixture member, so the folder lives through the whole test and is removed after it.
    TemporaryFolder folder;
};

// Each data line holds an index and then three values, one for each of the first three LUT slots.
// "0 0.5 0.25 0.125" puts 0.5, 0.25 and 0.125 at index 0 of preLuts 0, 1 and 2. "2 10 20 30" puts
// 10, 20 and 30 at index 2 of postLuts 0 to 2. Slots 3 and 4 and all unnamed indices stay 0. The
// lutscaling with only min reports the missing max yet keeps min, leaving scalingTo at 65535.
TEST_F(LumaluTest, LutDataFilesFillTheFirstThreeSlots) {
    folder.write("pre.txt", "0 0.5 0.25 0.125\n");
    folder.write("post.txt", "2 10 20 30\n");
    EXPECT_THAT(parseLumalu("<lut1 name=\"pre\" datafile=\"pre.txt\"/>\n"
                            "<lut2 name=\"post\" datafile=\"post.txt\">"
                            "<lutscaling min=\"0.5\"/></lut2>\n"),
                ElementsAre("Missing attribute 'max' at line 5"));
    const ImageLuMaLu lumalu = created("set");
    for (int k = 0; k < 5; ++k) {
        ASSERT_NE(lumalu.preLuts[k], nullptr);
        const float expected = k == 0 ? 0.5f : k == 1 ? 0.25f : k == 2 ? 0.125f : 0.0f;
        EXPECT_EQ(lumalu.preLuts[k]->table.data()[0], expected) << k;
        EXPECT_EQ(lumalu.preLuts[k]->table.data()[1], 0.0f) << k;
        EXPECT_EQ(lumalu.preLuts[k]->table.data()[65535], 0.0f) << k;
        EXPECT_EQ(lumalu.preLuts[k]->intValues[1], 3);
        EXPECT_EQ(lumalu.postLuts[k]->table.data()[2], k < 3 ? 10 * (k + 1) : 0) << k;
    }
    EXPECT_EQ(lumalu.scalingFrom, 0.5);
    EXPECT_EQ(lumalu.scalingTo, 65535.0);
}

// Each bad line is reported and skipped while the lines around it are still read. Indices -1 and
// 65536 fall outside the table, and "9 1 x 1" holds text. The post value 70000 is out of range, so
// index 1 of postLuts[0] stays 0. The valid "7 0.5 0.5 0.5" still lands at index 7.
TEST_F(LumaluTest, BadLutDataIsReportedNeverWritten) {
    folder.write("pre.txt", "-1 1 1 1\n65536 2 2 2\n7 0.5 0.5 0.5\n9 1 x 1\n");
    folder.write("post.txt", "1 70000 1 1\n2 3 4\n");
    EXPECT_THAT(parseLumalu("<lut1 name=\"pre\" datafile=\"pre.txt\"/>\n"
                            "<lut2 name=\"post\" datafile=\"post.txt\"/>\n"),
                ElementsAre("Index -1 in the data of LUT 'pre' is outside 0..65535",
                            "Index 65536 in the data of LUT 'pre' is outside 0..65535",
                            "The data of LUT 'pre' end in an incomplete entry",
                            "The data of LUT 'pre' hold text that is no number",
                            "Entry 1 in the data of LUT 'post' holds a value outside 0..65535",
                            "The data of LUT 'post' end in an incomplete entry"));
    const ImageLuMaLu lumalu = created("set");
    EXPECT_EQ(lumalu.preLuts[0]->table.data()[7], 0.5f);
    EXPECT_EQ(lumalu.postLuts[0]->table.data()[1], 0);
}

TEST_F(LumaluTest, DataFilesAreReadOnlyFromInsideTheDataFolder) {
    TemporaryFolder outside;
    const std::string secret = outside.write("secret.txt", "0 1 1 1\n");
    folder.write("inside.txt", "0 1 1 1\n");
    ASSERT_EQ(mkdir((folder.path + "/sub").c_str(), 0700), 0);
    folder.write("sub/nested.txt", "0 1 1 1\n");
    ASSERT_EQ(symlink(secret.c_str(), (folder.path + "/link.txt").c_str()), 0);
    ASSERT_EQ(symlink("sub", (folder.path + "/inner").c_str()), 0);
    struct Case {
        std::string path;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"inside.txt", ""},
        {"sub/nested.txt", ""},
        {"inner/nested.txt", ""},
        {"./inside.txt", ""},
        {"../" + outside.path.substr(5) + "/secret.txt",
         "Refused file ../" + outside.path.substr(5) +
             "/secret.txt from line 4: the path leaves the data folder"},
        {"sub/../inside.txt",
         "Refused file sub/../inside.txt from line 4: the path leaves the data folder"},
        {secret, "Refused file " + secret +
                     " from line 4: only paths relative to the data folder are read"},
        {"link.txt", "Refused file link.txt from line 4: the path leaves the data folder"},
        {"missing.txt", "Could not open file missing.txt from line 4: No such file or directory"},
    };
    for (const Case& c : cases) {
        const auto errors = parseLumalu("<lut1 name=\"pre\" datafile=\"" + c.path + "\"/>\n");
        if (c.problem.empty()) {
            EXPECT_THAT(errors, IsEmpty()) << c.path;
        } else {
            EXPECT_THAT(errors, ElementsAre(c.problem)) << c.path;
        }
    }
    manager->setDataFolder("");
    // With the data folder cleared, even a name that was read before is refused.
    EXPECT_THAT(parseLumalu("<lut1 name=\"pre\" datafile=\"inside.txt\"/>\n"),
                ElementsAre("Refused file inside.txt from line 4: no data folder is set"));
}

// A FIFO nobody writes to would keep the open waiting for ever and a device
// such as /dev/zero never ends: a data file is read only when it is a regular
// file, and one larger than the bound is refused before it is read.
TEST_F(LumaluTest, DataFilesAreRegularFilesOfBoundedSize) {
    ASSERT_EQ(::mkfifo((folder.path + "/fifo.txt").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((folder.path + "/sub").c_str(), 0700), 0);
    // Sparse: it takes no room on the disk.
    const uint64_t bound = ProcessorIpGraph::kMaxLutDataFileBytes;
    ASSERT_EQ(::truncate(folder.write("large.txt", "").c_str(), off_t(bound + 1)), 0);
    // zero is made a relative name by switching the data folder to /dev for that case.
    const struct {
        std::string folder;
        std::string path;
        std::string reason;
    } cases[] = {
        {folder.path, "fifo.txt", "it is a FIFO, not a regular file"},
        {folder.path, "sub", "it is a folder, not a regular file"},
        {folder.path, "large.txt",
         "it has " + std::to_string(bound + 1) + " bytes, more than a LUT data file can hold (" +
             std::to_string(bound) + ")"},
        {"/dev", "zero", "it is a device, not a regular file"},
    };
    for (const auto& c : cases) {
        manager->setDataFolder(c.folder);
        // answerWithin gives the parse one second, so a read blocked on the FIFO or running on
        // through the device fails the test instead of hanging it. The errors are joined into one
        // string, so a second message would break the match.
        const std::string answer =
            kestrune_test::answerWithin(std::chrono::seconds(1), [&]() -> std::string {
                std::string joined;
                for (const std::string& error :
                     parseLumalu("<lut1 name=\"pre\" datafile=\"" + c.path + "\"/>\n")) {
                    joined += error;
                }
                return joined;
            });
        EXPECT_EQ(answer, "Could not open file " + c.path + " from line 4: " + c.reason);
    }
}

// The nine numbers of <data> fill the 3 x 3 colour matrix row by row, so (1, 2) is the sixth
// number, 6. With four numbers the message counts them and the rest stays 0: (1, 0) is the fourth
// number, 4, and (2, 2) is 0. A colormap without <data> is reported too.
TEST_F(LumaluTest, ColourMapsAndShortOnes) {
    EXPECT_THAT(parseLumalu("<colormap name=\"cm\"><data>1 2 3 4 5 6 7 8 9</data>"
                            "<offset>0.25</offset></colormap>\n"),
                IsEmpty());
    ImageLuMaLu lumalu = created("set");
    EXPECT_EQ(lumalu.colorMatrix(1, 2), 6.0);
    EXPECT_EQ(lumalu.offset, 0.25f);
    EXPECT_THAT(parseLumalu("<colormap name=\"cm\"><data>1 2 3 4</data></colormap>\n"),
                ElementsAre("Colormap 'cm' holds 4 of 9 numbers at line 4"));
    lumalu = created("set");
    EXPECT_EQ(lumalu.colorMatrix(1, 0), 4.0);
    EXPECT_EQ(lumalu.colorMatrix(2, 2), 0.0);
    EXPECT_THAT(parseLumalu("<colormap name=\"cm\"/>\n"),
                ElementsAre("Found colormap with no 'data' element at line 3"));
}

// Numbers read with a '.' even where the process locale writes a ','.
TEST_F(LumaluTest, NumbersIgnoreTheProcessLocale) {
    // localedef builds a de_DE locale into the temporary folder, and LOCPATH points the C library
    // at it; where localedef fails, the test is skipped.
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + folder.path + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        GTEST_SKIP() << "no comma-decimal locale can be made here";
    }
    const char* oldPath = std::getenv("LOCPATH");
    const std::string keptPath = oldPath != nullptr ? oldPath : "";
    setenv("LOCPATH", folder.path.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // strtod stopping at the '.' and giving 0.0 shows that the comma locale is in force.
    EXPECT_EQ(std::strtod("0.5", nullptr), 0.0);

    folder.write("pre.txt", "0 0.5 0.25 0.125\n");
    const auto errors = parse(
        "<node id=\"g\" type=\"Gain\"><param name=\"gain\" value=\"2.5\"/></node>\n"
        "<lumalu name=\"set\"><colormap name=\"cm\"><data>0.5 0 0 0 1 0 0 0 1</data>"
        "<offset>0.25</offset></colormap><lut1 name=\"pre\" datafile=\"pre.txt\"/>"
        "</lumalu>\n");
    // The locale is read back before LC_NUMERIC and LOCPATH are restored, so the checks below run
    // after the C locale is back. localeAfter shows that parsing left the process locale as it
    // found it.
    const std::string localeAfter = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "C");
    if (oldPath != nullptr) {
        setenv("LOCPATH", keptPath.c_str(), 1);
    } else {
        unsetenv("LOCPATH");
    }
    EXPECT_THAT(errors, IsEmpty());
    EXPECT_EQ(localeAfter, "de_DE.UTF-8");
    // Every number, in the description and in pre.txt, is read with '.' as the decimal sign: 2.5,
    // 0.5, 0.25, and 0.25 at index 0 of preLuts[1].
    EXPECT_EQ(boost::any_cast<double>(stored(kGain, "gain")), 2.5);
    const ImageLuMaLu lumalu = created("set");
    EXPECT_EQ(lumalu.colorMatrix(0, 0), 0.5);
    EXPECT_EQ(lumalu.offset, 0.25f);
    EXPECT_EQ(lumalu.preLuts[1]->table.data()[0], 0.25f);
}

}  // namespace
