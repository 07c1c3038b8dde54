/*
 * Tests the parameter bases of the colour nodes on their own, with no GPU involved. Each base is
 * built on a ParameterList and driven through receiveMsg. The tests check which messages report
 * dirty outputs, which names and value types are refused, and the change flags the bases set. They
 * also check values derived from the parameters: adaptive thresholds, the saturation matrix and
 * the video curve table.
 */
#include "nodes/color/ColorNodeBases.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "nodes/color/ColorMatrixNodeBases.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const ElementIdHashedString kId("T", "n");

// Wraps the value in a NamedValue so each check reads as one call.
Node::MsgResult send(ColorParameterBase& base, const char* name, boost::any value) {
    return base.receiveMsg(NamedValue(name, std::move(value)));
}

// One base of each kind on a list of its own.
struct Bases {
    // Declared first, so the list exists when the balance base is built from it and is destroyed
    // after that base.
    ParameterList list;
    ColorBalanceNodeBase balance{list, kId};
};

TEST(ColorNodeBases, MessagesSetTheValueChangedFlagOnlyOnARealChange) {
    const struct {
        const char* what;
        std::function<std::unique_ptr<ColorParameterBase>(ParameterList&)> make;
        std::vector<NamedValue> before;
        NamedValue message;
        bool changed;
    } cases[] = {
        {"offset all equal",
         [](ParameterList& l) { return std::make_unique<ColorOffsetNodeBase>(l, kId); },
         {NamedValue("setColorOffset", 7)},
         NamedValue("setColorOffset", 7),
         false},
        {"offset one differs",
         [](ParameterList& l) { return std::make_unique<ColorOffsetNodeBase>(l, kId); },
         {NamedValue("setColorOffset", 7), NamedValue("setBlueColorOffset", 0)},
         NamedValue("setColorOffset", 7),
         true},
        {"balance green unchanged",
         [](ParameterList& l) { return std::make_unique<ColorBalanceNodeBase>(l, kId); },
         {},
         NamedValue("setColorBalanceGreen", 1.0),
         false},
        {"balance green changed",
         [](ParameterList& l) { return std::make_unique<ColorBalanceNodeBase>(l, kId); },
         {},
         NamedValue("setColorBalanceGreen", 1.2),
         true},
        {"gain starts at 1",
         [](ParameterList& l) { return std::make_unique<GainNodeBase>(l, kId); },
         {},
         NamedValue("setGain", 1.0),
         false},
        {"gamma changed",
         [](ParameterList& l) { return std::make_unique<GammaNodeBase>(l, kId); },
         {},
         NamedValue("setGamma", 2.2),
         true},
        {"high threshold starts at 0.95",
         [](ParameterList& l) { return std::make_unique<HighlightDesaturationNodeBase>(l, kId); },
         {},
         NamedValue("setHighThreshold", 0.95),
         false},
        {"thresholds in any order are stored",
         [](ParameterList& l) { return std::make_unique<HighlightDesaturationNodeBase>(l, kId); },
         {},
         NamedValue("setLowThreshold", 0.2),
         true},
        {"matrix element equal",
         [](ParameterList& l) { return std::make_unique<ColorMatrixNodeBase>(l, kId); },
         {},
         NamedValue("set11", 1.0),
         false},
        {"adaptive threshold",
         [](ParameterList& l) { return std::make_unique<AdaptiveColorMatrixNodeBase>(l, kId); },
         {},
         NamedValue("setSaturationHighThreshold", 0.8),
         true},
        {"adaptive passes matrix on",
         [](ParameterList& l) { return std::make_unique<AdaptiveColorMatrixNodeBase>(l, kId); },
         {},
         NamedValue("set02", 0.25),
         true},
        {"saturation weight equal",
         [](ParameterList& l) { return std::make_unique<SaturationColorMatrixNodeBase>(l, kId); },
         {},
         NamedValue("setSaturationRed", 0.2126),
         false},
        {"video curve flag",
         [](ParameterList& l) { return std::make_unique<VideoCurveNodeBase>(l, kId); },
         {},
         NamedValue("setConvertToVideo", false),
         true},
    };
    // Each case gets its own list and base, so the `before` messages of one case never reach
    // another.
    for (const auto& c : cases) {
        ParameterList list;
        const auto base = c.make(list);
        for (const NamedValue& message : c.before) {
            // Answers to the setup messages are discarded; only the last message's flags are
            // checked.
            static_cast<void>(base->receiveMsg(message));
        }
        const Node::MsgResult answer = base->receiveMsg(c.message);
        EXPECT_EQ(answer.returnType, Node::Handled) << c.what;
        // In "offset one differs", setColorOffset 7 is followed by blue set to 0, so sending 7
        // again changes blue and reports a change.
        EXPECT_EQ(answer.outputsDirty, c.changed) << c.what;
        // None of these messages changes edges or policy.
        EXPECT_FALSE(answer.edgesChanged || answer.policyChanged) << c.what;
    }
}

