/*
 * Tests for matrix<T>, an image plane with a row stride, that check how the layout follows an
 * ImgAlignment and how errors are reported. They also cover memory shared between copies, area
 * views and foreign buffers, and the sample operations, copies and downsampling. Most cases build
 * a plane with numbered(), so any sample's position can be read back from its value. All planes
 * except the foreign-buffer ones take memory from the one StandardMemAllocator heap, or from a
 * RecordingAllocator that counts requests or refuses them.
 */
#include "SarthIP/matrix.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/tests/LogCapture.h"
#include "core/tests/TestAllocators.h"
#include "core/tests/ThrownMessage.h"

namespace {

using Brovik::AOI;
using Brovik::ForeignBuffer;
using Brovik::ImgAlignment;
using Brovik::matrix;
using kestrune_test::AllocationRecord;
using kestrune_test::RecordingAllocator;
using kestrune_test::thrownMessage;
using Plane = matrix<unsigned short>;

// Shared by every test below; each plane keeps its memory apart from it, so one allocator instance
// is enough.
const Oxel::Memory::StandardMemAllocator heap;

// A plane whose sample (r, c) holds r * 100 + c.
Plane numbered(int32_t rows, int32_t cols) {
    Plane plane(rows, cols, ImgAlignment(), heap);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            // Encodes the position in the value, e.g. (2, 1) holds 201, so later checks can tell
            // which source sample ended up where.
            plane(r, c) = static_cast<unsigned short>(r * 100 + c);
        }
    }
    return plane;
}

TEST(ImgAlignmentTest, TextFormsAndValidation) {
    // The default alignment prints as (64,16,0,8,1); the three failing cases below differ from it
    // only in imagestart and scanlinestart.
    EXPECT_EQ(ImgAlignment().toString(), "(64,16,0,8,1)");
    EXPECT_EQ(AOI(1, 2, 3, 4).toString(), "[1:2][3:4]");

    const struct {
        int32_t imagestart;
        int32_t scanlinestart;
        const char* expected;
    } cases[] = {
        {64, 0, "invalid alignment ((64,0,0,8,1)): scanlinestart shall _not_ be < 1!"},
        {0, 0, "invalid alignment ((0,0,0,8,1)): scanlinestart shall _not_ be < 1!"},
        {0, 16, "invalid alignment ((0,16,0,8,1)): imagestart shall _not_ be < 1!"},
    };
    for (const auto& c : cases) {
        ImgAlignment alignment;
        alignment.imagestart = c.imagestart;
        alignment.scanlinestart = c.scanlinestart;
        // Validation runs in the copy constructor: assigning the fields directly never throws, and
        // only copying the alignment reports the bad values.
        EXPECT_EQ(thrownMessage([&] { ImgAlignment copy(alignment); }), c.expected);
    }
}

TEST(MatrixTest, LayoutFollowsTheAlignment) {
    const struct {
        int32_t rows;
        int32_t cols;
        ImgAlignment alignment;
        uint32_t stride;
        uint64_t size;
    } cases[] = {
        {1, 1, ImgAlignment(), 16, 9 * 16 + 63},
        {1000, 1, ImgAlignment(), 16, 1009 * 16 + 63},
        {1, 1007, ImgAlignment(), 2032, 9 * 2032 + 63},
        {1, 1001, ImgAlignment(), 2016, 9 * 2016 + 63},
        {16, 8, ImgAlignment(), 16, 25 * 16 + 63},
        {2, 8, ImgAlignment(64, 16, 3, 8, 1), 32, 9 * 32 + 63},
        {5, 8, ImgAlignment(1, 16, 0, 0, 1), 16, 7 * 16},
        // extraRows can never take rows away
        {5, 8, ImgAlignment(64, 16, 0, 8, -20), 16, 5 * 16 + 63},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << c.alignment.toString());
        const Plane plane(c.rows, c.cols, c.alignment, heap);
        EXPECT_EQ(plane.rows(), c.rows);
        EXPECT_EQ(plane.cols(), c.cols);
        EXPECT_EQ(plane.stride(), c.stride);
        // Padding is the stride minus cols × sizeof(unsigned short), the unused tail of each row.
        EXPECT_EQ(plane.padding(), c.stride - 2 * c.cols);
        EXPECT_EQ(plane.aoi(), AOI(0, c.rows, 0, c.cols));
        EXPECT_EQ(plane.memory()->size(), c.size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(plane.data()) % c.alignment.imagestart, 0u);
        EXPECT_EQ(plane.memory()->firstSample(), plane.data());
        EXPECT_EQ(plane.memory()->stride(), c.stride);
    }
}

