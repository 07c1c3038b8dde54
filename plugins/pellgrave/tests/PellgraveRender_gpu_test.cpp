/*
 * Pixel-exact GPU tests of the five stereo layouts and of the frame around them. Reference works
 * out on the CPU the texel each target pixel should show, from each eye's flip and flop flags, its
 * orientation against the target's and the Reverse control, and the layout test compares every
 * pixel of a 16 x 8 target with it. StereoFrameTest checks the GL state left behind, the balance
 * of acquires and releases, failing modes and sizes, and the program cache shared by instances.
 */
#include <cmath>
#include <string>
#include <vector>

#include "pellgrave/tests/PellgraveGpuFixture.h"

namespace {

namespace flags = krl_opengl_v1;

constexpr int target_width = 16;
constexpr int target_height = 8;

// Eye textures sized so that every sample of the layout hits a texel centre.
struct Size {
    int width;
    int height;
};
// The eye is half the target along the axis the layout splits, so each pixel centre lands on a
// texel centre: side by side on 16 x 8 gives 8 x 8 eyes, and pixel 3 at x = 3.5 gives u = 7 / 16,
// which is 3.5 texels in.
Size eye_size(int mode) {
    switch (mode) {
        case 0:
        case 3:
            return {target_width / 2, target_height};
        case 1:
        case 2:
            return {target_width, target_height / 2};
        default:
            return {target_width, target_height};
    }
}

struct EyeSetup {
    unsigned flags;
    uint8_t orientation;
};

// With has_right false the right eye is never set; target_orientation is the output's orientation,
// compared with each eye's own.
struct Case {
    const char* name;
    EyeSetup left;
    EyeSetup right;
    bool has_right;
    uint8_t target_orientation;
};

// What the layouts show, worked out on the CPU from the texel the layout's
// coordinates name.
class Reference {
public:
    // left_ and right_ name the eye texture and mirroring each side of the layout shows. Without a
    // right eye both sides show eye 0 mirrored by the left setup and the right setup is ignored;
    // Reverse then swaps the two sides.
    Reference(int mode, bool reverse, const Case& setup) : mode_(mode), size_(eye_size(mode)) {
        const Shown left{0, mirror(setup.left, setup.target_orientation)};
        const Shown right =
            setup.has_right ? Shown{1, mirror(setup.right, setup.target_orientation)} : left;
        left_ = reverse ? right : left;
        right_ = reverse ? left : right;
    }

    // x and y are pixel centres with the origin at the bottom left, as gl_FragCoord gives them, so
    // row 0 is the bottom row, the one frame returns first.
    Rgba at(int px, int py) const {
        const double x = px + 0.5;
        const double y = py + 0.5;
        const double w = target_width;
        const double h = target_height;
        switch (mode_) {
            case 0:
                // Pixel 8 has x = 8.5 and u = (17 - 16) / 16 = 1 / 16, half a texel into column 0
                // of the right eye.
                return x < 0.5 * w ? sample(left_, 2 * x / w, y / h)
                                   : sample(right_, (2 * x - w) / w, y / h);
            // The upper half is the left eye: row 4 has y = 4.5 > 4 and v = 1 / 8, which is row 0
            // of a 4-row eye.
            case 1:
                return y > 0.5 * h ? sample(left_, x / w, (2 * y - h) / h)
                                   : sample(right_, x / w, 2 * y / h);
            // Odd rows are the left eye, and each row is shifted half a row so a pair hits one
            // texel row: rows 0 and 1 both sample v = 1 / 8, texel row 0 of a 4-row eye.
            case 2:
                return py % 2 == 1 ? sample(left_, x / w, (y - 0.5) / h)
                                   : sample(right_, x / w, (y + 0.5) / h);
            // Both pixels of a column pair sample the texel column between them: pixels 0 and 1
            // both give u = 1 / 16, column 0 of an 8-wide eye. The left eye shows where an odd row
            // meets an even column or an even row an odd one.
            case 3: {
                const bool odd_row = py % 2 == 1;
                const bool even_column = px % 2 == 0;
                const double u = even_column ? (x + 0.5) / w : (x - 0.5) / w;
                return odd_row == even_column ? sample(left_, u, y / h) : sample(right_, u, y / h);
            }
            // Red from the left side, green and blue from the right, fully opaque.
            default: {
                const Rgba l = sample(left_, x / w, y / h);
                const Rgba r = sample(right_, x / w, y / h);
                return {l.r, r.g, r.b, 255};
            }
        }
    }

private:
    struct Mirror {
        bool flip;
        bool flop;
    };
    struct Shown {
        int eye;
        Mirror mirror;
    };

