#include "driver/HeadlessGl.h"

#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

std::set<std::string> mapped_modules() {
    std::set<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* module, size_t, void* found) {
            static_cast<std::set<std::string>*>(found)->insert(module->dlpi_name);
            return 0;
        },
        &paths);
    return paths;
}

// The driver keeps blocks of its one-time set-up in its own data only: once
// unloaded, leak checkers see them lost. Closed with nothing current, as a
// render manager's threads leave it, so that terminating the display lets the
// driver go.
TEST(HeadlessGlTest, TheDriverStaysLoadedAfterItsDisplayIsTerminated) {
    std::set<std::string> while_open;
    {
        HeadlessGl gl;
        ASSERT_TRUE(gl.open(8, 8)) << gl.error();
        while_open = mapped_modules();
        ASSERT_TRUE(gl.release_current());
    }
    const std::set<std::string> after = mapped_modules();
    for (const std::string& path : while_open) {
        EXPECT_EQ(after.count(path), 1u) << path;
    }
}

#if defined(__SANITIZE_ADDRESS__)

void open_and_close_a_context() {
    HeadlessGl gl;
    ASSERT_TRUE(gl.open(8, 8)) << gl.error();
    ASSERT_TRUE(gl.release_current());
}

constexpr uintptr_t kAddressMask = ~uintptr_t(0);

// A block that nothing the leak checker scans points to: its address is kept
// inverted, and only the thread that made it, gone by now, held it plain.
uintptr_t unreachable_block(size_t size) {
    uintptr_t inverted = 0;
    std::thread([&inverted, size] {
        inverted = reinterpret_cast<uintptr_t>(std::malloc(size)) ^ kAddressMask;
    }).join();
    return inverted;
}

// Under the options the tests run with, after a context has come and gone.
TEST(HeadlessGlTest, TheLeakCheckerReportsOurLostBlocksAndNotTheDriversSetUp) {
    open_and_close_a_context();
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);

    const uintptr_t planted = unreachable_block(48);
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 1);
    std::free(reinterpret_cast<void*>(planted ^ kAddressMask));
}

#endif

}  // namespace
