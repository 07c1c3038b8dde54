/*
 * Exercises DownScaleNodeBase directly, without a graph. It covers message parsing into the node's
 * fields, the refusal texts, the fixed-ratio engine chosen for each down-scale index, the output
 * geometry for workflow, aspect, crop and anamorph settings, and the filter set the node fills.
 * Each case builds a fresh node, so no setting carries over from one case to the next. Expected
 * field values are indices: each string's position in the allowed lists the plugin reports, such
 * as HD at 2 in full, 2K, HD.
 */
#include "nodes/scale/DownScaleNodeBase.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <functional>
#include <string>

#include "framework/TypeName.h"
#include "nodes/scale/tests/ScaleTestImages.h"

namespace {

using namespace scale_test;

const ElementIdHashedString kId("DownScale", "n");
// Every refusal text starts with the node's id in this form, built from kId.
const std::string kPrefix = "ElementID(DownScale:n): ";

Node::MsgResult send(DownScaleNodeBase& base, const std::string& name, boost::any value) {
    return base.parseMessage(NamedValue(name, std::move(value)));
}

TEST(DownScaleNodeBase, ParsesEveryMessage) {
    const struct {
        const char* name;
        boost::any value;
        // field reads the member the message should have set, as int32_t, so strings, counts and
        // flags share one column. Threading model, strategy and group map a match to 1.
        std::function<int32_t(const DownScaleNodeBase&)> field;
        int32_t expected;
    } cases[] = {
        {"setMethod", 10, [](const auto& b) { return b.mMethod; }, 10},
        {"setSharpness", 150, [](const auto& b) { return b.mSharpness; }, 150},
        {"setSharpnessLimit", 300, [](const auto& b) { return b.mSharpnessLimit; }, 300},
        {"setFilterOptMaxIterations", 5, [](const auto& b) { return b.mFilterMaxIterations; }, 5},
        {"setWorkflow", std::string("HD"), [](const auto& b) { return b.mWorkflow; }, 2},
        {"setAspect", std::string("2_39"), [](const auto& b) { return b.mAspect; }, 4},
        {"setCropmode", std::string("box"), [](const auto& b) { return b.mCropMode; }, 2},
        {"setAnamorph", std::string("compress"), [](const auto& b) { return b.mAnamorph; }, 1},
        {"setDownScale", std::string("3_75"), [](const auto& b) { return b.mDownScaleIndex; }, 12},
        {"setDirection", std::string("Vertical"), [](const auto& b) { return b.mDirection; }, 2},
        {"setFilterSize", std::string("9"), [](const auto& b) { return b.mFilterSize; }, 9},
        {"setNumCpuThreads", 3, [](const auto& b) { return b.mThreading.threadCount.get(); }, 3},
        {"setThreadingModel", std::string("native"),
         [](const auto& b) { return b.mThreading.model == "native" ? 1 : 0; }, 1},
        {"setThreadingStrategy", std::string("stripes"),
         [](const auto& b) { return b.mThreadingStrategy ? 1 : 0; }, 1},
        {"setThreadingGroupId", std::string("g"),
         [](const auto& b) { return b.mThreading.group == "g" ? 1 : 0; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DownScaleNodeBase base(kId, heap());
        const Node::MsgResult first = send(base, c.name, c.value);
        EXPECT_EQ(first.returnType, Node::Handled);
        EXPECT_FALSE(first.isError());
        // Every value in the table differs from the plugin's default for that parameter, so the
        // first send must report a change.
        EXPECT_TRUE(first.outputsDirty);
        // For example, setDownScale 3_75 lands at 12, its position in the fourteen-entry allowed
        // list, and Vertical lands at 2 in Both, Horizontal, Vertical.
        EXPECT_EQ(c.field(base), c.expected);
        // The same value again changes nothing.
        EXPECT_FALSE(send(base, c.name, c.value).outputsDirty);
    }
}

TEST(DownScaleNodeBase, RefusalsKeepTheSetting) {
    const struct {
        const char* name;
        boost::any value;
        Node::MsgReturnType type;
        std::string text;
    } cases[] = {
        {"setFilterSize", std::string("8"), Node::Failed,
         kPrefix + "cannot process message: invalid down-scaling filter size '8'"},
        {"setWorkflow", std::string("hd"), Node::Failed,
         kPrefix + "cannot process message: invalid workflow 'hd'"},
        {"setAspect", std::string("1_34"), Node::Failed,
         kPrefix + "cannot process message: invalid aspect '1_34'"},
        {"setCropmode", std::string("Crop"), Node::Failed,
         kPrefix + "cannot process message: invalid crop mode 'Crop'"},
        {"setAnamorph", std::string(""), Node::Failed,
         kPrefix + "cannot process message: invalid anamorphic setting ''"},
        {"setDownScale", std::string("1_5"), Node::Failed,
         kPrefix + "cannot process message: invalid down-scaling setting '1_5'"},
        {"setDirection", std::string("both"), Node::Failed,
         kPrefix + "cannot process message: invalid down-scaling direction 'both'"},
        {"setThreadingStrategy", std::string("rows"), Node::Failed,
         kPrefix + "cannot process message: invalid parallization strategy rows"},
        {"setMethod", std::string("10"), Node::Failed,
         kPrefix + "invalid data type " + demangledTypeName(typeid(std::string)) +
             " in message 'setMethod' (boost::bad_any_cast: failed "
             "conversion using boost::any_cast)."},
        {"setWorkflow", 2, Node::Failed,
         kPrefix + "invalid data type int in message 'setWorkflow' (boost::bad_any_cast: failed "
                   "conversion using boost::any_cast)."},
        {"disable", true, Node::UnknownMessage, kPrefix + "unknown message type 'disable'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DownScaleNodeBase base(kId, heap());
        const Node::MsgResult answer = send(base, c.name, c.value);
        // A wrong payload type fails inside the cast, and the library's text is appended. An
        // unknown name gives UnknownMessage rather than Failed. Matching is case-sensitive, so hd
        // and Crop are refused.
        EXPECT_EQ(answer.returnType, c.type);
        EXPECT_EQ(answer.getMsg(), c.text);
        // A refused value changes nothing, so no dirty flag is raised and the defaults below stay.
        EXPECT_FALSE(answer.outputsDirty);
        EXPECT_EQ(base.mMethod, 0);
        EXPECT_EQ(base.mWorkflow, 0);
        EXPECT_EQ(base.mFilterSize, 7);
        // The default down-scale 1_50 sits at position 4 of the allowed list.
        EXPECT_EQ(base.mDownScaleIndex, 4);
    }
}

// off is stored as index 0 plus the mDownScaleOff flag, not as its own list position 13, so off
// and 1_00 share an index.
TEST(DownScaleNodeBase, OffIsIndexZeroWithAFlag) {
    DownScaleNodeBase base(kId, heap());
    EXPECT_TRUE(send(base, "setDownScale", std::string("off")).outputsDirty);
    EXPECT_EQ(base.mDownScaleIndex, 0);
    EXPECT_TRUE(base.mDownScaleOff);
    // Same index, but the flag differs: a change.
    EXPECT_TRUE(send(base, "setDownScale", std::string("1_00")).outputsDirty);
    EXPECT_FALSE(base.mDownScaleOff);
    // Sharpness 100 is already the default, so setting it reports no change.
    EXPECT_FALSE(send(base, "setSharpness", 100).outputsDirty);
}

TEST(DownScaleNodeBase, SelectsOneEngineARatio) {
    DownScaleNodeBase base(kId, heap());
    // Row i is the X:Y ratio expected at index i. For example, 1_50 at index 4 is 3:2, 2_00 at 10
    // is 2:1, and 1_40 and 1_41 both give 45:32.
    const int32_t ratios[13][2] = {{1, 1}, {5, 4},  {45, 32}, {45, 32}, {3, 2}, {8, 5}, {5, 3},
                                   {7, 4}, {16, 9}, {9, 5},   {2, 1},   {3, 1}, {15, 4}};
    for (int32_t i = 0; i < 13; ++i) {
        ErrorValue result;
        DownScaleNodeBase::Engine* engine = base.selectDownscaler(result, i);
        ASSERT_NE(engine, nullptr) << i;
        EXPECT_EQ(engine->getX(), ratios[i][0]) << i;
        EXPECT_EQ(engine->getY(), ratios[i][1]) << i;
    }
    ErrorValue ignored;
    // The shared ratio yields the very same engine object, not two equal ones.
    EXPECT_EQ(base.selectDownscaler(ignored, 2), base.selectDownscaler(ignored, 3));
    ErrorValue result;
    // 13 is past the last engine, so the answer is null and the reason is written to result.
    EXPECT_EQ(base.selectDownscaler(result, 13), nullptr);
    EXPECT_EQ(result.getMsg(), "unknown downscaler selected");
}

// Rows (in the middle column) and columns (in the middle row) that are not 0.
struct Picture {
    // endRow and endCol are one past the last non-zero sample. All four bounds stay -1 when the
    // probed line is entirely zero.
    int32_t cols, rows, firstRow, endRow, firstCol, endCol;
};

// Only the middle column and the middle row of plane 0 are probed, so the result describes a
// centred window, such as a pillar box with bars at left and right.
Picture pictureOf(const Image& image) {
    Picture p{image.cols(), image.rows(), -1, -1, -1, -1};
    const auto& plane = image.color(0);
    for (int32_t r = 0; r < image.rows(); ++r) {
        if (plane(r, image.cols() / 2) != 0) {
            p.firstRow = p.firstRow < 0 ? r : p.firstRow;
            p.endRow = r + 1;
        }
    }
    for (int32_t c = 0; c < image.cols(); ++c) {
        if (plane(image.rows() / 2, c) != 0) {
            p.firstCol = p.firstCol < 0 ? c : p.firstCol;
            p.endCol = c + 1;
        }
    }
    return p;
}

TEST(DownScaleNodeBase, WorkflowAndAspectWindows) {
    const struct {
        const char* name;
        const char* workflow;
        const char* aspect;
        const char* crop;
        const char* anamorph;
        int32_t inCols, inRows;
        // expected gives the output size and its non-zero window. Worked case: HD 1_33 scales 2880
        // x 1620 by 3:2 to 1920 x 1080. At 4:3, 1080 rows want 1440 columns, which leaves (1920 -
        // 1440) / 2 = 240 columns on each side, so the picture spans columns 240 to 1680.
        Picture expected;
    } cases[] = {
        {"HD 1_33 pillar box",
         "HD",
         "1_33",
         "none",
         "none",
         2880,
         1620,
         {1920, 1080, 0, 1080, 240, 1680}},
        {"HD 1_85 letterbox",
         "HD",
         "1_85",
         "none",
         "none",
         2880,
         1620,
         {1920, 1080, 21, 1058, 0, 1920}},
        {"HD 1_31 crops despite box",
         "HD",
         "1_31",
         "box",
         "none",
         2880,
         1620,
         {1920, 1458, 189, 1269, 0, 1920}},
        {"2K 1_31 crops despite box",
         "2K",
         "1_31",
         "box",
         "none",
         2880,
         2190,
         {2048, 1556, 0, 1556, 0, 2048}},
        {"2K 2_39 crop, no squeeze",
         "2K",
         "2_39",
         "crop",
         "none",
         2560,
         2140,
         {2048, 1712, 0, 1712, 0, 2048}},
        {"2K 2_39 crop, squeezed",
         "2K",
         "2_39",
         "crop",
         "compress",
         2560,
         2140,
         {2048, 856, 0, 856, 0, 2048}},
        {"2K 2_39 box", "2K", "2_39", "box", "none", 2560, 2140, {2048, 1712, 428, 1284, 0, 2048}},
        {"2K without crop",
         "2K",
         "2_39",
         "none",
         "none",
         2560,
         2140,
         {2048, 1712, 0, 1712, 0, 2048}},
        {"full 1_50", "full", "1_85", "none", "none", 300, 200, {200, 133, 0, 133, 0, 200}},
    };
    // More of the table worked through. For HD 1_85, 1920 / 1.85 is about 1037.8, kept as 1037
    // rows and centred from 21 to 1058 within 1080. For 2K, 2560 x 2140 scales 5:4 to 2048 x 1712.
    // With 2_39 boxed, 2048 / 2.39 gives 856 rows centred from 428 to 1284. The squeezed crop
    // keeps 856 rows, half of 1712.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DownScaleNodeBase base(kId, heap());
        for (const auto& [name, value] :
             {std::pair<const char*, const char*>{"setWorkflow", c.workflow},
              {"setAspect", c.aspect},
              {"setCropmode", c.crop},
              {"setAnamorph", c.anamorph}}) {
            ASSERT_FALSE(send(base, name, std::string(value)).isError()) << name;
        }
        ASSERT_FALSE(send(base, "setNumCpuThreads", 1).isError());
        Image output;
        // The input is a single plane of constant 1000, so any zero sample in the output belongs
        // to a bar.
        ASSERT_EQ(base.runDownscale(output, constantImage(1, c.inRows, c.inCols, 1000)).getMsg(),
                  "");
        const Picture p = pictureOf(output);
        EXPECT_EQ(p.cols, c.expected.cols);
        EXPECT_EQ(p.rows, c.expected.rows);
        EXPECT_EQ(p.firstRow, c.expected.firstRow);
        EXPECT_EQ(p.endRow, c.expected.endRow);
        EXPECT_EQ(p.firstCol, c.expected.firstCol);
        EXPECT_EQ(p.endCol, c.expected.endCol);
    }
}

TEST(DownScaleNodeBase, MethodOneAtThreeToTwoTakesTheIntegerEngine) {
    DownScaleNodeBase base(kId, heap());
    ASSERT_FALSE(send(base, "setNumCpuThreads", 1).isError());
    ASSERT_FALSE(send(base, "setMethod", 1).isError());
    Image output;
    // The integer engine rounds its width down to even; the fixed-ratio one does not.
    ASSERT_EQ(base.runDownscale(output, constantImage(3, 30, 1001, 5)).getMsg(), "");
    // 1001 columns at 3:2 give 667.33, which is 667 whole columns. The integer engine gives 666,
    // the even value below.
    EXPECT_EQ(output.cols(), 666);
    ASSERT_FALSE(send(base, "setMethod", 0).isError());
    ASSERT_EQ(base.runDownscale(output, constantImage(3, 30, 1001, 5)).getMsg(), "");
    EXPECT_EQ(output.cols(), 667);
}

TEST(DownScaleNodeBase, FillsTheFilterSetBothWays) {
    DownScaleNodeBase base(kId, heap());
    // A null set fails with a message.
    EXPECT_EQ(base.fillFilterSet(nullptr).getMsg(), "internal error: no filter set");

    MultiphaseFilterSet set;
    ASSERT_EQ(base.fillFilterSet(&set).getMsg(), "");
    EXPECT_EQ(set.validate().getMsg(), "");
    // The defaults, 1_50 and filter size 7, give a 3:2 set of 7 taps with no coordinate offset.
    EXPECT_EQ(set.mInStep, 3);
    EXPECT_EQ(set.mOutStep, 2);
    EXPECT_EQ(set.mNumTabs, 7);
    EXPECT_EQ(set.mCoordOffset, 0);

    ASSERT_FALSE(send(base, "setMethod", 1).isError());
    ASSERT_EQ(base.fillFilterSet(&set).getMsg(), "");
    int32_t taps = 0;
    const int32_t* kernel = nullptr;
    // Method 1 takes the integer 3:2 kernel for the default sharpness 100. Its taps are integers
    // on a 512 scale, hence the division before comparing with the set's floating-point filter.
    ASSERT_FALSE(DownScale3to2<unsigned short>::kernelForSharpness(100, taps, kernel).isError());
    EXPECT_EQ(set.mNumTabs, 9);
    EXPECT_EQ(set.mCoordOffset, 1);
    EXPECT_EQ(set.mFilters(0, 4), kernel[4] / 512.0);

    // 2K with 2_39 takes 5:4; method 11 is not the integer kernel.
    ASSERT_FALSE(send(base, "setMethod", 11).isError());
    ASSERT_FALSE(send(base, "setWorkflow", std::string("2K")).isError());
    ASSERT_FALSE(send(base, "setAspect", std::string("2_39")).isError());
    ASSERT_FALSE(send(base, "setFilterSize", std::string("9")).isError());
    ASSERT_EQ(base.fillFilterSet(&set).getMsg(), "");
    EXPECT_EQ(set.mInStep, 5);
    EXPECT_EQ(set.mOutStep, 4);
    // Filter size 9 now sets the tap count of the 5:4 set as well.
    EXPECT_EQ(set.mNumTabs, 9);
}

}  // namespace