    // The ignore_flip_flop bit clears both flags, yet a differing orientation still toggles the
    // flip; flop never depends on orientation. A right eye with flip at orientation 0 under target
    // 1 gets true != true, so no flip.
    static Mirror mirror(const EyeSetup& eye, uint8_t target_orientation) {
        const bool ignore = eye.flags & flags::ignore_flip_flop;
        const bool flip = !ignore && (eye.flags & flags::flip);
        const bool flop = !ignore && (eye.flags & flags::flop);
        return {flip != (eye.orientation != target_orientation), flop};
    }

    // Flop mirrors u and flip mirrors v before both are floored into texel indices of the eye
    // size.
    Rgba sample(const Shown& shown, double u, double v) const {
        if (shown.mirror.flop) {
            u = 1 - u;
        }
        if (shown.mirror.flip) {
            v = 1 - v;
        }
        return eye_texel(shown.eye, int(std::floor(u * size_.width)),
                         int(std::floor(v * size_.height)));
    }

    int mode_;
    Size size_;
    Shown left_{};
    Shown right_{};
};

// The last case gives a right setup that is never handed to the host, so Reference has to ignore
// it.
const Case cases[] = {
    {"plain", {0, 0}, {0, 0}, true, 0},
    {"left flopped, right flipped", {flags::flop, 0}, {flags::flip, 0}, true, 0},
    {"bit 0 ignores flip and flop",
     {flags::ignore_flip_flop | flags::flip | flags::flop, 0},
     {flags::ignore_flip_flop | flags::flop, 0},
     true,
     0},
    {"bit 0 still flips a differing orientation",
     {flags::ignore_flip_flop | flags::flip, 1},
     {0, 0},
     true,
     0},
    {"flip cancelled by a differing orientation",
     {flags::flip, 1},
     {flags::flip | flags::flop, 0},
     true,
     1},
    {"no right eye: the left eye with its flags in both places",
     {flags::flop | flags::flip, 0},
     {flags::flop, 3},
     false,
     0},
};

class StereoLayoutTest : public PellgraveGpuTest {};

// Every mode, case and Reverse value in one test; each pass reports at most its first four wrong
// pixels and checks that the eye textures acquired were all released, with no release unmatched.
TEST_F(StereoLayoutTest, EveryModeFlagAndReverseCaseMatchesTheLayoutTable) {
    const char* modes[] = {"side by side", "over/under", "line interleave", "checkerboard",
                           "anaglyph"};
    for (int mode = 0; mode < 5; ++mode) {
        const Size size = eye_size(mode);
        for (const Case& setup : cases) {
            for (bool reverse : {false, true}) {
                SCOPED_TRACE(std::string(modes[mode]) + ", " + setup.name +
                             (reverse ? ", reversed" : ""));
                // Reset clears the previous pass's eyes, controls and counters; the textures made
                // stay in textures_ until TearDown deletes them.
                standin::reset();
                eye(standin::krl::left_eye, size.width, size.height, setup.left.flags,
                    setup.left.orientation);
                if (setup.has_right) {
                    eye(standin::krl::right_eye, size.width, size.height, setup.right.flags,
                        setup.right.orientation);
                }
                standin::krl::set_output_orientation(setup.target_orientation);
                const Instance instance = stereo(mode, reverse);
                // Clearing first keeps a pixel left from the previous pass from matching by
                // chance.
                glClear(GL_COLOR_BUFFER_BIT);
                ASSERT_TRUE(driver_.render(instance.context, target_width, target_height, 1.5));
                const Reference reference(mode, reverse, setup);
                const std::vector<Rgba> drawn = frame(target_width, target_height);
                int wrong = 0;
                for (int y = 0; y < target_height; ++y) {
                    for (int x = 0; x < target_width; ++x) {
                        const Rgba expected = reference.at(x, y);
                        const Rgba got = drawn[size_t(y) * target_width + x];
                        if (!(got == expected) && wrong++ < 4) {
                            ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << got
                                          << " expected " << expected;
                        }
                    }
                }
                EXPECT_EQ(wrong, 0);
                EXPECT_EQ(standin::krl::outstanding_textures(), 0);
                EXPECT_EQ(standin::krl::unbalanced_releases(), 0);
                // Each pass ends its instance, so the next pass starts from an instance with no
                // other started beside it.
                driver_.end(instance.context);
            }
        }
    }
}

// 8-wide eyes on a 16-wide target: columns 0 to 7 are left texels 0 to 7, columns 8 to 15 right
// texels 0 to 7.
TEST_F(StereoLayoutTest, SideBySideSplitsAtHalfTheWidth) {
    eye(0, 8, 8);
    eye(1, 8, 8);
    const Instance instance = stereo(0);
    ASSERT_TRUE(driver_.render(instance.context, 16, 8));
    EXPECT_EQ(pixel(0, 3), eye_texel(0, 0, 3));
    EXPECT_EQ(pixel(7, 3), eye_texel(0, 7, 3));
    EXPECT_EQ(pixel(8, 3), eye_texel(1, 0, 3));
    EXPECT_EQ(pixel(15, 3), eye_texel(1, 7, 3));
}

// Each eye has 540 rows with red y % 256 and green y / 256, so row 539 reads red 539 % 256 and
// green 2; the left eye must begin exactly at target row 540, at its row 0.
TEST_F(StereoLayoutTest, OverUnderShowsTheLeftEyeFromRow540Of1080) {
    // Rows told apart by red and green.
    auto rows = [](int eye) {
        return [eye](int, int y) { return Rgba{y % 256, y / 256, eye ? 200 : 40, 255}; };
    };
    standin::krl::set_eye(0, {texture(4, 540, rows(0)), 0, 0});
    standin::krl::set_eye(1, {texture(4, 540, rows(1)), 0, 0});
    const Instance instance = stereo(1);
    ASSERT_TRUE(driver_.render(instance.context, 4, 1080));
    EXPECT_EQ(pixel(2, 0), (Rgba{0, 0, 200, 255}));
    EXPECT_EQ(pixel(2, 539), (Rgba{539 % 256, 2, 200, 255}));
    EXPECT_EQ(pixel(2, 540), (Rgba{0, 0, 40, 255}));
    EXPECT_EQ(pixel(2, 1079), (Rgba{539 % 256, 2, 40, 255}));
}

// Row 7 is odd, so left, with v = (7.5 - 0.5) / 8 = 7 / 8, texel row 3 of 4.
TEST_F(StereoLayoutTest, LineInterleaveStartsWithTheRightEyeAtTheBottom) {
    eye(0, 16, 4);
    eye(1, 16, 4);
    const Instance instance = stereo(2);
    ASSERT_TRUE(driver_.render(instance.context, 16, 8));
    // Both bottom rows sample v = 1 / H: the first texel row of their eye.
    EXPECT_EQ(pixel(5, 0), eye_texel(1, 5, 0));
    EXPECT_EQ(pixel(5, 1), eye_texel(0, 5, 0));
    EXPECT_EQ(pixel(5, 7), eye_texel(0, 5, 3));
}

// Pixel (3, 5) is in an odd row and odd column, so the right eye, at u = (3.5 - 0.5) / 16 = 3 /
// 16, texel column 1 of 8.
TEST_F(StereoLayoutTest, CheckerboardTakesTheEyeByRowAndColumn) {
    eye(0, 8, 8);
    eye(1, 8, 8);
    const Instance instance = stereo(3);
    ASSERT_TRUE(driver_.render(instance.context, 16, 8));
    EXPECT_EQ(pixel(0, 0), eye_texel(1, 0, 0));  // even row, even column
    EXPECT_EQ(pixel(1, 0), eye_texel(0, 0, 0));  // even row, odd column
    EXPECT_EQ(pixel(0, 1), eye_texel(0, 0, 1));  // odd row, even column
    EXPECT_EQ(pixel(1, 1), eye_texel(1, 0, 1));  // odd row, odd column
    EXPECT_EQ(pixel(3, 5), eye_texel(1, 1, 5));
}

// Pixel (3, 2) gets red 48 from the left texel and green 40 and blue 200 from the right; reversed,
// red 56 comes from the right and green 32 and blue 40 from the left.
TEST_F(StereoLayoutTest, AnaglyphTakesRedFromTheLeftEyeUnlessReversed) {
    eye(0, 16, 8);
    eye(1, 16, 8);
    const Instance plain = stereo(4);
    ASSERT_TRUE(driver_.render(plain.context, 16, 8));
    EXPECT_EQ(pixel(3, 2), (Rgba{16 * 3, 16 * 2 + 8, 200, 255}));
    const Instance reversed = stereo(4, true);
    ASSERT_TRUE(driver_.render(reversed.context, 16, 8));
    EXPECT_EQ(pixel(3, 2), (Rgba{16 * 3 + 8, 16 * 2, 40, 255}));
}

class StereoFrameTest : public PellgraveGpuTest {
protected:
    // A program of the test's own, made current before a render to see that the plug-in puts it
    // back; the test deletes it itself before ending.
    GLuint other_program() {
        const char* source = "void main() { gl_FragColor = vec4(1.0); }\n";
        const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        const GLuint program = glCreateProgram();
        glAttachShader(program, shader);
        glDeleteShader(shader);
        glLinkProgram(program);
        return program;
    }

