#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/NodeImgProcMonadic.h"
#include "framework/StripedOverlapParallelProcessor.h"
#include "framework/StripedParallelProcessor.h"
#include "nodes/bayer/DeBayerLUT.h"
#include "nodes/bayer/DebayerNodeBase.h"
#include "nodes/bayer/engines/DeBayer16.h"
#include "nodes/bayer/engines/DebayerHighSpeedA.h"
#include "nodes/bayer/engines/DebayerHighSpeedACam.h"
#include "nodes/bayer/engines/zok_hw.h"
#include "nodes/bayer/engines/zok_lowmem.h"
#include "nodes/bayer/engines/zok_mix_lowmem.h"
#include "nodes/bayer/engines/zok_sharp.h"

// The CPU "debayering" node: a one-plane GRBG mosaic on "in" becomes a
// three-plane RGB image on "out" by one of the sixteen methods. Samples are
// brought to 16 bits first (saturating), in place unless another node reads
// the input too. Full-size methods work on the even area of odd-sized
// mosaics and repeat the last row or column.
class NodeImgProcDeBayering : public NodeImgProcMonadic, public DebayerNodeBase {
public:
    static const char* const kType;
    using Image = Brovik::img<unsigned short>;

    // Methods 0 to 3, row by row straight into the output. The threads take
    // bands of rows in turn until none are left, so that a thread the machine
    // slows down leaves more of the bands to the others. A band computes its
    // rows' greens and own colours, then the other colours of the rows whose
    // neighbours are its own; the two rows at a seam between bands are done by
    // whichever of the two bands finishes second.
    class ParallelProcessor : public GenericParallelProcessor {
    public:
        explicit ParallelProcessor(NodeImgProcDeBayering* owner) : node(owner) {}
        // The output is `border` samples larger than the mosaic on each side;
        // its rows and columns are even in number.
        void setUp(Image* output, const Image* mosaic, int32_t border, int32_t threshold,
                   bool borderFlag, int32_t method);
        // Prepares the run in the calling thread (where it may allocate), then
        // runs the threads.
        ErrorValue run() override;
        ErrorValue runThread(int32_t threadIndex) override;

        NodeImgProcDeBayering* node;
        Image* outputImage = nullptr;
        int32_t threshold = 128;
        bool borderHandling = false;
        int32_t method = 0;
        const Image* sourceMosaic = nullptr;
        int32_t sourceBorder = 0;

    private:
        // Output rows of a band: small, so that the last bands even out the
        // threads' finishing times.
        static constexpr int32_t kBandRows = 8;

        int32_t bandCount() const;
        void processBand(const DeBayer<16>::Rows& rows, int32_t band, Image& mirrored) const;
        // Output row r as the mosaic gives it, mirrored into the border when
        // there is one (then kept in `mirrored` at row r - firstRow).
        const uint16_t* mosaicRow(int32_t r, int32_t firstRow, Image& mirrored) const;
        // The other colours of output rows [from, to).
        static void otherColours(const DeBayer<16>::Rows& rows, int32_t from, int32_t to);

        std::atomic<int32_t> nextBand_{0};
        // Per seam (band k's first row, k >= 1): how many of its two bands
        // have finished their own rows.
        std::unique_ptr<std::atomic<int32_t>[]> seams_;
        int32_t seamCapacity_ = 0;
        // Per thread: the mirrored mosaic rows of its current band.
        std::vector<Image> mirroredRows_;
        std::vector<ErrorValue> prepared_;
    };

