// Stereo frames through the loaded plug-in against one fixed-function textured
// quad of the same size, drawn in the same run on the same context.
#include <GL/glew.h>

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "driver/HeadlessGl.h"
#include "driver/KrlDriver.h"
#include "standin/StandinHost.h"

namespace {

constexpr int width = 2880;
constexpr int height = 1620;

// Builds an RGBA8 texture of 2880 x 1620 x 4 = 18,662,400 bytes, where byte i is base + 7i modulo
// 256, so bases 0 and 100 give the two eyes different contents.
GLuint make_texture(uint8_t base) {
    std::vector<uint8_t> bytes(size_t(width) * height * 4);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = uint8_t(base + i * 7);
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 bytes.data());
    // Unbinding leaves no texture bound for the code that follows.
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

// Counts the names 1 to 255 that glIsProgram reports as programs; a program with a larger name
// goes uncounted.
int live_programs() {
    int count = 0;
    for (GLuint name = 1; name < 256; ++name) {
        count += glIsProgram(name) ? 1 : 0;
    }
    return count;
}

// Copied by value into each registered benchmark; mode_control is the id of the plug-in control
// that selects the stereo mode.
struct Setup {
    KrlPluginDriver* driver;
    KrlContext* context;
    int mode_control;
    GLuint left;
};

void textured_quad(benchmark::State& state, Setup setup) {
    standin::krl::prepare_render(width, height);
    for (auto _ : state) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, setup.left);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2i(0, 0);
        glTexCoord2f(1, 0);
        glVertex2i(width, 0);
        glTexCoord2f(1, 1);
        glVertex2i(width, height);
        glTexCoord2f(0, 1);
        glVertex2i(0, height);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        // glFinish in each iteration makes the time include GPU completion, as stereo_frame's
        // does.
        glFinish();
    }
}

void stereo_frame(benchmark::State& state, Setup setup, int mode) {
    standin::krl::set_control_value(setup.mode_control, mode);
    // The first frame of a mode builds its program; the timed ones build nothing.
    if (!setup.driver->render(setup.context, width, height)) {
        state.SkipWithError("the frame was refused");
        return;
    }
    glFinish();
    const int programs = live_programs();
    for (auto _ : state) {
        // The result of the timed renders is not checked.
        setup.driver->render(setup.context, width, height);
        glFinish();
    }
    // The count of programs created during the timed frames.
    state.counters["programs_built_warm"] = live_programs() - programs;
}

}  // namespace

int main(int argc, char** argv) {
    HeadlessGl gl;
    if (!gl.open(width, height)) {
        std::fprintf(stderr, "no GL context: %s\n", gl.error().c_str());
        return 1;
    }
    KrlPluginDriver driver;
    if (!driver.open(PELLGRAVE_KRL_PATH)) {
        std::fprintf(stderr, "%s\n", driver.error().c_str());
        return 1;
    }
    standin::reset();
    const GLuint left = make_texture(0);
    const GLuint right = make_texture(100);
    standin::krl::set_eye(standin::krl::left_eye, {left, 0, 0});
    standin::krl::set_eye(standin::krl::right_eye, {right, 0, 0});
    KrlContext* context = driver.new_context();
    // The empty check guards the controls()[0] read below.
    if (!driver.start(context) || standin::krl::controls().empty()) {
        std::fprintf(stderr, "the plug-in did not start\n");
        return 1;
    }
    const Setup setup{&driver, context, standin::krl::controls()[0].id, left};

    benchmark::RegisterBenchmark("baseline/textured_quad", textured_quad, setup)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // Indexed by mode 0 to 4, which is also the value given to the mode control.
    const char* names[] = {"side_by_side", "over_under", "line_interleave", "checkerboard",
                           "anaglyph"};
    for (int mode = 0; mode < 5; ++mode) {
        benchmark::RegisterBenchmark((std::string("stereo/") + names[mode]).c_str(), stereo_frame,
                                     setup, mode)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Reached only after all benchmarks have run; the early returns above skip this cleanup.
    driver.end(context);
    glDeleteTextures(1, &left);
    glDeleteTextures(1, &right);
    return 0;
}
