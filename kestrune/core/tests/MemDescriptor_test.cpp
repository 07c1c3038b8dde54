/*
 * Checks that a MemDescriptor allocates through a clone of the allocator it is given and frees the
 * block through that clone when destroyed. It also checks that an ErrorValue is thrown when
 * cloning or allocation fails, and that a refused release is logged as one warning.
 */
#include "core/MemDescriptor.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/tests/LogCapture.h"
#include "core/tests/TestAllocators.h"

namespace {

using kestrune_test::AllocationRecord;
using kestrune_test::RecordingAllocator;
using Oxel::Memory::MemDescriptor;

TEST(MemDescriptorTest, OwnsBlockAndFreesItThroughItsOwnClone) {
    auto record = std::make_shared<AllocationRecord>();
    {
        const RecordingAllocator prototype(record);
        const MemDescriptor descriptor(300, prototype);
        EXPECT_NE(descriptor.data(), nullptr);
        EXPECT_EQ(descriptor.size(), 300u);
        // The descriptor keeps its own clone, so the prototype may go out of scope first; the
        // shared record is how the test still sees the clone's calls.
        EXPECT_NE(descriptor.allocator(), &prototype);
        EXPECT_EQ(record->clones, 1);
        EXPECT_EQ(record->releases, 0);
    }
    EXPECT_EQ(record->releases, 1);
    EXPECT_EQ(record->lastRelease, 300u);
}

// A refusal keeps the allocator's code.
TEST(MemDescriptorTest, FailuresThrow) {
    const struct {
        bool noClone;
        int32_t code;
        const char* expected;
    } cases[] = {
        {false, 0, "failed to allocate memory: refused 64 bytes"},
        {false, 44, "failed to allocate memory: refused 64 bytes"},
        {true, 0, "failed to create allocator"},
    };
    // In every case no block exists, so no release may follow the throw. The error code is 0 when
    // cloning fails and is the allocator's refusal code otherwise.
    for (const auto& c : cases) {
        auto record = std::make_shared<AllocationRecord>();
        record->refuse = true;
        record->refuseCode = c.code;
        record->noClone = c.noClone;
        try {
            MemDescriptor descriptor(64, RecordingAllocator(record));
            ADD_FAILURE() << "no exception";
        } catch (const ErrorValue& failure) {
            EXPECT_EQ(failure.getMsg(), c.expected);
            EXPECT_EQ(failure.getErrorCode(), c.code) << c.expected;
        }
        EXPECT_EQ(record->releases, 0);
    }
}

// The destructor is where a refused release ends, so it logs it, once.
TEST(MemDescriptorTest, RefusedReleaseIsLoggedOnce) {
    auto record = std::make_shared<AllocationRecord>();
    record->refuseRelease = true;
    kestrune_test::sharedCapture().take();
    { const MemDescriptor descriptor(48, RecordingAllocator(record)); }
    EXPECT_EQ(record->releases, 1);
    const auto lines = kestrune_test::sharedCapture().take();
    ASSERT_EQ(lines.size(), 1u);
    // body strips the time stamp and level tag, so the level is checked on the full line and the
    // message on the rest.
    EXPECT_NE(lines[0].find(" WAR: "), std::string::npos);
    EXPECT_NE(kestrune_test::body(lines[0]).find("~MemDescriptor: refused to release 48 bytes"),
              std::string::npos)
        << lines[0];
}

}  // namespace
