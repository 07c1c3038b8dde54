#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <boost/make_shared.hpp>

#include "core/MetaDataMap.h"

namespace {

struct Probe {
    ~Probe() { ++destroyed; }
    static std::atomic<int> destroyed;
};
std::atomic<int> Probe::destroyed{0};

// Two maps of different families merge each other and clear themselves at the
// same time: data held by both are dropped under two different mutexes.
TEST(MetaDataMapConcurrencyTest, MergeAndClearAcrossFamilies) {
    constexpr int kRounds = 2000;
    MetaDataMap first;
    MetaDataMap second;
    auto run = [](MetaDataMap& own, const MetaDataMap& other, const char* key) {
        for (int i = 0; i < kRounds; ++i) {
            own.set(new MetaDatum(key, boost::any(boost::make_shared<Probe>())));
            own.merge(other);
            if (i % 3 == 0) {
                own.clear();
            }
        }
    };
    std::thread a(run, std::ref(first), std::cref(second), "a");
    std::thread b(run, std::ref(second), std::cref(first), "b");
    a.join();
    b.join();
    first.clear();
    second.clear();
    EXPECT_EQ(Probe::destroyed.load(), 2 * kRounds);
}

}  // namespace
