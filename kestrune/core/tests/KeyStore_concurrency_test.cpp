/*
 * Checks that concurrent first calls to text() on one const IncRot13KeyStore all return the same
 * unscrambled buffer, so the plain text is produced once and shared rather than rebuilt per
 * thread.
 */
#include "core/KeyStore.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(KeyStoreConcurrencyTest, ThreadsShareOnePlainText) {
    const std::string scrambled = OxelCryptography::rotateKeyText("Secret123", 4, 9, true);
    const OxelCryptography::IncRot13KeyStore store(4, 9, scrambled.c_str(),
                                                   static_cast<int32_t>(scrambled.size()));
    std::vector<const char*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes only its own slot, and the joins below finish every write before the
        // main thread reads them.
        threads.emplace_back([&store, &seen, i] { seen[i] = store.text(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const char* text : seen) {
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text, seen[0]);
        EXPECT_STREQ(text, "Secret123");
    }
}

}  // namespace
