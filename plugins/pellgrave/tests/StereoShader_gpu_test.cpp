/*
 * Runs FragmentShader and the per-mode stereo shader cache on a live GL context, covering failed
 * compiles, a pending GL error, nested binding, each mode's uniforms and modes out of range. The
 * fixture sets the log table after the base SetUp and frees the cached shaders in TearDown, so
 * every test starts with no live programs.
 */
#include <string>

#include "pellgrave/StereoOutput.h"
#include "pellgrave/StereoShader.h"
#include "pellgrave/tests/PellgraveGpuFixture.h"

namespace {

// The shader classes linked into the test, beside the loaded plug-in: their
// log goes to the stand-in's "Log" table.
class StereoShaderTest : public PellgraveGpuTest {
protected:
    void SetUp() override {
        PellgraveGpuTest::SetUp();
        host_tables.log = standin::krl::get_interface("Log");
    }

    void TearDown() override {
        // Freed before the base teardown, and host_tables is reset, so no cached program or log
        // table reaches the next test.
        free_stereo_shaders();
        host_tables = HostTables();
        PellgraveGpuTest::TearDown();
    }

    static GLint uniform_int(GLuint program, GLint location) {
        // A sentinel: if the query writes nothing, -7 fails every expectation of 0 or 1.
        GLint value = -7;
        glGetUniformiv(program, location, &value);
        return value;
    }
};

TEST_F(StereoShaderTest, ABrokenSourceFailsLogsAndLeavesNoProgram) {
    FragmentShader shader;
    // The name is never declared, so compilation fails; the log then holds a heading line followed
    // by GL's info log naming it.
    EXPECT_FALSE(shader.compile("void main() { gl_FragColor = undeclared; }\n"));
    EXPECT_EQ(shader.program(), 0u);
    EXPECT_EQ(live_programs(), 0);
    const auto lines = standin::krl::log_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].heading);
    EXPECT_EQ(lines[0].text, "Pellgrave - GL Shader Info:");
    EXPECT_FALSE(lines[1].heading);
    EXPECT_NE(lines[1].text.find("undeclared"), std::string::npos) << lines[1].text;
}

TEST_F(StereoShaderTest, APendingHostErrorDoesNotFailACompile) {
    // glEnable rejects this value and leaves a GL error pending; compile must not take that error
    // for its own failure.
    glEnable(0xFFFF);
    FragmentShader shader;
    EXPECT_TRUE(shader.compile(stereo_shader_source(stereo_side_by_side)));
    EXPECT_NE(shader.program(), 0u);
}

TEST_F(StereoShaderTest, BindingKeepsAndRestoresTheCurrentProgram) {
    FragmentShader outer;
    FragmentShader inner;
    ASSERT_TRUE(outer.compile(stereo_shader_source(stereo_side_by_side)));
    ASSERT_TRUE(inner.compile(stereo_shader_source(stereo_over_under)));
    outer.bind();
    // A second bind of the same shader and two unbinds must still land on outer, then on no
    // program.
    inner.bind();
    inner.bind();
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLuint(current), inner.program());
    inner.unbind();
    inner.unbind();
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLuint(current), outer.program());
    outer.unbind();
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

TEST_F(StereoShaderTest, ProgramsHoldTheirUniformsWithCompileTimeValues) {
    for (int mode = 0; mode < stereo_mode_count; ++mode) {
        SCOPED_TRACE(mode);
        StereoShader* shader = get_stereo_shader(mode);
        ASSERT_NE(shader, nullptr);
        EXPECT_FALSE(shader->bound());
        const StereoShader::Uniforms& u = shader->uniforms();
        for (GLint location : {u.left_image, u.right_image, u.width, u.height, u.flip_left,
                               u.flip_right, u.flop_left, u.flop_right}) {
            EXPECT_NE(location, -1);
        }
        const bool anaglyph = mode == stereo_anaglyph;
        // Only the anaglyph mode's program has the two anaglyph uniforms.
        EXPECT_EQ(u.anaglyph_left != -1, anaglyph);
        EXPECT_EQ(u.anaglyph_right != -1, anaglyph);
        EXPECT_EQ(uniform_int(shader->program(), u.left_image), 0);
        EXPECT_EQ(uniform_int(shader->program(), u.right_image), 1);
        EXPECT_EQ(uniform_int(shader->program(), u.flip_right), 0);
        GLfloat width = -1;
        glGetUniformfv(shader->program(), u.width, &width);
        EXPECT_EQ(width, 0.0f);
        // Cached: a warm frame builds nothing.
        EXPECT_EQ(get_stereo_shader(mode), shader);
    }
    EXPECT_EQ(live_programs(), stereo_mode_count);
    EXPECT_TRUE(standin::krl::log_lines().empty());
    free_stereo_shaders();
    EXPECT_EQ(live_programs(), 0);
}

TEST_F(StereoShaderTest, ModesOutsideTheFiveHaveNoProgram) {
    // The last value is INT_MIN, written this way because 2147483648 alone is not an int.
    for (int mode : {-1, 5, 6, 1000, -2147483647 - 1}) {
        EXPECT_EQ(get_stereo_shader(mode), nullptr) << mode;
    }
    EXPECT_EQ(live_programs(), 0);
}

}  // namespace