TEST(MatrixTest, InitializeFailures) {
    // Empties the log capture first, so the check at the end of each case only sees what
    // initialize itself logged.
    kestrune_test::sharedCapture().take();
    const struct {
        int32_t rows;
        int32_t cols;
        ImgAlignment alignment;
        const char* expected;
    } cases[] = {
        {0, 5, ImgAlignment(),
         "Failed to initialize matrix of size 5x0 (alignment=(64,16,0,8,1),"
         "allocator=OxelMem::StandardMemAllocator)\n  - called with invalid image size 5x0"},
        {1, 2, ImgAlignment(64, 3, 0, 8, 1),
         "Failed to initialize matrix of size 2x1 (alignment=(64,3,0,8,1),"
         "allocator=OxelMem::StandardMemAllocator)\n"
         "  - bps is not a multiple of pixel size (bps=5, sizeof(T)=2"},
    };
    for (const auto& c : cases) {
        // The plane starts out non-empty, so isEmpty() afterwards shows that a failed initialize
        // throws away the old contents.
        Plane plane = numbered(2, 2);
        EXPECT_EQ(thrownMessage([&] { plane.initialize(c.rows, c.cols, c.alignment, heap); }),
                  c.expected);
        EXPECT_TRUE(plane.isEmpty());
        EXPECT_EQ(plane.rows(), 0);
        // Thrown, not logged: the caller that handles it logs it once.
        EXPECT_TRUE(kestrune_test::sharedCapture().take().empty());
    }
}

// Sizes are worked out in 64 bits: a plane beyond 2 GiB asks for its true
// size, and one whose rows cannot be addressed is refused before any request.
TEST(MatrixTest, LargeSizesNeverWrap) {
    auto record = std::make_shared<AllocationRecord>();
    record->refuse = true;
    const RecordingAllocator allocator(record);
    // Uses double (8 bytes) so that 16384 columns make a row of 131072 bytes, and 16393 such rows
    // plus 63 come to 2148663359 bytes, beyond 2^31.
    matrix<double> plane;
    EXPECT_NE(thrownMessage([&] {
                  plane.initialize(16384, 16384, ImgAlignment(), allocator);
              }).find("failed to allocate memory: refused 2148663359 bytes"),
              std::string::npos);
    // The request size recorded by the allocator must equal the full 64-bit value; a 32-bit wrap
    // would make it smaller.
    EXPECT_EQ(record->lastRequest, 16393ull * 131072 + 63);

    // Resetting the counter lets the next check show that no request was made at all.
    record->allocations = 0;
    EXPECT_NE(thrownMessage([&] {
                  plane.initialize(4, INT32_MAX, ImgAlignment(), allocator);
              }).find("rows of 17179869184 bytes are too long"),
              std::string::npos);
    EXPECT_EQ(record->allocations, 0);
    EXPECT_TRUE(plane.isEmpty());
}

