/*
 * Tests ImageLuMaLuFactory, which stores colour maps, offsets, scalings and pre/post LUT records
 * under names, groups them into named sets with defineSet, and fills an ImageLuMaLu from a set
 * with create. The cases show which fields create overwrites, keeps or clears when a name is
 * empty, undefined or unregistered. They also show that LUT slots point at records the factory
 * keeps, while the parameter arrays are copies taken at create time.
 */
#include "SarthIP/ImageLuMaLu.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/MemAllocator.h"
#include "core/tests/LogCapture.h"
#include "core/tests/ThrownMessage.h"

namespace {

// Sample (r, c) is base + 3r + c, so for base 1 sample (2, 1) is 1 + 6 + 1 = 8, the value
// ColormapOnlySetHasIdentityLuts expects.
Brovik::matrix<double> colormap(int32_t rows, int32_t cols, double base) {
    Brovik::matrix<double> m(rows, cols, Brovik::ImgAlignment(),
                             Oxel::Memory::StandardMemAllocator());
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            m(r, c) = base + 3 * r + c;
        }
    }
    return m;
}

// Each of the five records carries entry0 and shortValue, so a test can tell which registration a
// slot or parameter copy came from.
std::array<PreLutRecord, 5> preLuts(float entry0, uint16_t shortValue) {
    std::array<PreLutRecord, 5> records;
    for (PreLutRecord& record : records) {
        record.table.data()[0] = entry0;
        record.record.shortValue = shortValue;
        record.intValues[1] = 3;
    }
    return records;
}

class ImageLuMaLuTest : public ::testing::Test {
protected:
    // One capture is shared by every test, so a test must call take() to drop earlier lines before
    // it checks its own log output.
    static kestrune_test::CaptureOutput& capture() { return kestrune_test::sharedCapture(); }
    static void expectOk(const ErrorValue& result) {
        EXPECT_FALSE(result.isError()) << result.getMsg();
    }

    ImageLuMaLuFactory factory_;
};

// The offset is registered under the colour map's name and follows it into the result. Scaling
// stays 0 because the set names no post LUT, and identity tables map each index to itself.
TEST_F(ImageLuMaLuTest, ColormapOnlySetHasIdentityLuts) {
    expectOk(factory_.addColormap("cm", colormap(3, 3, 1.0)));
    expectOk(factory_.addOffset("cm", 0.5f));
    expectOk(factory_.defineSet("set", "cm", "", ""));
    ImageLuMaLu lumalu;
    ASSERT_FALSE(factory_.create("set", lumalu).isError());

    ASSERT_EQ(lumalu.colorMatrix.rows(), 3);
    ASSERT_EQ(lumalu.colorMatrix.cols(), 3);
    EXPECT_EQ(lumalu.colorMatrix(2, 1), 8.0);
    EXPECT_EQ(lumalu.offset, 0.5f);
    EXPECT_EQ(lumalu.scalingFrom, 0.0);
    EXPECT_EQ(lumalu.scalingTo, 0.0);
    for (int k = 0; k < ImageLuMaLu::kSlots; ++k) {
        EXPECT_EQ(lumalu.preLuts[k]->table.data()[1000], 1000.0f);
        EXPECT_EQ(lumalu.postLuts[k]->table.data()[1000], 1000);
        EXPECT_EQ(lumalu.preLutParameters[k].intValues[0], -1);
        EXPECT_EQ(lumalu.postLutParameters[k].doubleValues[4], 0.025);
    }
}

// A named post LUT without a registered scaling gives 0 to 65535. A scaling under an unrelated
// name is ignored, and an undefined set leaves the preset 7 and 9 untouched.
TEST_F(ImageLuMaLuTest, ScalingFollowsThePostLutName) {
    expectOk(factory_.defineSet("plain", "", "", "post"));
    expectOk(factory_.defineSet("scaled", "", "", "scaledPost"));
    expectOk(factory_.addScaling("scaledPost", 16.0, 4000.0));
    expectOk(factory_.addScaling("unused", 1.0, 2.0));
    struct Case {
        const char* set;
        double from;
        double to;
    } cases[] = {{"plain", 0.0, 65535.0}, {"scaled", 16.0, 4000.0}, {"undefined", 7.0, 9.0}};
    for (const Case& c : cases) {
        ImageLuMaLu lumalu;
        lumalu.scalingFrom = 7.0;
        lumalu.scalingTo = 9.0;
        ASSERT_FALSE(factory_.create(c.set, lumalu).isError());
        EXPECT_EQ(lumalu.scalingFrom, c.from) << c.set;
        EXPECT_EQ(lumalu.scalingTo, c.to) << c.set;
    }
}

// An undefined set leaves the matrix and offset alone. A defined set whose colour map was never
// added clears both.
TEST_F(ImageLuMaLuTest, UndefinedSetKeepsMatrixAndOffset) {
    ImageLuMaLu lumalu;
    lumalu.colorMatrix = colormap(3, 3, 10.0);
    lumalu.offset = 2.0f;
    expectOk(factory_.addOffset("anything", 4.0f));
    ASSERT_FALSE(factory_.create("nothing", lumalu).isError());
    EXPECT_EQ(lumalu.colorMatrix(0, 0), 10.0);
    EXPECT_EQ(lumalu.offset, 2.0f);
    EXPECT_EQ(lumalu.preLuts[4]->table.data()[65535], 65535.0f);

    expectOk(factory_.defineSet("unknownMap", "neverAdded", "", ""));
    ASSERT_FALSE(factory_.create("unknownMap", lumalu).isError());
    EXPECT_EQ(lumalu.colorMatrix.rows(), 0);
    EXPECT_EQ(lumalu.offset, 0.0f);
}