    static GLint integer(GLenum name) {
        GLint value = -1;
        glGetIntegerv(name, &value);
        return value;
    }

    // True when every pixel of the bottom-left width x height area still has the clear colour.
    bool untouched(int width, int height) const {
        for (const Rgba& c : frame(width, height)) {
            if (!(c == cleared)) {
                return false;
            }
        }
        return true;
    }
};

// The current program and active unit come back as they were, but texturing on units 0 and 1 is
// left off rather than restored, and no GL error is pending.
TEST_F(StereoFrameTest, RestoresTheProgramAndTextureUnitAndDisablesTexturing) {
    eye(0, 8, 8);
    eye(1, 8, 8);
    const Instance instance = stereo(0);
    const GLuint program = other_program();
    glUseProgram(program);
    for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
        glActiveTexture(unit);
        glEnable(GL_TEXTURE_2D);
    }
    glActiveTexture(GL_TEXTURE3);
    ASSERT_TRUE(driver_.render(instance.context, 16, 8));
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), GLint(program));
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
        glActiveTexture(unit);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit - GL_TEXTURE0;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glUseProgram(0);
    glDeleteProgram(program);
}

// With only the right eye set, the first acquire, for the left eye, fails and render stops there:
// nothing is released, no program is built and no pixel, unit or binding changes.
TEST_F(StereoFrameTest, AMissingLeftEyeFailsBeforeAnyGlChange) {
    const GLuint right = eye(1, 8, 8);
    const Instance instance = stereo(0);
    glActiveTexture(GL_TEXTURE2);
    // The right texture sits on unit 2, so a binding made on unit 0 would show as nonzero below.
    glBindTexture(GL_TEXTURE_2D, right);
    EXPECT_FALSE(driver_.render(instance.context, 16, 8));
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(live_programs(), 0);
    EXPECT_TRUE(untouched(16, 8));
    EXPECT_EQ(standin::krl::acquire_calls().size(), 1u);
    EXPECT_EQ(standin::krl::releases(), 0);
}