    // Methods 8 to 10 (one ZOK mix engine per thread) and 16 on stripes with
    // overlap. The engines read the mosaic window in place, work in a thread
    // image and write only the stripe's own rows into the output; VerySimple,
    // whose cells stand alone, writes the output directly.
    class ZokParallelProcessor : public StripedOverlapParallelProcessor {
    public:
        explicit ZokParallelProcessor(NodeImgProcDeBayering* owner) : node(owner) {}
        ~ZokParallelProcessor() override;
        void setUp(const Image* input, Image* output, int32_t overlap, int32_t threshold,
                   int32_t method);
        ErrorValue processStripe(int32_t firstRow, int32_t rows, int32_t overlapBefore,
                                 int32_t overlapAfter, int32_t threadIndex) override;
        ErrorValue loadStripe(int32_t firstRow, int32_t rows, int32_t overlapBefore,
                              int32_t overlapAfter, int32_t threadIndex) override;
        ErrorValue storeStripe(int32_t firstRow, int32_t rows, int32_t overlapBefore,
                               int32_t overlapAfter, int32_t threadIndex) override;
        // The mix methods give each thread one stripe as a range of rows; a
        // thread done with its range takes the far half of the largest range
        // left to another (a slow core holds back no one). Every engine is
        // sized for the tallest window and every range is set up here, so
        // that a warm frame allocates nothing.
        void updateStripes() override;
        ErrorValue runThread(int32_t threadIndex) override;
        // After a run of the mix methods, in the calling thread: the rows
        // the stripes left unscaled.
        void scaleSharedRows();

        // Ranges smaller than twice this are not split: each part pays the
        // engine's warm-up rows.
        static constexpr int32_t kMinTakenRows = 32;

        NodeImgProcDeBayering* node;
        const Image* inputImage = nullptr;
        Image* outputImage = nullptr;
        int32_t threshold = 128;
        int32_t bitDepth = 16;
        int32_t method = 0;
        bool borderHandling = false;
        std::vector<std::unique_ptr<zok_mix_lowmem>> engines;
        std::vector<Image> regions;
        const DeBayer<16>* mDeBayer = nullptr;
        // The stripes scale the mosaic rows they read, in place: VerySimple
        // its own rows, the mix engines the rows no other stripe reads.
        Image* scaledMosaic = nullptr;
        int scaleShift = 0;

    private:
        // The rows below a stripe that its window takes.
        int32_t mixRowsBelow(int32_t overlapAfter) const;
        // The rows [first, end) of stripe `index` that no other window reads.
        std::pair<int32_t, int32_t> privateRows(size_t index) const;

        // Output rows [firstRow, end) with the window rows [windowFirst,
        // windowEnd) that they read; the rows [scaleFirst, scaleEnd) are
        // scaled in place as they are read, those within kReachAbove of the
        // end excepted. readEnd: the rows above it may have been read. A
        // thread taking rows [s, end) leaves the owner the end s; the lock
        // keeps the owner and the takers in step.
        struct Range {
            std::mutex lock;
            int32_t firstRow = 0;
            int32_t end = 0;
            int32_t windowFirst = 0;
            int32_t windowEnd = 0;
            int32_t scaleFirst = 0;
            int32_t scaleEnd = 0;
            int32_t readEnd = 0;
        };
        // The output end of the range as it stands, after it learns how far
        // its owner will have read (rows of its window).
        static uint32_t claimRows(void* range, uint32_t readEnd);
        // Takes the far half of the largest range that can spare one; false
        // when none can.
        bool takeRange(size_t& taken);
        ErrorValue processRange(Range& range, int32_t threadIndex);

        std::unique_ptr<Range[]> ranges_;
        size_t rangeCapacity_ = 0;
        std::atomic<size_t> rangeCount_{0};
        std::vector<uint8_t> scaledRows_;  // 1 for the rows a range scaled in place

        struct StripeViews {
            Image in;
            Image out;
        };
        std::vector<StripeViews> views_;  // one pair per thread
    };

    // Methods 4 and 5 over output rows; the input rows are twice as many.
    class BilinearParallelProcessor : public StripedParallelProcessor {
    public:
        explicit BilinearParallelProcessor(NodeImgProcDeBayering* owner) : node(owner) {}
        void setUp(const Image* input, Image* output, int32_t method);
        ErrorValue processStripe(int32_t firstRow, int32_t rows) override;

        NodeImgProcDeBayering* node;
        const Image* inputImage = nullptr;
        Image* outputImage = nullptr;
        const DeBayer<16>* debayer = nullptr;
        int32_t method = 0;
        // Each stripe scales the mosaic rows it reads, in place, just before
        // it reads them.
        Image* scaledMosaic = nullptr;
        int scaleShift = 0;

    private:
        struct StripeViews {
            Image in;
            Image out;
        };
        std::vector<StripeViews> views_;  // one pair per stripe
    };

