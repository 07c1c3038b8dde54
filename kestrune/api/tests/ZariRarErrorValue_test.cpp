/*
 * Tests the ZariRar error value type, the SDK version text and the external memory allocator,
 * which hands allocate and release calls to host callbacks. The error tests check message
 * formatting, truncation, copying and clearing. The version tests check how a revision string
 * turns into a build number and a display text. The allocator tests pass one HostRecord (or
 * HostThrow) as userData, so the host callbacks can count calls or be made to fail. Each allocator
 * is set up with setHostAllocator before allocate or release is called.
 */
#include "api/ZariRarErrorValue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/ExternalMemAllocator.h"
#include "api/ZariRarVersionInternal.h"

namespace {

using ZariRar::ErrorValue;

// Compares all three observable parts of an error, so a copy that loses any one of code, text or
// flag fails.
void expectSame(const ErrorValue& a, const ErrorValue& b) {
    EXPECT_EQ(a.getErrorCode(), b.getErrorCode());
    EXPECT_STREQ(a.getMsg(), b.getMsg());
    EXPECT_EQ(a.isError(), b.isError());
}

// Passing the text through "%s" keeps it from being read as a format; of the 3000 characters only
// the first 2047 survive, and the code-less constructor still marks an error with code 0.
TEST(ZariRarErrorValueTest, MessagesAreCutAt2047Characters) {
    const std::string text(3000, 'x');
    const ErrorValue value("%s", text.c_str());
    EXPECT_TRUE(value.isError());
    EXPECT_EQ(0, value.getErrorCode());
    EXPECT_EQ(std::string(2047, 'x'), value.getMsg());
}

// setError changes the value itself and also returns a copy of it, so both must agree afterwards.
TEST(ZariRarErrorValueTest, SetErrorReturnsACopyAndClearErrorEmptiesIt) {
    ErrorValue value;
    const ErrorValue copy = value.setError(7, "x %d", 1);
    EXPECT_EQ(7, copy.getErrorCode());
    EXPECT_STREQ("x 1", copy.getMsg());
    expectSame(copy, value);

    // setError without a code sets it back to 0 and replaces the text.
    EXPECT_EQ(0, value.setError("y").getErrorCode());
    EXPECT_STREQ("y", value.getMsg());

    value.clearError();
    EXPECT_FALSE(value.isError());
    EXPECT_EQ(0, value.getErrorCode());
    EXPECT_STREQ("", value.getMsg());
}

// Both an empty and a failing source are copied, and the assignment target starts as error 1 "old"
// so that assignment has to overwrite every part.
TEST(ZariRarErrorValueTest, CopiesCarryCodeMessageAndFlag) {
    const ErrorValue empty;
    const ErrorValue failure(3, "failed %s", "here");
    for (const ErrorValue* source : {&empty, &failure}) {
        const ErrorValue constructed(*source);
        ErrorValue assigned(1, "old");
        assigned = *source;
        expectSame(*source, constructed);
        expectSame(*source, assigned);
    }
}

// Only checks that a heap-built error keeps its code and that the allocation exception reports its
// fixed text.
TEST(ZariRarErrorValueTest, HeapObjectsUseTheirOwnOperators) {
    std::unique_ptr<ErrorValue> value(new ErrorValue(5, "on the heap"));
    EXPECT_EQ(5, value->getErrorCode());
    EXPECT_STREQ("ErrorValue allocation error", ZariRar::ErrorValueAllocationError().what());
}

// Only a purely numeric revision becomes the build number; a letter suffix, an empty string, "0"
// or non-digits all give build 0 and the development wording.
TEST(ZariRarVersionTest, RevisionTextGivesBuildOrDevelopmentForm) {
    const ZariRar::ZariRarVersion current = ZariRar::getZariRarSDKVersion();
    EXPECT_EQ(4.0, current.version);
    EXPECT_EQ(43966, current.build);
    EXPECT_STREQ("4.0 build 43966 Morvalen", ZariRar::asText(current));

    struct Case {
        const char* revision;
        int build;
        const char* text;
    };
    const Case cases[] = {
        {"43966", 43966, "4.0 build 43966 Morvalen"},
        {"43966M", 0, "4.0 development build Morvalen"},
        {"43966S", 0, "4.0 development build Morvalen"},
        {"43966P", 0, "4.0 development build Morvalen"},
        {"", 0, "4.0 development build Morvalen"},
        {"0", 0, "4.0 development build Morvalen"},
        {"abc", 0, "4.0 development build Morvalen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revision);
        const ZariRar::ZariRarVersion version = ZariRarPrivate::makeVersion(c.revision);
        EXPECT_EQ(c.build, version.build);
        EXPECT_STREQ(c.text, ZariRar::asText(version));
    }
}

// A host allocator that counts its calls and can be told to fail.
struct HostRecord {
    // Each counter is increased before the fail check, so failed calls are counted too.
    int allocations = 0;
    int releases = 0;
    bool fail = false;
    const char* failureText = "host says no";
    // Byte count of the most recent allocate or release call.
    size_t lastSize = 0;
};

// On failure it returns code 9 with failureText as a "%s" argument, so any % signs in it stay
// literal text.
ErrorValue hostAllocate(void** block, size_t bytes, void* userData) {
    auto* record = static_cast<HostRecord*>(userData);
    ++record->allocations;
    record->lastSize = bytes;
    if (record->fail) {
        return ErrorValue(9, "%s", record->failureText);
    }
    *block = std::malloc(bytes);
    return ErrorValue();
}

// Its failure carries no code, so the code is 0; it frees *block but leaves the caller's pointer
// as it is.
ErrorValue hostRelease(void** block, size_t bytes, void* userData) {
    auto* record = static_cast<HostRecord*>(userData);
    ++record->releases;
    record->lastSize = bytes;
    if (record->fail) {
        return ErrorValue("%s", record->failureText);
    }
    std::free(*block);
    return ErrorValue();
}

// Reports success without writing *block, so the caller's pointer stays null.
ErrorValue hostAllocateNothing(void**, size_t, void*) {
    return ErrorValue();
}

// A record with only one of the two functions is refused and the allocator stays off the host; a
// record with both functions null switches back from the host.
TEST(ExternalMemAllocatorTest, InstallsOnlyCompleteRecords) {
    HostRecord record;
    ZariRarPrivate::ZariRarExternalMemAllocator allocator;
    EXPECT_EQ("ZariRarSdk::ExternalMemAllocator", allocator.name());

    const ZariRar::ZariRarMemoryAllocator onlyAllocate{&hostAllocate, nullptr, &record};
    const ZariRar::ZariRarMemoryAllocator onlyRelease{nullptr, &hostRelease, &record};
    for (const auto& incomplete : {onlyAllocate, onlyRelease}) {
        const ErrorValue refused = allocator.setHostAllocator(incomplete);
        EXPECT_STREQ(
            "refusing to use incompete allocator (only one of the allocate/deallocate functions "
            "is non-null)",
            refused.getMsg());
        EXPECT_FALSE(allocator.usesHost());
    }

    EXPECT_FALSE(allocator.setHostAllocator({&hostAllocate, &hostRelease, &record}).isError());
    EXPECT_TRUE(allocator.usesHost());
    EXPECT_FALSE(allocator.setHostAllocator({nullptr, nullptr, nullptr}).isError());
    EXPECT_FALSE(allocator.usesHost());
}

TEST(ExternalMemAllocatorTest, HostFunctionsServeBlocksAndClones) {
    HostRecord record;
    ZariRarPrivate::ZariRarExternalMemAllocator allocator;
    ASSERT_FALSE(allocator.setHostAllocator({&hostAllocate, &hostRelease, &record}).isError());
    // The clone is taken after the host is installed, and the counts below show it calls the same
    // host record.
    std::unique_ptr<Oxel::Memory::MemAllocator> clone(allocator.clone());

    void* block = nullptr;
    ASSERT_FALSE(clone->allocate(block, 100).isError());
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(1, record.allocations);
    ASSERT_FALSE(clone->release(block, 100).isError());
    EXPECT_EQ(1, record.releases);
    EXPECT_EQ(100u, record.lastSize);
    // hostRelease does not null the pointer, so the allocator must clear it after a successful
    // release.
    EXPECT_EQ(nullptr, block);

    // Nothing to release: the host is not called.
    EXPECT_FALSE(allocator.release(block, 100).isError());
    EXPECT_EQ(1, record.releases);
}

TEST(ExternalMemAllocatorTest, HostFailuresKeepTheirTextAsData) {
    HostRecord record;
    record.fail = true;
    // Contains format specifiers on purpose, to show the host's text is carried through as data
    // rather than formatted again.
    record.failureText = "out of %s%n memory";
    ZariRarPrivate::ZariRarExternalMemAllocator allocator;
    ASSERT_FALSE(allocator.setHostAllocator({&hostAllocate, &hostRelease, &record}).isError());

    void* block = nullptr;
    const ::ErrorValue allocated = allocator.allocate(block, 64);
    EXPECT_TRUE(allocated.isError());
    EXPECT_EQ(9, allocated.getErrorCode());
    EXPECT_EQ("out of %s%n memory", allocated.getMsg());

    int dummy = 0;
    // Release needs a non-null block to reach the host at all.
    block = &dummy;
    EXPECT_EQ("out of %s%n memory", allocator.release(block, 64).getMsg());
}

// How a host function fails by throwing.
enum class HostThrow { ErrorValue, StdException, Other };

// userData points to a HostThrow that picks what is thrown; no path returns normally.
ErrorValue hostThrowing(void**, size_t, void* userData) {
    switch (*static_cast<const HostThrow*>(userData)) {
        case HostThrow::ErrorValue:
            throw ErrorValue(43, "%s", "host throws %s");
        case HostThrow::StdException:
            throw std::runtime_error("host runs dry");
        case HostThrow::Other:
            throw 7;
    }
    // Not reached for the three enum values; it only gives the function a return on every path.
    return ErrorValue();
}

// A thrown ErrorValue keeps its code and text, a std::exception gives code 0 with what(), and
// anything else gives code 0 and a fixed text that names the function which threw.
TEST(ExternalMemAllocatorTest, WhatTheHostThrowsComesBackAsItsFailure) {
    struct Case {
        HostThrow thrown;
        int code;
        const char* allocateText;
        const char* releaseText;
    };
    const Case cases[] = {
        {HostThrow::ErrorValue, 43, "host throws %s", "host throws %s"},
        {HostThrow::StdException, 0, "host runs dry", "host runs dry"},
        {HostThrow::Other, 0, "the host's allocate function threw an unknown exception",
         "the host's deallocate function threw an unknown exception"},
    };
    for (const Case& c : cases) {
        HostThrow thrown = c.thrown;
        ZariRarPrivate::ZariRarExternalMemAllocator allocator;
        ASSERT_FALSE(allocator.setHostAllocator({&hostThrowing, &hostThrowing, &thrown}).isError());
        void* block = nullptr;
        ::ErrorValue allocated;
        EXPECT_NO_THROW(allocated = allocator.allocate(block, 64)) << c.allocateText;
        EXPECT_TRUE(allocated.isError()) << c.allocateText;
        EXPECT_EQ(c.code, allocated.getErrorCode()) << c.allocateText;
        EXPECT_EQ(c.allocateText, allocated.getMsg());
        // A failed allocation must leave the caller's pointer null.
        EXPECT_EQ(nullptr, block);

        // A block the host would not take back stays where it was.
        int dummy = 0;
        block = &dummy;
        ::ErrorValue released;
        EXPECT_NO_THROW(released = allocator.release(block, 64)) << c.releaseText;
        EXPECT_EQ(c.code, released.getErrorCode()) << c.releaseText;
        EXPECT_EQ(c.releaseText, released.getMsg());
        EXPECT_EQ(&dummy, block);
    }
}

// A host that reports success without producing a block is still treated as an allocation failure,
// and the byte count is named in the text.
TEST(ExternalMemAllocatorTest, HostSuccessWithoutABlockIsAFailure) {
    ZariRarPrivate::ZariRarExternalMemAllocator allocator;
    ASSERT_FALSE(
        allocator.setHostAllocator({&hostAllocateNothing, &hostRelease, nullptr}).isError());
    void* block = nullptr;
    EXPECT_EQ("Failed to allocate memory of 32 bytes", allocator.allocate(block, 32).getMsg());
}

TEST(ExternalMemAllocatorTest, WithoutHostTheHeapServes) {
    ZariRarPrivate::ZariRarExternalMemAllocator allocator;
    void* block = nullptr;
    ASSERT_FALSE(allocator.allocate(block, 256).isError());
    ASSERT_NE(nullptr, block);
    EXPECT_FALSE(allocator.release(block, 256).isError());
    EXPECT_EQ(nullptr, block);

    // Replaces the heap allocation function with one that always returns null; EXPECT rather than
    // ASSERT is used before the restore below, so the previous function is put back even when the
    // check fails.
    const auto previous =
        Oxel::Memory::setHeapAllocateFunction([](size_t) -> void* { return nullptr; });
    EXPECT_EQ("Failed to allocate memory of 4096 bytes", allocator.allocate(block, 4096).getMsg());
    Oxel::Memory::setHeapAllocateFunction(previous);
}

}  // namespace