// Eyes are acquired left then right with the render time and kind -2; flags are read once per eye,
// the second time for eye 1 with kind 0, and both textures are released.
TEST_F(StereoFrameTest, AcquireCallsNameTheEyeTheTimeAndTheHostsKind) {
    eye(0, 8, 8);
    eye(1, 8, 8);
    const Instance instance = stereo(0);
    ASSERT_TRUE(driver_.render(instance.context, 16, 8, 2.25));
    const auto acquires = standin::krl::acquire_calls();
    ASSERT_EQ(acquires.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(acquires[i].eye, i);
        EXPECT_EQ(acquires[i].time, 2.25);
        EXPECT_EQ(acquires[i].kind, -2);
    }
    const auto flag_calls = standin::krl::flag_calls();
    ASSERT_EQ(flag_calls.size(), 2u);
    EXPECT_EQ(flag_calls[1].eye, 1);
    EXPECT_EQ(flag_calls[1].kind, 0);
    EXPECT_EQ(standin::krl::releases(), 2);
    EXPECT_EQ(standin::krl::outstanding_textures(), 0);
}

// With no right eye the left texture serves both sides, yet it is released once, and the right
// side's flags are read from eye 0.
TEST_F(StereoFrameTest, WithoutARightEyeOnlyTheLeftIsReleasedOnce) {
    eye(0, 8, 8);
    const Instance instance = stereo(0);
    ASSERT_TRUE(driver_.render(instance.context, 16, 8));
    EXPECT_EQ(standin::krl::releases(), 1);
    EXPECT_EQ(standin::krl::unbalanced_releases(), 0);
    EXPECT_EQ(standin::krl::outstanding_textures(), 0);
    // The right eye's flags were read for eye 0.
    const auto flag_calls = standin::krl::flag_calls();
    ASSERT_EQ(flag_calls.size(), 2u);
    EXPECT_EQ(flag_calls[1].eye, 0);
}