TEST(MatrixTest, ResizeKeepsMemoryOfTheSameSize) {
    Plane plane = numbered(4, 6);
    const auto memory = plane.memory();
    // The stride stays 12 bytes with either alignment, so the memory block is kept; the test
    // checks for the same shared pointer.
    EXPECT_FALSE(plane.resize(4, 6, ImgAlignment(1, 1, 0, 1, 0), heap).isError());
    EXPECT_EQ(plane.memory(), memory);

    EXPECT_FALSE(plane.resize(4, 7, ImgAlignment(), heap).isError());
    EXPECT_NE(plane.memory(), memory);
    EXPECT_EQ(plane.cols(), 7);

    // Like initialize, a failed resize leaves the plane empty, but it returns the error instead of
    // throwing it.
    const ErrorValue failed = plane.resize(1, 2, ImgAlignment(64, 3, 0, 8, 1), heap);
    EXPECT_NE(failed.getMsg().find("bps is not a multiple"), std::string::npos);
    EXPECT_TRUE(plane.isEmpty());

    // Resizing to 0 × 0 counts as success, while initialize with a zero size throws.
    EXPECT_FALSE(numbered(3, 3).resize(0, 0, ImgAlignment(), heap).isError());
}

TEST(MatrixTest, ResizeTracedAddsTheCaller) {
    Plane plane;
    // The line of the resizeTraced call below, which the error must name.
    const int line = __LINE__ + 2;
    try {
        plane.resizeTraced(1, 2, ImgAlignment(64, 3, 0, 8, 1), heap);
        FAIL() << "no exception";
    } catch (const ErrorValue& failure) {
        // rfind with position 0 only matches at the start, so this checks that the message begins
        // with the caller's line.
        EXPECT_EQ(failure.getMsg().rfind(formatString("called by SarthMatrix:%d\n  - ", line), 0),
                  0u)
            << failure.getMsg();
    }
    EXPECT_TRUE(plane.resizeTraced(2, 2, ImgAlignment(), heap));
}

TEST(MatrixTest, CopiesAndAreaViewsShareMemory) {
    auto original = std::make_unique<Plane>(numbered(6, 8));
    Plane view(*original);
    const Plane area(*original, AOI(2, 3, 1, 4));
    // original, view and area each hold the same memory, so the count is 3.
    EXPECT_EQ(original->memory().use_count(), 3);
    EXPECT_EQ(view.data(), original->data());
    EXPECT_EQ(area.data(), &(*original)(2, 1));
    EXPECT_EQ(area.stride(), original->stride());
    // The area's rows keep the parent's stride, so its padding adds the 4 unused columns of 2
    // bytes each to the parent's padding.
    EXPECT_EQ(area.padding(), original->stride() - 4 * 2);
    EXPECT_EQ(area.aoi(), AOI(0, 3, 0, 4));

    view(3, 2) = 4242;
    original.reset();
    // area(1, 1) is parent (3, 2), written through view; the memory outlives the parent because
    // area still holds it.
    EXPECT_EQ(area(1, 1), 4242);
    // area(2, 3) is parent (4, 4), which numbered() filled with 404.
    EXPECT_EQ(area(2, 3), 404);

    Plane self = numbered(4, 4);
    // Mapping a plane onto an area of itself must still work, even though the old view is replaced
    // while the new one is being set up.
    self.map(self, AOI(1, 2, 1, 2));
    EXPECT_EQ(self(0, 0), 101);
    EXPECT_EQ(self.rows(), 2);
}

TEST(MatrixTest, AreaOutsideIsRefused) {
    const Plane source = numbered(2, 4);
    // The source has 2 rows and 4 columns: each area runs past an edge, starts at a negative index
    // or has zero rows or columns.
    const AOI outside[] = {AOI(0, 2, 1, 4),  AOI(1, 2, 0, 4),  AOI(0, 0, 0, 4),
                           AOI(0, 2, -1, 2), AOI(-1, 1, 0, 1), AOI(0, 2, 0, 0)};
    for (const AOI& area : outside) {
        Plane view = numbered(1, 1);
        EXPECT_EQ(thrownMessage([&] { view.map(source, area); }),
                  "map: AOI " + area.toString() + " is empty or outside of matrix of size 4x2");
        EXPECT_TRUE(view.isEmpty());
    }
}