TEST(ColorNodeBases, UnknownNamesAreNamedOnlyByTheBalanceAndOffsetBases) {
    ParameterList list;
    // The balance and offset bases share one list here; gamma has a separate one.
    ColorBalanceNodeBase balance(list, ElementIdHashedString("ColorBalance", "b"));
    ColorOffsetNodeBase offset(list, ElementIdHashedString("ColorOffset", "o"));
    ParameterList others;
    GammaNodeBase gamma(others, kId);
    const struct {
        ColorParameterBase* base;
        const char* text;
    } cases[] = {
        {&balance, "ElementID(ColorBalance:b): unknown message type 'bayerPattern'"},
        {&offset, "ElementID(ColorOffset:o): unknown message type 'bayerPattern'"},
        {&gamma, ""},
    };
    for (const auto& c : cases) {
        const Node::MsgResult answer = send(*c.base, "bayerPattern", std::string("RGGB"));
        EXPECT_EQ(answer.returnType, Node::UnknownMessage);
        // Only the balance and offset bases put the element id and the message name in the text;
        // the gamma base answers with empty text.
        EXPECT_EQ(answer.getMsg(), c.text);
        EXPECT_FALSE(answer.outputsDirty);
    }
    for (auto make :
         std::vector<std::function<std::unique_ptr<ColorParameterBase>(ParameterList&)>>{
             [](ParameterList& l) { return std::make_unique<GainNodeBase>(l, kId); },
             [](ParameterList& l) { return std::make_unique<VideoCurveNodeBase>(l, kId); },
             [](ParameterList& l) { return std::make_unique<AdaptiveColorMatrixNodeBase>(l, kId); },
             [](ParameterList& l) {
                 return std::make_unique<AdaptiveColorMatrixGainOffsNodeBase>(l, kId);
             },
             [](ParameterList& l) {
                 return std::make_unique<SaturationColorMatrixNodeBase>(l, kId);
             }}) {
        ParameterList l;
        // set33 lies outside set00 to set22, so even the matrix bases report it as unknown, with
        // no text.
        const Node::MsgResult answer = send(*make(l), "set33", 1.0);
        EXPECT_EQ(answer.returnType, Node::UnknownMessage);
        EXPECT_EQ(answer.getMsg(), "");
    }
}

TEST(ColorNodeBases, WrongTypesAndNonFiniteValuesFailAndKeepTheValue) {
    ParameterList list;
    GammaNodeBase gamma(list, ElementIdHashedString("Gamma", "g"));
    ParameterList list2;
    ColorOffsetNodeBase offset(list2, kId);
    ParameterList list3;
    ColorMatrixNodeBase matrix(list3, kId);
    ParameterList list4;
    AdaptiveColorMatrixGainOffsNodeBase gainOffs(list4, kId);

    // A bool where a double is wanted fails with the element id and the type in the text, and
    // gamma keeps its default of 1.0.
    Node::MsgResult answer = send(gamma, "setGamma", true);
    EXPECT_EQ(answer.returnType, Node::Failed);
    EXPECT_THAT(answer.getMsg(),
                StartsWith("ElementID(Gamma:g): invalid data type bool in message 'setGamma' ("));
    EXPECT_EQ(gamma.gamma, 1.0);

    // Types are checked strictly both ways: the offset refuses the double 2.0, the matrix element
    // refuses the int 2 and the algorithm refuses 1.0.
    EXPECT_EQ(send(offset, "setColorOffset", 2.0).returnType, Node::Failed);
    EXPECT_EQ(offset.redOffset, 0);
    EXPECT_EQ(send(matrix, "set11", 2).returnType, Node::Failed);
    EXPECT_EQ(send(gainOffs, "setAlgorithm", 1.0).returnType, Node::Failed);

    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        // NaN and both infinities are refused with the same text; nothing is marked dirty and both
        // stored values stay at 1.0.
        answer = send(gamma, "setGamma", bad);
        EXPECT_EQ(answer.returnType, Node::Failed);
        EXPECT_THAT(answer.getMsg(),
                    HasSubstr("ElementID(Gamma:g): cannot process message: setGamma needs a "
                              "finite value"));
        EXPECT_FALSE(answer.outputsDirty);
        EXPECT_EQ(gamma.gamma, 1.0);
        EXPECT_EQ(send(matrix, "set00", bad).returnType, Node::Failed);
        EXPECT_EQ(matrix.matrix()[0][0], 1.0);
    }
}

