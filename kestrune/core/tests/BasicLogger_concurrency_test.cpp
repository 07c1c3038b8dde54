#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "core/BasicLogger.h"
#include "core/ErrorObject.h"
#include "core/tests/LogCapture.h"

namespace {

using kestrune_test::body;
using kestrune_test::CaptureOutput;

// Sources log from several threads while another switches the levels.
TEST(LoggerConcurrencyTest, LinesStayWholeWhileLevelsChange) {
    auto* capture = new CaptureOutput();
    BasicLogger* logger = BasicLogger::instance();
    logger->addOutput(capture);
    std::atomic<bool> done{false};
    std::thread toggler([&] {
        for (int i = 0; !done.load(); ++i) {
            logger->setAllLevels(i % 2 == 0);
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t] {
            ErrorObject source(0, "writer" + std::to_string(t));
            for (int i = 0; i < 200; ++i) {
                source.debug("line %d", i);
                logDebug("numbered %d", i);
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    done.store(true);
    toggler.join();
    logger->setAllLevels(true);

    std::set<long> numbers;
    for (const std::string& line : capture->take()) {
        const std::string text = body(line);
        if (text.rfind("[", 0) == 0) {
            EXPECT_TRUE(numbers.insert(std::stol(text.substr(1))).second) << text;
        } else {
            EXPECT_EQ(text.rfind("writer", 0), 0u) << text;
        }
    }
}

}  // namespace