    // Method 13 over input rows in multiples of 6; each stripe reads the
    // engine's reach above and below it, so the stripes join without seams.
    class HighSpeedAParallelProcessor : public StripedParallelProcessor {
    public:
        static constexpr int32_t kStripesPerThread = 3;

        explicit HighSpeedAParallelProcessor(NodeImgProcDeBayering* owner) : node(owner) {}
        // With a shift, the stripes bring the samples to 16 bits as they read
        // them: the last stripe to read a row scales it in place, those before
        // read it through a scaled copy; scaleSharedRows does the rest.
        void setUp(Image* input, Image* output, int scaleShift = 0);
        ErrorValue runThread(int32_t threadIndex) override;
        // Outside a run: with the first thread's engine.
        ErrorValue processStripe(int32_t firstRow, int32_t rows) override;
        // Lays out stripes that shrink towards the end, so that the threads
        // finish together, and sizes every engine for the largest one, so
        // that a thread taking another stripe in a later frame allocates
        // nothing.
        void updateStripes() override;
        // After a run, in the calling thread: the rows left unscaled.
        void scaleSharedRows();

        NodeImgProcDeBayering* node;
        const Image* inputImage = nullptr;
        Image* outputImage = nullptr;
        std::vector<std::unique_ptr<Debayer_HighSpeed_A>> engines;  // one per thread

    private:
        // The node's settings into an engine.
        void configure(Debayer_HighSpeed_A& engine) const;
        // Window rows of the stripe: its own and those it reads around them.
        int32_t stripeWindowRows(const Stripe& stripe) const;
        ErrorValue processStripeWith(int32_t firstRow, int32_t rows, size_t engineIndex);
        // Replaces the even split of the rows with the shrinking one.
        void layOutShrinkingStripes();
        // Until the stripes other threads took are done, or a while has passed.
        void awaitStripesInFlight() const;

        Image* scaledMosaic_ = nullptr;
        int scaleShift_ = 0;
        std::vector<std::vector<uint16_t>> rowBuffers_;  // one per engine
        // Per mosaic row, the stripes of the run that have yet to read it.
        std::unique_ptr<std::atomic<int32_t>[]> readersLeft_;
        int32_t readerRows_ = 0;
        // The rows and stripe count of the base layout the shrinking one replaced.
        int32_t shrunkRows_ = -1;
        int32_t shrunkStripes_ = -1;
        // Stripes begun and finished in this run.
        std::atomic<int32_t> stripesBegun_{0};
        std::atomic<int32_t> stripesFinished_{0};
    };

    // Bit-depth scaling of the whole mosaic over row stripes, for the methods
    // whose workers read rows beyond their own stripe.
    class ScalingParallelProcessor : public StripedParallelProcessor {
    public:
        void setUp(Image* mosaic, int shift);
        ErrorValue processStripe(int32_t firstRow, int32_t rows) override;

        Image* image = nullptr;
        int scaleShift = 0;
    };

    NodeImgProcDeBayering(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                          Oxel::Memory::MemAllocator* allocator);
    ~NodeImgProcDeBayering() override;

    MsgResult receiveMsg(const NamedValue& message) override;

    // The rows a HighSpeedA stripe reads above its own (a multiple of 6, so
    // that the window keeps the phase) and below them: what the taps reach.
    int32_t highSpeedOverlapAbove() const;
    int32_t highSpeedOverlapBelow() const;
    // The configured VerySimple overlap, even so that windows keep the phase.
    int32_t verySimpleOverlap() const;

    // The smallest mosaic of which the steps after a full-size method still
    // make an image (a downscaling leaves no pixel of a smaller one): a mosaic
    // below it, or below the method's own least, is refused up front with the
    // larger of the two on each side. 0 x 0 (the default) asks for nothing more.
    void setLeastMosaic(int32_t cols, int32_t rows);

