/*
 * Tests how MultiphaseFilterSet reads an XML kernel file, what validate checks and in which order,
 * and filling from a 3:2 integer kernel or a FilterKernel. Elements holds the text of each
 * element, and its defaults describe a valid 3:2 set with 2 phases of 9 taps. xmlOf wraps those
 * texts in a filters and multiphasefilterset document, dropping the one element named in skip.
 * Errors are compared as whole messages, and reader errors carry a fixed context prefix.
 */
#include "nodes/scale/MultiphaseFilterSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodes/scale/engines/FilterKernel.h"

namespace {

// The 18 default filters are 2 phases × 9 taps, the second phase being the first reversed.
// Scalefactor 512 divides each coefficient.
struct Elements {
    std::string scalefactor = "512";
    std::string numphases = "2";
    std::string numtabs = "9";
    std::string pivot = "4";
    std::string instep = "3";
    std::string outstep = "2";
    std::string coordoffs = "1";
    std::string steps = "2,1";
    std::string filters = "-10,21,-23,-10,401,187,-77,30,-7,-7,30,-77,187,401,-10,-23,21,-10";
    bool withOffset = true;
    std::string skip;  // an element left out
};

std::string element(const Elements& e, const std::string& name, const std::string& text) {
    // Gives an empty string for the skipped name, so that element is absent from the document.
    return e.skip == name ? std::string() : "<" + name + ">" + text + "</" + name + ">\n";
}

// The offset element is written, with 0.5, only when withOffset is set; no test here checks its
// value.
std::string xmlOf(const Elements& e) {
    return "<filters>\n<multiphasefilterset name=\"test\">\n" +
           element(e, "scalefactor", e.scalefactor) + element(e, "numphases", e.numphases) +
           element(e, "numtabs", e.numtabs) + element(e, "pivot", e.pivot) +
           element(e, "instep", e.instep) + element(e, "outstep", e.outstep) +
           element(e, "coordoffs", e.coordoffs) +
           (e.withOffset ? element(e, "offset", "0.5") : std::string()) +
           element(e, "steps", e.steps) + element(e, "filters", e.filters) +
           "</multiphasefilterset>\n</filters>\n";
}

std::vector<int32_t> pivotsOf(const MultiphaseFilterSet& set) {
    return set.mPivots;
}

TEST(MultiphaseFilterSet, ReadsTheFileAndItsPivotForms) {
    const struct {
        const char* pivot;
        bool constant;
        int32_t pivotField;
        std::vector<int32_t> pivots;
    } cases[] = {{"4", true, 4, {4, 4}}, {"4,5", false, 0, {4, 5}}, {" 3 ,\n3", false, 0, {3, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pivot);
        Elements e;
        e.pivot = c.pivot;
        MultiphaseFilterSet set;
        ASSERT_EQ(set.readFromXml(xmlOf(e)).getMsg(), "");
        EXPECT_EQ(set.validate().getMsg(), "");
        EXPECT_EQ(set.mHasConstantPivot, c.constant);
        EXPECT_EQ(set.mPivot, c.pivotField);
        EXPECT_EQ(pivotsOf(set), c.pivots);
        EXPECT_EQ(set.mInStep, 3);
        EXPECT_EQ(set.mOutStep, 2);
        EXPECT_EQ(set.mCoordOffset, 1);
        EXPECT_EQ(set.mSteps, (std::vector<int32_t>{2, 1}));
        // Coefficient 4 of phase 0 is 401, and 401/512 = 0.783203125.
        EXPECT_DOUBLE_EQ(set.mFilters(0, 4), 0.783203125);
        EXPECT_DOUBLE_EQ(set.mFilters(1, 0), -7.0 / 512);
        if (c.constant) {
            EXPECT_EQ(set.getPivot(), 4);
        } else {
            // getPivot answers only for a constant pivot; otherwise it throws an ErrorValue,
            // caught here to check its text.
            try {
                static_cast<void>(set.getPivot());
                ADD_FAILURE() << "getPivot answered";
            } catch (const ErrorValue& failure) {
                EXPECT_EQ(failure.getMsg(),
                          "MultiphaseFilterSet getPivot() called on filter set with alternating "
                          "pivot");
            }
        }
    }
}

TEST(MultiphaseFilterSet, ListsSkipPiecesWithoutANumber) {
    Elements e;
    e.numphases = "1";
    e.numtabs = "3";
    e.pivot = "1";
    e.steps = "1";
    // The empty piece after the trailing comma is skipped, and scale 1 leaves the integers
    // unchanged.
    e.filters = "1, 2,\n3,";
    e.scalefactor = "1";
    MultiphaseFilterSet set;
    ASSERT_EQ(set.readFromXml(xmlOf(e)).getMsg(), "");
    EXPECT_EQ(set.mFilters(0, 0), 1.0);
    EXPECT_EQ(set.mFilters(0, 1), 2.0);
    EXPECT_EQ(set.mFilters(0, 2), 3.0);
}

// The refusals of the reader, each behind the reader's context.
TEST(MultiphaseFilterSet, RefusesBadFilesWithAClearText) {
    // Every reader refusal carries this prefix before its own reason.
    const std::string context = "Failed to parse the filter kernel file\n  - ";
    const auto with = [](void (*change)(Elements&)) {
        Elements e;
        change(e);
        return e;
    };
    const struct {
        const char* name;
        Elements elements;
        std::string text;
    } cases[] = {
        {"17 coefficients",
         with([](Elements& e) { e.filters = "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1"; }),
         "read 17 filter coefficients, expected 2x9=18"},
        {"a piece that is no number",
         with([](Elements& e) { e.filters = "1,1,1,1,1,1,1,1,1,x,1,1,1,1,1,1,1,1"; }),
         "read 17 filter coefficients, expected 2x9=18"},
        {"three pivots", with([](Elements& e) { e.pivot = "4,5,6"; }),
         "pivot array has 3 entries, expected either 2 or 1 (for constant pivot)"},
        {"short steps", with([](Elements& e) { e.steps = "2"; }),
         "steps contains 1 entries, expected 2"},
        {"scale 0", with([](Elements& e) { e.scalefactor = "0"; }),
         "scalefactor '0' is not a finite number above 0"},
        {"scale no number", with([](Elements& e) { e.scalefactor = "abc"; }),
         "scalefactor 'abc' is not a finite number above 0"},
        {"scale negative", with([](Elements& e) { e.scalefactor = "-2"; }),
         "scalefactor '-2' is not a finite number above 0"},
        {"scale infinite", with([](Elements& e) { e.scalefactor = "inf"; }),
         "scalefactor 'inf' is not a finite number above 0"},
        {"count past 32 bits", with([](Elements& e) { e.numtabs = "4294967305"; }),
         "numtabs '4294967305' does not fit 32 bits"},
        {"coefficient past 32 bits",
         with([](Elements& e) { e.filters = "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,99999999999"; }),
         "filters entry '99999999999' does not fit 32 bits"},
        // 65536 x 65536 leaves 32 bits; a 32-bit product would be 0 and match no list at all.
        {"overflowing product", with([](Elements& e) {
             e.numphases = "65536";
             e.numtabs = "65536";
             // An empty filters text reads as zero coefficients.
             e.filters = "";
         }),
         "read 0 filter coefficients, expected 65536x65536=4294967296"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MultiphaseFilterSet set;
        EXPECT_EQ(set.readFromXml(xmlOf(c.elements)).getMsg(), context + c.text);
    }
}

// Each missing element is reported after the whole XML text, so a failure shows the document that
// was read.
TEST(MultiphaseFilterSet, MissingElementsAndParseErrorsCarryTheXml) {
    for (const char* name : {"scalefactor", "numphases", "numtabs", "pivot", "instep", "outstep",
                             "coordoffs", "steps", "filters"}) {
        SCOPED_TRACE(name);
        Elements e;
        e.skip = name;
        const std::string xml = xmlOf(e);
        MultiphaseFilterSet set;
        EXPECT_EQ(set.readFromXml(xml).getMsg(),
                  "Failed to parse the filter kernel file\n  - Failed to parse the filter kernel "
                  "from xml string: " +
                      xml + "'\n  - Missing " + name + " element");
    }
    MultiphaseFilterSet set;
    // Malformed XML is reported with the parser's line and column after the same two context
    // lines.
    const std::string text = set.readFromXml("<a><b></a>").getMsg();
    EXPECT_EQ(text.rfind("Failed to parse the filter kernel file\n  - Failed to parse the filter "
                         "kernel from xml string: <a><b></a>'\n  - Xml error ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find(", line 1, col "), std::string::npos) << text;

    // A long text is cut at the formatting limit of the context.
    Elements longer;
    longer.skip = "numtabs";
    // 4000 spaces push the message past the formatting limit. The cut text stays under 2200
    // characters but still ends with the missing element.
    longer.filters.append(4000, ' ');
    const std::string cut = set.readFromXml(xmlOf(longer)).getMsg();
    EXPECT_LT(cut.size(), 2200u);
    EXPECT_NE(cut.find("\n  - Missing numtabs element"), std::string::npos);
}

// Without the filters wrapper the reader reports no error but fills nothing, so validate finds the
// set empty. readXmlElements stores the name attribute under "name" and each element's text under
// its tag.
TEST(MultiphaseFilterSet, WithoutTheWrapperNothingIsRead) {
    Elements e;
    e.withOffset = false;
    MultiphaseFilterSet set;
    EXPECT_EQ(set.readFromXml(xmlOf(e)).getMsg(), "");  // no "offset" is fine
    MultiphaseFilterSet bare;
    const std::string unwrapped =
        "<multiphasefilterset><numphases>2</numphases></multiphasefilterset>";
    EXPECT_EQ(bare.readFromXml(unwrapped).getMsg(), "");
    EXPECT_EQ(bare.validate().getMsg(), "filter set is empty");
    std::map<std::string, std::string> elements;
    EXPECT_EQ(bare.readXmlElements(xmlOf(Elements()), elements).getMsg(), "");
    EXPECT_EQ(elements["name"], "test");
    EXPECT_EQ(elements["filters"].substr(0, 4), "-10,");
}

// One valid set changed in one field at a time; the first failing check answers.
TEST(MultiphaseFilterSet, ValidateNamesTheFirstProblem) {
    // Each case changes one field of this valid 3:2 set. The list follows validate's order: phase
    // count (0, below 0 or above 1024), tap count (0 or above 64), steps (each 1 to 1024), then
    // the size of the filter array, the pivot count and the step count.
    MultiphaseFilterSet base;
    const int32_t taps[9] = {-10, 21, -23, -10, 401, 187, -77, 30, -7};
    ASSERT_EQ(base.setFrom3to2Kernel(9, taps, 512).getMsg(), "");
    const struct {
        const char* text;
        void (*change)(MultiphaseFilterSet&);
    } cases[] = {
        {"filter set is empty", [](MultiphaseFilterSet& s) { s.mNumPhases = 0; }},
        {"invalid filter set (number of filters is -1)",
         [](MultiphaseFilterSet& s) { s.mNumPhases = -1; }},
        {"invalid filter set (number of filters is 1025)",
         [](MultiphaseFilterSet& s) { s.mNumPhases = 1025; }},
        {"invalid filter set (number of tabs is 0)",
         [](MultiphaseFilterSet& s) { s.mNumTabs = 0; }},
        {"invalid filter set (number of tabs is 65)",
         [](MultiphaseFilterSet& s) { s.mNumTabs = 65; }},
        {"invalid scale factor 0:2", [](MultiphaseFilterSet& s) { s.mInStep = 0; }},
        {"invalid scale factor 3:-2", [](MultiphaseFilterSet& s) { s.mOutStep = -2; }},
        {"invalid scale factor 1025:2", [](MultiphaseFilterSet& s) { s.mInStep = 1025; }},
        {"invalid kernel array (contains 2 filters for 3 filter kernels)",
         [](MultiphaseFilterSet& s) { s.mNumPhases = 3; }},
        {"invalid kernel array (contains 9 tab filters for 8 tab filter kernels)",
         [](MultiphaseFilterSet& s) { s.mNumTabs = 8; }},
        {"invalid pivot array  (contains 1 entries for 2 filter kernels)",
         [](MultiphaseFilterSet& s) { s.mPivots.pop_back(); }},
        {"invalid step array (contains 3 entries for 2 filter kernels)",
         [](MultiphaseFilterSet& s) { s.mSteps.push_back(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Copies the base for each case, so no change carries into the next.
        MultiphaseFilterSet set = base;
        c.change(set);
        EXPECT_EQ(set.validate().getMsg(), c.text);
    }
}

TEST(MultiphaseFilterSet, FillsFromKernels) {
    MultiphaseFilterSet set;
    const int32_t taps[9] = {-10, 21, -23, -10, 401, 187, -77, 30, -7};
    ASSERT_EQ(set.setFrom3to2Kernel(9, taps, 512).getMsg(), "");
    EXPECT_EQ(set.validate().getMsg(), "");
    for (int32_t t = 0; t < 9; ++t) {
        // Phase 1 is phase 0 reversed, each tap divided by 512.
        EXPECT_EQ(set.mFilters(1, t), taps[8 - t] / 512.0);
    }
    EXPECT_EQ(set.getPivot(), 4);
    EXPECT_EQ(set.mSteps, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(set.mCoordOffset, 1);

    FilterKernel kernel;
    ASSERT_TRUE(kernel.design(7, 45, 32, 100, 0));
    // setFromKernel takes the steps from the arguments and divides the integer taps by 4096. For 7
    // taps this gives a constant pivot of 3, the kernel's centre, and a coordinate offset of 0.
    ASSERT_EQ(set.setFromKernel(45, 32, &kernel).getMsg(), "");
    EXPECT_EQ(set.validate().getMsg(), "");
    EXPECT_EQ(set.mInStep, 45);
    EXPECT_EQ(set.mOutStep, 32);
    EXPECT_EQ(set.mCoordOffset, 0);
    EXPECT_EQ(set.mNumPhases, kernel.mNumPhases);
    EXPECT_EQ(set.getPivot(), 3);
    EXPECT_EQ(set.mFilters(1, 2), kernel.kernel(1)[2] / 4096.0);
    EXPECT_EQ(set.mSteps[0], kernel.steps()[0]);

    // A null kernel is not an error; it empties the set, leaving a filter array with no rows.
    ASSERT_EQ(set.setFromKernel(45, 32, nullptr).getMsg(), "");
    EXPECT_EQ(set.validate().getMsg(), "filter set is empty");
    EXPECT_EQ(set.mFilters.rows(), 0);
}

}  // namespace