TEST(ColorNodeBases, ChangeFlagsOfTheBases) {
    Bases bases;
    EXPECT_FALSE(bases.balance.gainsChanged);
    // An offset change dirties the outputs without setting gainsChanged; only the gain message
    // below sets it.
    EXPECT_TRUE(send(bases.balance, "setImageDataOffsetValue", 256).outputsDirty);
    EXPECT_FALSE(bases.balance.gainsChanged);
    EXPECT_TRUE(send(bases.balance, "setColorBalanceRed", 1.5).outputsDirty);
    EXPECT_TRUE(bases.balance.gainsChanged);

    ParameterList list;
    ColorMatrixNodeBase matrix(list, kId);
    EXPECT_TRUE(isIdentity(matrix.matrix()));
    // A new matrix base starts with matrixChanged set; the test clears it by hand to watch the
    // next change.
    EXPECT_TRUE(matrix.matrixChanged);
    matrix.matrixChanged = false;
    static_cast<void>(send(matrix, "set11", 1.0));
    // set11 is already 1.0 in the identity, so the flag stays clear.
    EXPECT_FALSE(matrix.matrixChanged);
    static_cast<void>(send(matrix, "set12", 0.5));
    EXPECT_TRUE(matrix.matrixChanged);
    EXPECT_EQ(matrix.matrix()[1][2], 0.5);
    EXPECT_FALSE(isIdentity(matrix.matrix()));

    ParameterList list2;
    AdaptiveColorMatrixNodeBase adaptive(list2, kId);
    EXPECT_TRUE(send(adaptive, "setImageDataOffsetValue", 64).outputsDirty);
    EXPECT_EQ(adaptive.imageDataOffset, 64);
}

TEST(ColorNodeBases, ThresholdsFollowGainAndOffset) {
    constexpr double k = 256.0 / (4095.0 * 4095.0);
    ParameterList list;
    AdaptiveColorMatrixGainOffsNodeBase base(list, kId);
    // The defaults trace as low = 512 * k / 2 and high = 4607 * k / 2; the checks at gain 4 below
    // replace the 2 with 4.
    EXPECT_NEAR(base.lowThreshold, 0.0039081580, 1e-10);
    EXPECT_NEAR(base.highThreshold, 0.0351657893, 1e-10);
    static_cast<void>(send(base, "setGain", 0.0));
    // Gain 0 sets the low threshold to 1.0 instead of dividing by zero, and leaves the high
    // threshold as it was.
    EXPECT_EQ(base.lowThreshold, 1.0);
    EXPECT_NEAR(base.highThreshold, 0.0351657893, 1e-10);
    static_cast<void>(send(base, "setGain", 4.0));
    EXPECT_DOUBLE_EQ(base.lowThreshold, 512.0 * k / 4.0);
    EXPECT_DOUBLE_EQ(base.highThreshold, 4607.0 * k / 4.0);
    static_cast<void>(send(base, "setOffs", 1024.0));
    // An offset of 1024 replaces the 512 in the low threshold's numerator.
    EXPECT_DOUBLE_EQ(base.lowThreshold, 1024.0 * k / 4.0);
}

