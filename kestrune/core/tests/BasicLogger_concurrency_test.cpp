/*
 * Drives the process-wide logger from several threads at once and checks that what reaches a
 * capture output is made of whole lines. One test flips every level switch on and off while
 * writers log through a named source and through the numbered function. The other adds 64 outputs
 * while writers log and another thread keeps setting all levels on, then checks what each output
 * received. Outputs are created with new and never freed, since the logger keeps them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "core/BasicLoggerInternal.h"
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
    // The toggler runs until the writers have joined, so levels keep changing for the whole time
    // they log.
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
        // A numbered line starts with its bracketed number; stol reads the digits after the
        // bracket and stops at the closing one. Each number may show up once, so two calls sharing
        // a number or one line split in two would fail.
        if (text.rfind("[", 0) == 0) {
            EXPECT_TRUE(numbers.insert(std::stol(text.substr(1))).second) << text;
        } else {
            // Every other line must start with a writer name, so a line cut inside or merged with
            // another fails here.
            EXPECT_EQ(text.rfind("writer", 0), 0u) << text;
        }
    }
}

// Outputs are added while other threads log and switch levels; each new
// output takes every line logged after it was added, whole.
TEST(LoggerConcurrencyTest, OutputsAddedWhileOthersLog) {
    BasicLogger* logger = BasicLogger::instance();
    logger->setAllLevels(true);
    std::atomic<bool> done{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([t] {
            const ErrorObject source(0, "busy" + std::to_string(t));
            for (int i = 0; i < 400; ++i) {
                source.error("line");
            }
        });
    }
    std::thread toggler([&] {
        // Only ever sets levels on, so no line is dropped by a switch, yet the switches are
        // rewritten while outputs are being added.
        while (!done.load()) {
            logger->setAllLevels(true);
        }
    });
    // The logger keeps the outputs for the rest of the process.
    std::vector<CaptureOutput*> added;
    for (int n = 0; n < 64; ++n) {
        added.push_back(new CaptureOutput());
        logger->addOutput(added.back());
        const ErrorObject marker(0, "marker");
        // The marker is logged on this thread right after the add, so output n is registered
        // before marker n is written.
        marker.error("added %d", n);
    }
    for (auto& writer : writers) {
        writer.join();
    }
    done.store(true);
    toggler.join();

    for (size_t n = 0; n < added.size(); ++n) {
        std::set<std::string> markers;
        for (const std::string& line : added[n]->take()) {
            const std::string text = body(line);
            if (text.rfind("marker::", 0) == 0) {
                markers.insert(text);
            } else {
                EXPECT_EQ(text.rfind("busy", 0), 0u) << text;
                // Busy lines carry the source name, two colons and the text, so they must end in
                // ::line.
                EXPECT_EQ(text.substr(text.size() - 6), "::line") << text;
            }
        }
        // Output n saw its own marker and every later one.
        EXPECT_EQ(markers.size(), added.size() - n) << n;
        // With 64 outputs, output 0 holds all 64 markers and output 63 only its own; this line
        // checks that its own marker is among them.
        EXPECT_EQ(markers.count("marker::added " + std::to_string(n)), 1u) << n;
    }
}

}  // namespace