    NodeParameter<int> threshold;
    NodeParameter<int> imageBitDepth;
    NodeParameter<bool> saturationCorrection;
    NodeParameter<int> deSaturationGain;
    NodeParameter<int> deSaturationOffset;
    NodeParameter<bool> borderHandling;
    NodeParameter<bool> xTalkCorrect;
    NodeCustomParameter lutFile;
    NodeCustomParameter preLutMatrixParameter;
    NodeCustomParameter postLutMatrixParameter;
    NodeParameter<double> colorBalanceRed;
    NodeParameter<double> colorBalanceGreen;
    NodeParameter<double> colorBalanceBlue;
    NodeParameter<double> weightRedGreen;
    NodeParameter<bool> alternatingWeightRedGreen;
    NodeParameter<std::string> zokInputDomain;
    NodeParameter<std::string> zokInternalDomain;
    NodeParameter<std::string> zokOutputDomain;
    NodeParameter<int> highSpeedTabs;
    NodeParameter<double> highSpeedSharpnessG;
    NodeParameter<double> highSpeedSharpnessRB;
    NodeParameter<bool> highSpeedIgnoreDeadPix;
    NodeParameter<int> camTabsG;
    NodeParameter<int> camTabsRB;
    NodeParameter<double> camSharpnessG;
    NodeParameter<double> camSharpnessRB;
    NodeParameter<double> camCutoffG;
    NodeParameter<double> camCutoffRB;
    NodeParameter<double> camUmaskG;
    NodeParameter<double> camUmaskRB;
    NodeParameter<int> imageDataOffset;
    NodeParameter<int> stripeOverlap;
    NodeParameter<int> numCpuThreads;
    NodeParameter<std::string> threadingModel;
    NodeParameter<std::string> threadingGroupId;

    DeBayerLUT lut;
    LUTMatrix preLutMatrix;
    LUTMatrix postLutMatrix;
    bool threadingChanged = true;
    std::unique_ptr<DeBayer<16>> debayerInstance;

    ParallelProcessor parallelProcessor{this};
    HighSpeedAParallelProcessor highSpeedAProcessor{this};
    BilinearParallelProcessor bilinearProcessor{this};
    ZokParallelProcessor zokProcessor{this};
    ScalingParallelProcessor scalingProcessor;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    // The node's message failure text around a refusal.
    ErrorValue cannotProcess(const ErrorValue& failure) const;
    NodeParameter<std::string>::Check domainCheck(const char* which);
    bool receiveMatrix(const NamedValue& message, LUTMatrix& matrix, const char* label);
    void computeFrame();
    // Fails up front for sizes the method cannot take.
    void checkInput(const Image& in) const;
    // The mosaic the methods read: the input itself or a copy of its plane 0.
    Image& workingInput(Image& in);
    // The left shift of the bit-depth scaling ("ImageBitDepth" checked before).
    int scaleShift() const;
    // Scales the whole mosaic, over the node's threads.
    void scaleToSixteenBits(Image& mosaic);
    // Scales the rows from firstRow on, in the calling thread.
    void scaleRowsFrom(Image& mosaic, int32_t firstRow) const;
    void applyThreading();
    int32_t threadCount() const;

    int32_t leastCols_ = 0;
    int32_t leastRows_ = 0;

    void runFullSize(Image& mosaic);
    // Scales the mosaic itself, stripe by stripe.
    void runHalfSize(Image& mosaic);
    void runZokStriped(Image& mosaic);
    void runZokSinglePass(Image& mosaic);
    void runHighSpeedA(Image& mosaic);
    void runHighSpeedACam(Image& mosaic);
    // The mosaic's rows for an engine of the whole mosaic, brought to 16 bits
    // in place as the engine takes them.
    struct ScaledRows {
        Brovik::matrix<unsigned short>& plane;
        int shift;
        static void bring(void* context, HighSpeedResampler& engine, int32_t from, int32_t to);
    };

    // Maps an area of the source into the view; views keep their plane lists
    // from frame to frame, so a warm frame allocates nothing for them.
    static Image& mapView(Image& view, const Image& source, int32_t firstRow, int32_t rows,
                          int32_t firstCol, int32_t cols);
    // Lets go of the frame's images, keeping the plane lists.
    void releaseViews();

    Image workCopy_;
    Image mosaicView_;
    Image outputView_;
    Image interiorView_;
    // The mosaic with a 4-sample mirrored border, kept across frames.
    Image bordered_;
    zok_lowmem lowmem_;
    zok_sharp sharp_;
    zok_hw hw_;
    std::unique_ptr<Debayer_HighSpeed_A> highSpeedA_;
    std::unique_ptr<Debayer_HighSpeed_A_Cam> highSpeedACam_;
};