TEST(ColorNodeBases, SaturationMatrixPullsTowardLuma) {
    ParameterList list;
    SaturationColorMatrixNodeBase base(list, kId);
    static_cast<void>(send(base, "setSaturationFactor", 0.5));
    EXPECT_TRUE(base.matrixChanged);
    EXPECT_FALSE(base.computeSaturationMatrix().isError());
    // With factor s = 0.5 and luma weights 0.2126, 0.7152 and 0.0722, each diagonal entry is s +
    // (1 - s) * w, as 0.5 + 0.5 * 0.2126 = 0.6063, and each other entry is (1 - s) * w, as 0.5 *
    // 0.7152 = 0.3576.
    const double expected[3][3] = {
        {0.60630, 0.35760, 0.03610}, {0.10630, 0.85760, 0.03610}, {0.10630, 0.35760, 0.53610}};
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(base.saturationMatrix[r][c], expected[r][c], 1e-12) << r << c;
        }
    }
    // computeSaturationMatrix leaves matrixChanged set.
    EXPECT_TRUE(base.matrixChanged);
    static_cast<void>(send(base, "setSaturationFactor", 1.0));
    static_cast<void>(send(base, "set01", 0.25));
    EXPECT_FALSE(base.computeSaturationMatrix().isError());
    // At factor 1 the pull toward luma vanishes, and the result equals the stored matrix with
    // set01 at 0.25.
    EXPECT_EQ(base.saturationMatrix, base.matrix());
}

TEST(ColorNodeBases, VideoCurveTable) {
    ParameterList list;
    VideoCurveNodeBase base(list, kId);
    const VideoCurveNodeBase::CurveParameters curve =
        VideoCurveNodeBase::computeCurveParameters(0.45, 4.5, 1.099);
    EXPECT_NEAR(curve.breakPoint, 0.018045, 1e-6);
    EXPECT_NEAR(curve.offset, 0.099248, 1e-6);
    // breakPointLevel is 4.5 times breakPoint: 4.5 * 0.018045 = 0.081203, the linear segment's
    // value at the break.
    EXPECT_NEAR(curve.breakPointLevel, 0.081203, 1e-6);

    // A new base starts with its table marked dirty; updateLut fills it and clears the flag.
    EXPECT_TRUE(base.tableDirty);
    base.updateLut();
    EXPECT_FALSE(base.tableDirty);
    const struct {
        bool toVideo;
        size_t index;
        unsigned short entry;
    } cases[] = {
        {true, 0, 0},         {true, 1, 5},          {true, 1000, 4500},
        {true, 32768, 46220}, {true, 65535, 65519},  {false, 5, 1},
        {false, 5000, 1111},  {false, 32768, 17028}, {false, 65535, 65535},
    };
    // Below the break, about 0.018045 * 65535 = 1183, the forward table is 4.5 times the index:
    // 1000 gives 4500 and 1 gives 4.5, stored as 5. The inverse divides: 5000 gives 1111 and 5
    // gives 1.
    for (const auto& c : cases) {
        static_cast<void>(send(base, "setConvertToVideo", c.toVideo));
        base.updateLut();
        EXPECT_EQ(base.table[c.index], c.entry) << c.toVideo << " " << c.index;
    }
    // 0.45 matches the current gamma, so the table stays clean.
    static_cast<void>(send(base, "setGamma", 0.45));
    EXPECT_FALSE(base.tableDirty);
}

TEST(ColorNodeBases, UndefinedVideoCurvesStayWithin16Bits) {
    // Each set strains the curve differently: gamma 1, a zero black or white gain, or extreme
    // values.
    for (const auto& p : {std::array<double, 3>{1.0, 4.5, 1.099},
                          {0.45, 0.0, 1.099},
                          {0.45, 4.5, 0.0},
                          {-3.0, 1e300, 1e-300}}) {
        for (bool toVideo : {true, false}) {
            ParameterList list;
            VideoCurveNodeBase base(list, kId);
            static_cast<void>(send(base, "setGamma", p[0]));
            static_cast<void>(send(base, "setBlackGain", p[1]));
            static_cast<void>(send(base, "setWhiteGain", p[2]));
            static_cast<void>(send(base, "setConvertToVideo", toVideo));
            base.updateLut();  // every entry is a 16-bit value by type; UBSan watches the
                               // conversion
            EXPECT_FALSE(base.tableDirty);
        }
    }
}

}  // namespace
