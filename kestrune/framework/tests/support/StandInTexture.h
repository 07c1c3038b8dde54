#pragma once

namespace kestrune_test {

// Stands for the GPU texture handle in texture-port tests: built empty from a
// context, copied by sharing.
struct StandInTexture {
    explicit StandInTexture(int* context) : context(context) {}
    int* context;
    int name = 0;
};

}  // namespace kestrune_test