TEST(MatrixTest, ForeignBufferIsViewedAndNeverFreed) {
    std::vector<unsigned short> host(3 * 5, 7);
    {
        Plane plane;
        // 4 columns of 2 bytes plus 2 bytes of row padding give the 10-byte stride checked below;
        // no allocator owns this memory.
        plane.map(3, 4, ForeignBuffer{host.data(), host.size() * 2, 2});
        EXPECT_EQ(plane.stride(), 10u);
        EXPECT_EQ(plane.memory()->allocator(), nullptr);
        Plane view(plane, AOI(1, 2, 1, 3));
        view(1, 2) = 99;
        // release() drops the plane while view still points into host; the write below must stay
        // in host, and host is not freed.
        plane.release();
    }
    // view(1, 2) is plane (2, 3), which sits at index 2 × 5 + 3 in host because rows are 5 shorts
    // apart.
    EXPECT_EQ(host[2 * 5 + 3], 99);
    EXPECT_EQ(host[0], 7);
}

TEST(MatrixTest, ForeignBufferChecks) {
    unsigned short host[12] = {};
    const struct {
        int32_t rows;
        int32_t cols;
        ForeignBuffer buffer;
        const char* expected;
    } cases[] = {
        {3,
         4,
         {host, 23, 0},
         "Brovik::matrix<T>::map : failed, since buffer is to small (imgsize=24,bufsize=23)"},
        {2,
         4,
         {host, 23, 4},
         "Brovik::matrix<T>::map : failed, since buffer is to small (imgsize=24,bufsize=23)"},
        // 2^30 rows of 8 bytes wrap to 0 in 32 bits
        {1 << 30,
         4,
         {host, 24, 0},
         "Brovik::matrix<T>::map : failed, since buffer is to small "
         "(imgsize=8589934592,bufsize=24)"},
        {0, 4, {host, 24, 0}, "Brovik::matrix<T>::map : invalid size 4x0"},
        {3, -1, {host, 24, 0}, "Brovik::matrix<T>::map : invalid size -1x3"},
        {3, 4, {host, 24, -2}, "Brovik::matrix<T>::map : invalid row padding -2 (sizeof(T)=2)"},
        {1, 4, {host, 24, 3}, "Brovik::matrix<T>::map : invalid row padding 3 (sizeof(T)=2)"},
        {1, 4, {nullptr, 24, 0}, "Brovik::matrix<T>::map : failed, since buffer is NULL"},
        {1,
         INT32_MAX,
         {host, 24, 0},
         "Brovik::matrix<T>::map : rows of 4294967294 bytes are too long"},
    };
    for (const auto& c : cases) {
        Plane plane = numbered(1, 1);
        EXPECT_EQ(thrownMessage([&] { plane.map(c.rows, c.cols, c.buffer); }), c.expected);
        EXPECT_TRUE(plane.isEmpty());
    }
}

TEST(MatrixTest, SampleOperationsStayInsideTheArea) {
    Plane plane = numbered(4, 6);
    Plane area(plane, AOI(1, 2, 2, 3));
    area.fill(7);
    // A temporary view over row 3, columns 0 to 1; filling it changes the parent and leaves
    // everything outside the area alone.
    Plane(plane, AOI(3, 1, 0, 2)).fill(0);
    const std::vector<std::vector<unsigned short>> expected = {
        {0, 1, 2, 3, 4, 5},
        {100, 101, 7, 7, 7, 105},
        {200, 201, 7, 7, 7, 205},
        {0, 0, 302, 303, 304, 305},
    };
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 6; ++c) {
            EXPECT_EQ(plane(r, c), expected[r][c]) << r << "," << c;
        }
    }

    Plane wrapping = numbered(1, 2);
    wrapping(0, 0) = 40000;
    wrapping.scale(2);
    // 40000 × 2 = 80000 wraps modulo 65536 to 14464: scale does no saturation for unsigned short.
    EXPECT_EQ(wrapping(0, 0), 14464);
    EXPECT_EQ(wrapping(0, 1), 2);

    // Each entry must point at the first sample of its row, so the pointers step by the stride,
    // not by cols.
    const std::unique_ptr<unsigned short*[]> rows = plane.rowPointers();
    for (int32_t r = 0; r < plane.rows(); ++r) {
        EXPECT_EQ(rows[r], &plane(r, 0)) << r;
    }
}