// Modes outside 0 to 4, including a large negative one, fail the render after the eyes are
// acquired; each acquired texture is released, nothing is drawn and no program is built.
TEST_F(StereoFrameTest, AModeOutsideTheFiveFailsAndReleasesTheTextures) {
    for (bool right : {true, false}) {
        for (int mode : {-1, 5, 1000, -2147483647}) {
            SCOPED_TRACE(std::to_string(mode) + (right ? " with a right eye" : " left only"));
            standin::reset();
            eye(0, 8, 8);
            if (right) {
                eye(1, 8, 8);
            }
            const Instance instance = stereo(mode);
            EXPECT_FALSE(driver_.render(instance.context, 16, 8));
            EXPECT_EQ(standin::krl::releases(), right ? 2 : 1);
            EXPECT_EQ(standin::krl::unbalanced_releases(), 0);
            EXPECT_EQ(standin::krl::outstanding_textures(), 0);
            EXPECT_TRUE(untouched(16, 8));
            EXPECT_EQ(live_programs(), 0);
            driver_.end(instance.context);
        }
    }
}

// prepare_render readies the host's output so act can be called directly with a zero or negative
// width or height; each is refused, draws nothing and leaves no texture outstanding.
TEST_F(StereoFrameTest, AnEmptyTargetDrawsNothing) {
    eye(0, 8, 8);
    eye(1, 8, 8);
    const Instance instance = stereo(0);
    ASSERT_TRUE(standin::krl::prepare_render(16, 8));
    for (auto size : {Size{0, 8}, Size{16, 0}, Size{-16, 8}, Size{16, -1}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        KrlRenderRequest request{0.0, standin::krl::output(), size.width, size.height};
        EXPECT_FALSE(driver_.act(instance.context, KRL_ACTION_RENDER, &request));
        EXPECT_TRUE(untouched(16, 8));
        EXPECT_EQ(standin::krl::outstanding_textures(), 0);
    }
}

// Errors pending from before the render must not count as a build failure: the line interleave
// still draws and nothing is logged.
TEST_F(StereoFrameTest, AnErrorTheHostLeftDoesNotFailTheBuild) {
    eye(0, 16, 4);
    eye(1, 16, 4);
    const Instance instance = stereo(2);
    glEnable(0xFFFF);  // GL_INVALID_ENUM, left pending
    glBindTexture(0xFFFF, 0);
    ASSERT_TRUE(driver_.render(instance.context, 16, 8));
    EXPECT_EQ(pixel(5, 0), eye_texel(1, 5, 0));
    EXPECT_TRUE(standin::krl::log_lines().empty());
}

// Programs are cached per mode across instances: mode 0 makes one for both, mode 3 a second,
// ending the first instance frees neither, and ending the last started one frees both.
TEST_F(StereoFrameTest, InstancesShareOneCacheFreedByTheLastToEnd) {
    eye(0, 8, 8);
    eye(1, 8, 8);
    const Instance first = stereo(0);
    const Instance second = stereo(0);
    ASSERT_TRUE(driver_.render(first.context, 16, 8));
    EXPECT_EQ(live_programs(), 1);
    ASSERT_TRUE(driver_.render(second.context, 16, 8));
    EXPECT_EQ(live_programs(), 1);
    standin::krl::set_control_value(second.mode, 3);
    ASSERT_TRUE(driver_.render(second.context, 16, 8));
    EXPECT_EQ(live_programs(), 2);
    EXPECT_TRUE(driver_.end(first.context));
    EXPECT_EQ(live_programs(), 2);
    ASSERT_TRUE(driver_.render(second.context, 16, 8));
    EXPECT_TRUE(driver_.end(second.context));
    EXPECT_EQ(live_programs(), 0);
}

// Ending a context that never started, or ending one a second time, must not free the programs the
// live instance still uses.
TEST_F(StereoFrameTest, EndsWithoutAStartNeverFreeTheCacheOfALiveInstance) {
    eye(0, 8, 8);
    const Instance live = stereo(1);
    ASSERT_TRUE(driver_.render(live.context, 16, 8));
    KrlContext* never_started = context();
    EXPECT_TRUE(driver_.end(never_started));
    EXPECT_TRUE(driver_.end(never_started));
    const Instance ended = stereo(1);
    EXPECT_TRUE(driver_.end(ended.context));
    EXPECT_TRUE(driver_.end(ended.context));
    EXPECT_EQ(live_programs(), 1);
    ASSERT_TRUE(driver_.render(live.context, 16, 8));
    EXPECT_TRUE(driver_.end(live.context));
    EXPECT_EQ(live_programs(), 0);
}

// A start that fails with one table missing must leave the first instance working: no control is
// added and its right half still shows the right eye.
TEST_F(StereoFrameTest, AFailedStartLeavesTheTablesOfTheOthers) {
    eye(0, 8, 8);
    eye(1, 8, 8);
    const Instance first = stereo(0);
    const size_t controls = standin::krl::controls().size();
    for (const char* table : {"Ctrl", "Image", "OpenGLv1", "Log"}) {
        SCOPED_TRACE(table);
        standin::krl::set_table_available(table, false);
        EXPECT_FALSE(driver_.start(context()));
        standin::krl::set_table_available(table, true);
        EXPECT_EQ(standin::krl::controls().size(), controls);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(driver_.render(first.context, 16, 8));
        EXPECT_EQ(pixel(8, 3), eye_texel(1, 0, 3));
    }
}

}  // namespace
