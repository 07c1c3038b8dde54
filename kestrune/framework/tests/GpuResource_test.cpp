#include "framework/GpuResource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts its own destruction.
class CountedStorage : public vandorManagedStorage {
public:
    // The counter belongs to the test and must outlive the storage.
    explicit CountedStorage(int* destroyed) : destroyed(destroyed) {}
    ~CountedStorage() override { ++*destroyed; }
    int* destroyed;
};

using CountedHandle = vandorStorageProperty<CountedStorage>;

TEST(GpuResourceTest, HandlesShareOneStorageAndTheLastDeletesIt) {
    int destroyedA = 0;
    int destroyedB = 0;
    // Kept on the heap so that it can be deleted partway through and its release observed.
    auto* first = new CountedHandle(new CountedStorage(&destroyedA));
    {
        CountedHandle copy(*first);
        EXPECT_EQ(copy.storage, first->storage);
        EXPECT_EQ(first->storage->count(), 2);
        // Self-assignment must leave the count at 2, neither releasing nor adding a share.
        copy = copy;
        EXPECT_EQ(first->storage->count(), 2);
    }
    // The copy's destruction only drops the count. Storage A is deleted once the count reaches
    // zero, not before.
    EXPECT_EQ(first->storage->count(), 1);
    EXPECT_EQ(destroyedA, 0);

    CountedHandle other(new CountedStorage(&destroyedB));
    *first = other;  // first was A's last holder
    EXPECT_EQ(destroyedA, 1);
    EXPECT_EQ(first->storage, other.storage);
    EXPECT_EQ(other.storage->count(), 2);
    // Deleting first releases its share of B. other still holds B, so B survives with a count of
    // 1.
    delete first;
    EXPECT_EQ(destroyedB, 0);
    EXPECT_EQ(other.storage->count(), 1);
}

TEST(GpuResourceTest, DumpPrintsTheStorageTypeAndCount) {
    int destroyed = 0;
    CountedHandle handle(new CountedStorage(&destroyed));
    CountedHandle copy(handle);
    // dump writes to stdout, so the output is captured to compare the text.
    testing::internal::CaptureStdout();
    handle.dump("tex");
    // The format is the label, " - ", the storage's type name, and the current count, which is 2
    // here because of the copy.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tex - (anonymous namespace)::CountedStorage [ref count 2]\n");
}

// Records the GL-side calls; bind fails while `failBind` is set.
class RecordingBindable : public vandor::BindableProperty {
public:
    bool failBind = false;
    std::vector<std::string> calls;

protected:
    ErrorValue bind(int32_t unit) override {
        calls.push_back("bind " + std::to_string(unit));
        // On failure, bindToUnit wraps this message under "Error binding texture."
        return failBind ? ErrorValue("driver refused") : ErrorValue();
    }
    ErrorValue unbind(int32_t unit) override {
        calls.push_back("unbind " + std::to_string(unit));
        return ErrorValue();
    }
};

TEST(GpuResourceTest, NestedBindingsOnOneUnitBindOnceAndUnbindOnce) {
    RecordingBindable property;
    EXPECT_FALSE(property.bindToUnit(2).isError());
    // A second bind on the same unit only nests: no second bind reaches the resource.
    EXPECT_FALSE(property.bindToUnit(2).isError());
    // Refused while the property is open on unit 2, without calling bind.
    const ErrorValue other = property.bindToUnit(3);
    EXPECT_EQ(other.getMsg(),
              "Error binding texture.\n  - Property is already bound on a different unit.");
    // The first unbind only closes the inner nesting, so the call log is unchanged.
    EXPECT_FALSE(property.unbindFromUnit().isError());
    EXPECT_EQ(property.calls, (std::vector<std::string>{"bind 2"}));
    EXPECT_FALSE(property.unbindFromUnit().isError());
    EXPECT_EQ(property.calls, (std::vector<std::string>{"bind 2", "unbind 2"}));
    EXPECT_EQ(property.bindCount(), 0);
    // With nothing open, unbind still reaches the resource, on unit 0.
    EXPECT_FALSE(property.unbindFromUnit().isError());
    EXPECT_EQ(property.calls.back(), "unbind 0");
}

TEST(GpuResourceTest, AFailedBindLeavesNothingBound) {
    RecordingBindable property;
    property.failBind = true;
    EXPECT_EQ(property.bindToUnit(1).getMsg(), "Error binding texture.\n  - driver refused");
    // A failed bind leaves no open binding, so a later bind on any unit is free to proceed.
    EXPECT_EQ(property.bindCount(), 0);
    property.failBind = false;
    // Another unit is free, and the same unit binds again for real.
    EXPECT_FALSE(property.bindToUnit(4).isError());
    // Unit 1 appears once, from the failed attempt only.
    EXPECT_EQ(property.calls, (std::vector<std::string>{"bind 1", "bind 4"}));
}

TEST(GpuResourceTest, ScopedBindThrowsTheFailureAndUnbindsAtTheEnd) {
    RecordingBindable property;
    {
        // Binds in its constructor; its destructor unbinds at the end of the scope.
        vandor::scoped_bind bound(property, 5);
        EXPECT_EQ(property.bindCount(), 1);
    }
    EXPECT_EQ(property.calls, (std::vector<std::string>{"bind 5", "unbind 5"}));
    property.failBind = true;
    // The constructor throws the ErrorValue from the failed bind, so no binding is left open to
    // undo.
    EXPECT_THROW(vandor::scoped_bind{property}, ErrorValue);
    EXPECT_EQ(property.bindCount(), 0);
}

TEST(GpuResourceTest, UnitsOutsideTheTableAreRefused) {
    RecordingBindable property;
    for (int32_t unit : {-1, vandor::kTextureUnits}) {
        EXPECT_TRUE(property.bindToUnit(unit).isError()) << unit;
    }
    // Units outside 0 to kTextureUnits - 1 are refused before bind is ever called.
    EXPECT_TRUE(property.calls.empty());
    EXPECT_FALSE(property.bindToUnit(vandor::kTextureUnits - 1).isError());
}

TEST(GpuResourceTest, GlErrorTexts) {
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {1280, "GL_ERROR: Invalid enum"},
        {1281, "GL_ERROR: Invalid value"},
        {1282, "GL_ERROR: Invalid operation"},
        {1283, "GL_ERROR: Stack overflow"},
        {1284, "GL_ERROR: Stack underflow"},
        {1285, "GL_ERROR: Out of memory"},
        {1286, "GL_ERROR: Invalid framebuffer operation"},
        {32817, "GL_ERROR: Table too large"},
        {1287, "GL_ERROR: Unknown error 1287"},
    };
    // Codes without their own text, such as 1287, fall back to "Unknown error" followed by the
    // number.
    for (const auto& c : cases) {
        EXPECT_EQ(vandor::glErrorText(c.code), c.text);
    }
}

}  // namespace