TEST(MatrixTest, DoubleOperations) {
    matrix<double> a(2, 3, ImgAlignment(), heap);
    matrix<double> b(2, 3, ImgAlignment(), heap);
    a.zero();
    for (int c = 0; c < 3; ++c) {
        b(0, c) = c;
        b(1, c) = 10 + c;
    }
    Brovik::matadd(a, b);
    Brovik::matadd(a, b);
    // a = 0 + b + b, then halved, equals b, so a(1, 2) is 10 + 2.
    a.scale(0.5);
    EXPECT_EQ(a(1, 2), 12.0);
    EXPECT_EQ(a(0, 1), 1.0);

    // The same number of samples in a 3 × 2 shape still counts as a size mismatch.
    const matrix<double> wrong(3, 2, ImgAlignment(), heap);
    EXPECT_EQ(thrownMessage([&] { Brovik::matadd(a, wrong); }),
              "matadd: matrices differ in size: [2][3] != [3][2]");
    EXPECT_EQ(thrownMessage([&] { Brovik::matcopy(a, wrong); }),
              "matcopy: matrices differ in size: [2][3] != [3][2]");
}

TEST(MatrixTest, MatcopyBetweenLayouts) {
    // Rows of 16 bytes follow each other; rows of 14 bytes are padded to 16.
    const Plane contiguous = numbered(3, 8);
    Plane padded(3, 8, ImgAlignment(64, 16, 2, 8, 1), heap);
    padded.fill(1);
    Brovik::matcopy(padded, contiguous);
    Plane back(3, 8, ImgAlignment(), heap);
    // Copying back into a default layout and comparing shows that the copy follows each layout's
    // stride rather than copying one flat block.
    Brovik::matcopy(back, padded);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(back(r, c), r * 100 + c);
        }
    }
}

TEST(MatrixTest, CopyWithBorder) {
    const struct {
        int32_t size;
        int32_t copied;
    } cases[] = {{9, 3}, {6, 2}, {4, 0}};
    const Plane source = numbered(3, 3);
    for (const auto& c : cases) {
        Plane destination(c.size, c.size, ImgAlignment(), heap);
        destination.fill(1);
        Plane::copyWithBorder(destination, source);
        for (int r = 0; r < c.size; ++r) {
            for (int x = 0; x < c.size; ++x) {
                const bool inside = r >= 4 && x >= 4 && r < 4 + c.copied && x < 4 + c.copied;
                EXPECT_EQ(destination(r, x), inside ? (r - 4) * 100 + x - 4 : 1)
                    << c.size << ": " << r << "," << x;
            }
        }
    }
}

TEST(MatrixTest, DownsamplePlaneNearestNeighbour) {
    const Plane source = numbered(5, 4);
    const struct {
        int32_t rows;
        int32_t cols;
        std::vector<int> sourceRows;
        std::vector<int> sourceCols;
    } cases[] = {
        {3, 3, {0, 2, 4}, {0, 1, 3}},  // column ratio 1.5
        {1, 1, {0}, {0}},
        {5, 4, {0, 1, 2, 3, 4}, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        Plane destination(c.rows, c.cols, ImgAlignment(), heap);
        // Each case lists which source row and column every destination sample must come from.
        ASSERT_FALSE(Brovik::downsamplePlane_NN(destination, source).isError());
        for (int r = 0; r < c.rows; ++r) {
            for (int x = 0; x < c.cols; ++x) {
                EXPECT_EQ(destination(r, x), c.sourceRows[r] * 100 + c.sourceCols[x]);
            }
        }
    }
    Plane larger(5, 5, ImgAlignment(), heap);
    const ErrorValue refused = Brovik::downsamplePlane_NN(larger, source);
    // A larger output is refused with error code 2, and the destination is left unwritten.
    EXPECT_EQ(refused.getErrorCode(), 2);
    EXPECT_EQ(refused.getMsg(),
              "Failed: <DataErr>  can't downsample since output image size [5][5] is larger "
              "than input image size [5][4]");
}

}  // namespace
