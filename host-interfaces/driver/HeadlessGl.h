#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An OpenGL context without a window: EGL on Mesa's surfaceless platform with
// a pbuffer of the given size as the frame buffer, current in the calling
// thread, with the OpenGL 2 and extension entry points loaded. The one context
// helper of every GPU test of the project (add-ons and library). The modules
// the driver loads stay loaded for the rest of the process, so that leak
// checkers see the driver's own blocks held.
class HeadlessGl {
public:
    HeadlessGl() = default;
    ~HeadlessGl();
    HeadlessGl(const HeadlessGl&) = delete;
    HeadlessGl& operator=(const HeadlessGl&) = delete;

    // False with error() set when no context can be made.
    bool open(int width, int height);
    const std::string& error() const { return error_; }

    // Makes the context current in the calling thread, or none at all.
    bool make_current();
    bool release_current();

    int width() const { return width_; }
    int height() const { return height_; }
    // The frame buffer as RGBA bytes, bottom row first.
    std::vector<uint8_t> read_rgba() const;

private:
    void* display_ = nullptr;
    void* surface_ = nullptr;
    void* context_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::string error_;
};