// Redefining "set" with an empty pre LUT name keeps "first" from the earlier definition. The post
// LUT "post" has no scaling, so scalingTo becomes 65535.
TEST_F(ImageLuMaLuTest, EmptyNameKeepsTheEarlierPart) {
    expectOk(factory_.addPreLut("first", preLuts(5.0f, 1)));
    expectOk(factory_.defineSet("set", "", "first", ""));
    expectOk(factory_.defineSet("set", "cm", "", "post"));
    ImageLuMaLu lumalu;
    expectOk(factory_.create("set", lumalu));
    EXPECT_EQ(lumalu.preLuts[0]->table.data()[0], 5.0f);
    EXPECT_EQ(lumalu.preLutParameters[2].shortValue, 1);
    EXPECT_EQ(lumalu.scalingTo, 65535.0);
}

// The slot pointer survives a re-registration and 100 further registrations, so stored records
// must stay at fixed addresses while the factory grows. The parameters still show the values
// copied at create.
TEST_F(ImageLuMaLuTest, SlotsSeeNewRecordsButParametersKeepTheOldOnes) {
    expectOk(factory_.addPreLut("pre", preLuts(5.0f, 1)));
    expectOk(factory_.defineSet("set", "", "pre", ""));
    ImageLuMaLu lumalu;
    expectOk(factory_.create("set", lumalu));
    const PreLutRecord* slot = lumalu.preLuts[3];

    expectOk(factory_.addPreLut("pre", preLuts(6.0f, 2)));
    for (int n = 0; n < 100; ++n) {
        expectOk(factory_.addPreLut("more" + std::to_string(n), preLuts(0.0f, 0)));
    }
    EXPECT_EQ(lumalu.preLuts[3], slot);
    EXPECT_EQ(lumalu.preLuts[3]->table.data()[0], 6.0f);
    EXPECT_EQ(lumalu.preLuts[3]->record.shortValue, 2);
    EXPECT_EQ(lumalu.preLutParameters[3].shortValue, 1);
    EXPECT_EQ(lumalu.preLutParameters[3].intValues[1], 3);
}

// Missing LUT names resolve to shared identity records, so two creates see equal pointers. An
// undefined set uses other identity records, one record for all five slots.
TEST_F(ImageLuMaLuTest, UnregisteredLutNameGetsIdentityRecords) {
    expectOk(factory_.defineSet("set", "", "missingPre", "missingPost"));
    ImageLuMaLu first;
    ImageLuMaLu second;
    expectOk(factory_.create("set", first));
    expectOk(factory_.create("set", second));
    for (int k = 0; k < ImageLuMaLu::kSlots; ++k) {
        EXPECT_EQ(first.preLuts[k], second.preLuts[k]);
        EXPECT_EQ(first.postLuts[k]->table.data()[4321], 4321);
    }
    ImageLuMaLu identity;
    expectOk(factory_.create("noSet", identity));
    EXPECT_NE(identity.preLuts[0], first.preLuts[0]);
    EXPECT_EQ(identity.preLuts[0], identity.preLuts[4]);
}

// addColormap throws the matcopy size error before expectOk runs, so no "wide" map is stored and
// create leaves the matrix empty.
TEST_F(ImageLuMaLuTest, ColormapMustBeThreeByThree) {
    const std::string message = kestrune_test::thrownMessage(
        [this] { expectOk(factory_.addColormap("wide", colormap(3, 4, 0.0))); });
    EXPECT_EQ(message, "matcopy: matrices differ in size: [3][3] != [3][4]");
    expectOk(factory_.defineSet("set", "wide", "", ""));
    ImageLuMaLu lumalu;
    expectOk(factory_.create("set", lumalu));
    EXPECT_EQ(lumalu.colorMatrix.rows(), 0);
}

// Copying an ImageLuMaLu shares matrix memory, but each create copies the factory's map into new
// memory.
TEST_F(ImageLuMaLuTest, CopiesShareMatrixMemoryAndSlots) {
    expectOk(factory_.addColormap("cm", colormap(3, 3, 1.0)));
    expectOk(factory_.defineSet("set", "cm", "", ""));
    ImageLuMaLu lumalu;
    expectOk(factory_.create("set", lumalu));
    const ImageLuMaLu copy(lumalu);
    EXPECT_EQ(copy.colorMatrix.data(), lumalu.colorMatrix.data());
    EXPECT_EQ(copy.postLuts[2], lumalu.postLuts[2]);
    // The factory's own colour map is a separate copy.
    ImageLuMaLu other;
    expectOk(factory_.create("set", other));
    EXPECT_NE(other.colorMatrix.data(), lumalu.colorMatrix.data());
}

// With no pre LUT name, the log reports the generated identity LUT. Offset and scaling appear with
// six decimals.
TEST_F(ImageLuMaLuTest, CreateLogsWhatItUses) {
    expectOk(factory_.addColormap("cm", colormap(3, 3, 1.0)));
    expectOk(factory_.addOffset("cm", 0.5f));
    expectOk(factory_.addScaling("post", 1.0, 2.0));
    expectOk(factory_.defineSet("set", "cm", "", "post"));
    capture().take();
    ImageLuMaLu lumalu;
    expectOk(factory_.create("set", lumalu));
    std::vector<std::string> bodies;
    for (const std::string& line : capture().take()) {
        bodies.push_back(kestrune_test::body(line));
    }
    const std::vector<std::string> expected = {
        "ImageLuMaLuFactory, factory will use colormap:cm (offset 0.500000) / preLut:generated "
        "identity LUT / postLut:post",
        "Lut scaling from 1.000000 to 2.000000"};
    EXPECT_EQ(bodies, expected);
}

}  // namespace
