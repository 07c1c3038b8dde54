/*
 * Fills a multiphase filter set from the text of an XML document, from an integer FilterKernel, or
 * from one row of 3:2 coefficients, and checks it before use. The XML path has two steps.
 * readXmlElements gathers the text of each known child element into a map. readFromXml then parses
 * the integers, divides the filter coefficients by the scale factor and chooses between one
 * constant pivot and one pivot per phase. The two builders reset the set first and again on
 * failure, while readFromXml expects the caller to have reset it. validate is what the apply code
 * checks before it filters.
 */
#include "nodes/scale/MultiphaseFilterSet.h"

#include <tinyxml.h>

#include <charconv>
#include <cmath>
#include <new>

#include "core/MemAllocator.h"
#include "nodes/scale/engines/FilterKernel.h"
#include "xml-text/XmlText.h"

namespace {

// The three outcomes of a read: a number was taken, the text does not start with a number, or the
// number does not fit the type. Callers skip or keep a field on NoNumber but refuse OutOfRange.
enum class NumberRead { Value, NoNumber, OutOfRange };

// The same six characters that isspace accepts in the C locale.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The C locale's reading of a number at the start of the text: white space
// skipped, the longest number taken, the rest ignored.
template <typename T>
NumberRead readNumber(const std::string& text, T& value) {
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end && isBlank(*at)) {
        ++at;
    }
    // std::from_chars accepts no leading '+', so one is stepped over here. A '+' followed by '-'
    // is kept, which makes "+-5" read as no number instead of -5.
    if (at < end && *at == '+' && at + 1 < end && *(at + 1) != '-') {
        ++at;
    }
    // Reads into a local so that a failed or out-of-range read leaves value as it was. For "12abc"
    // the value is 12 and the rest is ignored.
    T read{};
    // For a double, "inf" and "nan" read as values; readFromXml refuses them with its own
    // finiteness test.
    const std::from_chars_result result = std::from_chars(at, end, read);
    if (result.ec == std::errc::result_out_of_range) {
        return NumberRead::OutOfRange;
    }
    if (result.ec != std::errc()) {
        return NumberRead::NoNumber;
    }
    value = read;
    return NumberRead::Value;
}

// A number that does not fit is refused; a text without one leaves the field.
void readInteger(const std::map<std::string, std::string>& elements, const char* name,
                 int32_t& field) {
    const auto found = elements.find(name);
    // A missing name reads as empty text, which holds no number, so the field keeps its value.
    const std::string text = found == elements.end() ? std::string() : found->second;
    if (readNumber(text, field) == NumberRead::OutOfRange) {
        throw ErrorValue("%s '%s' does not fit 32 bits", name, text.c_str());
    }
}

// Every comma-separated piece that begins with an integer; other pieces are
// skipped, one that does not fit 32 bits is refused.
std::vector<int32_t> readList(const std::map<std::string, std::string>& elements,
                              const char* name) {
    const auto found = elements.find(name);
    const std::string text = found == elements.end() ? std::string() : found->second;
    std::vector<int32_t> list;
    size_t start = 0;
    // The test is <= so that empty text still makes one empty piece and a trailing comma makes an
    // empty last piece; neither holds a number, so both are skipped. Example: "1, x,3," splits
    // into "1", " x", "3" and "", and gives the list {1, 3}.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string piece = text.substr(start, end - start);
        int32_t value = 0;
        const NumberRead read = readNumber(piece, value);
        if (read == NumberRead::OutOfRange) {
            throw ErrorValue("%s entry '%s' does not fit 32 bits", name, piece.c_str());
        }
        if (read == NumberRead::Value) {
            list.push_back(value);
        }
        // After the last piece, end is text.size() and start becomes size + 1, which ends the
        // loop.
        start = end + 1;
    }
    return list;
}

// Taken in this order, so an error names the first missing element. "steps" and "filters" are also
// required but are taken after the optional "offset".
const char* const kRequiredFirst[] = {"scalefactor", "numphases", "numtabs",  "pivot",
                                      "instep",      "outstep",   "coordoffs"};

// One allocator for every matrix this file makes, built on first use.
const Oxel::Memory::StandardMemAllocator& heap() {
    static const Oxel::Memory::StandardMemAllocator allocator;
    return allocator;
}

}  // namespace

MultiphaseFilterSet::MultiphaseFilterSet() = default;

MultiphaseFilterSet::~MultiphaseFilterSet() = default;

// Puts the set in the state that validate reports as empty. The builders call this first, so
// nothing of an earlier set survives.
void MultiphaseFilterSet::reset() {
    mNumTabs = 0;
    mNumPhases = 0;
    mInStep = 0;
    mOutStep = 0;
    mFilters.release();
    mHasConstantPivot = false;
    mPivot = 0;
    mPivots.clear();
    mSteps.clear();
    mCoordOffset = 0;
}

ErrorValue MultiphaseFilterSet::validate() const {
    // The checks run in this order and the first failure is returned, so a reset set reports
    // "filter set is empty" rather than its other zero counts.
    if (mNumPhases == 0) {
        return ErrorValue("filter set is empty");
    }
    if (mNumPhases < 0 || mNumPhases > kMaxPhases) {
        return ErrorValue("invalid filter set (number of filters is %d)", mNumPhases);
    }
    if (mNumTabs < 1 || mNumTabs > kMaxTabs) {
        return ErrorValue("invalid filter set (number of tabs is %d)", mNumTabs);
    }
    // Steps below 1 would make the output size negative or divide by zero.
    if (mInStep < 1 || mOutStep < 1 || mInStep > kMaxStep || mOutStep > kMaxStep) {
        return ErrorValue("invalid scale factor %d:%d", mInStep, mOutStep);
    }
    // The kernel matrix, pivot list and step list each need one entry per phase; place() in the
    // apply code indexes mPivots by phase without checking.
    if (mFilters.rows() != mNumPhases) {
        return ErrorValue("invalid kernel array (contains %d filters for %d filter kernels)",
                          mFilters.rows(), mNumPhases);
    }
    if (mFilters.cols() != mNumTabs) {
        return ErrorValue(
            "invalid kernel array (contains %d tab filters for %d tab filter kernels)",
            mFilters.cols(), mNumTabs);
    }
    if (mPivots.size() != static_cast<size_t>(mNumPhases)) {
        return ErrorValue("invalid pivot array  (contains %d entries for %d filter kernels)",
                          static_cast<int32_t>(mPivots.size()), mNumPhases);
    }
    if (mSteps.size() != static_cast<size_t>(mNumPhases)) {
        return ErrorValue("invalid step array (contains %d entries for %d filter kernels)",
                          static_cast<int32_t>(mSteps.size()), mNumPhases);
    }
    return ErrorValue();
}

ErrorValue MultiphaseFilterSet::readXmlElements(
    const std::string& xml, std::map<std::string, std::string>& elements) const {
    // Every failure inside, including those thrown by the lambda below, comes back as a returned
    // ErrorValue that quotes the XML text.
    try {
        TiXmlDocument document;
        xmltext::parse(document, xml.c_str());
        if (document.Error()) {
            // A file that could not be opened has no useful row and column, so only its
            // description is reported.
            if (document.ErrorId() == TiXmlBase::TIXML_ERROR_OPENING_FILE) {
                throw ErrorValue("%s", document.ErrorDesc());
            }
            throw ErrorValue("Xml error %s, line %d, col %d", document.ErrorDesc(),
                             document.ErrorRow(), document.ErrorCol());
        }
        // A document with no root element, or with no set element below the root, is a success
        // with an empty map; readFromXml takes that as nothing to read.
        const TiXmlElement* wrapper = document.FirstChildElement();
        if (wrapper == nullptr) {
            return ErrorValue();
        }
        const TiXmlElement* set = wrapper->FirstChildElement("multiphasefilterset");
        if (set == nullptr) {
            return ErrorValue();
        }
        if (const char* name = set->Attribute("name")) {
            elements["name"] = name;
        }
        // Stores an element's text under its own name. An element that is present but has no text
        // stores "", which later reads as no number.
        const auto take = [&](const char* name, bool required) {
            const TiXmlElement* element = set->FirstChildElement(name);
            if (element == nullptr) {
                if (required) {
                    throw ErrorValue("Missing %s element", name);
                }
                return;
            }
            const char* text = element->GetText();
            elements[name] = text != nullptr ? text : "";
        };
        for (const char* name : kRequiredFirst) {
            take(name, true);
        }
        take("offset", false);
        take("steps", true);
        take("filters", true);
        return ErrorValue();
    } catch (ErrorValue& failure) {
        return failure.addMessage("Failed to parse the filter kernel from xml string: %s'",
                                  xml.c_str());
    } catch (const std::bad_alloc&) {
        ErrorValue failure("out of memory reading the filter set elements");
        return failure.addMessage("Failed to parse the filter kernel from xml string: %s'",
                                  xml.c_str());
    }
}

ErrorValue MultiphaseFilterSet::readFromXml(const std::string& xml) {
    try {
        std::map<std::string, std::string> elements;
        // A read failure is rethrown so that it also gets this method's message.
        ErrorValue read = readXmlElements(xml, elements);
        if (read.isError()) {
            throw read;
        }
        // Without a set element the document holds nothing to read: the set
        // stays as the caller left it.
        if (elements.empty()) {
            return ErrorValue();
        }
        // Each integer keeps its earlier value when its text holds no number; the only throw here
        // is for a value that does not fit 32 bits. Range checks are left to validate.
        readInteger(elements, "instep", mInStep);
        readInteger(elements, "outstep", mOutStep);
        readInteger(elements, "coordoffs", mCoordOffset);
        readInteger(elements, "numtabs", mNumTabs);
        readInteger(elements, "numphases", mNumPhases);
        // mPivot takes the first number of the pivot text; the list read below decides whether it
        // stays as the constant pivot.
        readInteger(elements, "pivot", mPivot);

        // A scale that is no number, 0, negative or not finite would divide
        // every coefficient into something no filter can use.
        const std::string& scaleText = elements["scalefactor"];
        double scale = 0.0;
        // NaN gets past scale <= 0.0 because every comparison with NaN is false, so isfinite is
        // the test that refuses it along with infinity. Example: a scale of "256" turns a
        // coefficient of 64 into 0.25.
        if (readNumber(scaleText, scale) != NumberRead::Value || !std::isfinite(scale) ||
            scale <= 0.0) {
            throw ErrorValue("scalefactor '%s' is not a finite number above 0", scaleText.c_str());
        }

        const std::vector<int32_t> filters = readList(elements, "filters");
        // Computed in 64 bits so that two large counts from the text cannot overflow the product
        // before the comparison. Example: 2 phases of 7 taps need exactly 14 coefficients.
        const int64_t expected = static_cast<int64_t>(mNumPhases) * mNumTabs;
        if (static_cast<int64_t>(filters.size()) != expected) {
            throw ErrorValue("read %d filter coefficients, expected %dx%d=%lld",
                             static_cast<int32_t>(filters.size()), mNumPhases, mNumTabs,
                             static_cast<long long>(expected));
        }
        // Counts outside the bounds are left to validate, which names them.
        if (mNumPhases >= 1 && mNumTabs >= 1 && mNumPhases <= kMaxPhases && mNumTabs <= kMaxTabs) {
            allocateFilters(mNumPhases, mNumTabs);
            for (int32_t p = 0; p < mNumPhases; ++p) {
                double* row = mFilters.row(p);
                for (int32_t t = 0; t < mNumTabs; ++t) {
                    // The text lists coefficients phase after phase, so coefficient t of phase p
                    // is entry p * taps + t.
                    row[t] = filters[static_cast<size_t>(p) * mNumTabs + t] / scale;
                }
            }
        }

        // A step count that differs from the phase count is refused here, so validate's step check
        // is met as well.
        mSteps = readList(elements, "steps");
        if (static_cast<int64_t>(mSteps.size()) != mNumPhases) {
            throw ErrorValue("steps contains %d entries, expected %d",
                             static_cast<int32_t>(mSteps.size()), mNumPhases);
        }

        const std::vector<int32_t> pivots = readList(elements, "pivot");
        // A single entry is tested first and means a constant pivot, so a one-phase set with one
        // entry is constant. Otherwise there must be one pivot per phase. Example: with 2 phases,
        // "3" gives 3 for both; "3,4" gives 3 for phase 0 and 4 for phase 1.
        if (pivots.size() == 1) {
            setConstantPivot(pivots[0]);
        } else if (static_cast<int64_t>(pivots.size()) == mNumPhases) {
            mHasConstantPivot = false;
            mPivot = 0;
            mPivots = pivots;
        } else {
            throw ErrorValue(
                "pivot array has %d entries, expected either %d or 1 (for constant "
                "pivot)",
                static_cast<int32_t>(pivots.size()), mNumPhases);
        }
        return ErrorValue();
    } catch (ErrorValue& failure) {
        return failure.addMessage("Failed to parse the filter kernel file");
    } catch (const std::bad_alloc&) {
        ErrorValue failure("out of memory reading the filter set");
        return failure.addMessage("Failed to parse the filter kernel file");
    }
}

int32_t MultiphaseFilterSet::getPivot() const {
    if (!mHasConstantPivot) {
        throw ErrorValue(
            "MultiphaseFilterSet getPivot() called on filter set with alternating pivot");
    }
    return mPivot;
}

ErrorValue MultiphaseFilterSet::setFromKernel(int32_t x, int32_t y, const FilterKernel* kernel) {
    // Resetting first means a null kernel leaves an empty set, which validate then reports as
    // empty.
    reset();
    if (kernel == nullptr) {
        return ErrorValue();
    }
    try {
        mInStep = x;
        mOutStep = y;
        mCoordOffset = 0;
        mNumTabs = kernel->mNumTabs;
        mNumPhases = kernel->mNumPhases;
        // An empty kernel sets the counts but leaves no kernels, steps or pivots.
        if (kernel->empty()) {
            return ErrorValue();
        }
        allocateFilters(mNumPhases, mNumTabs);
        // The kernel's integers are fixed point with mOne as unity, and dividing gives the double
        // weights. Example: with mOne 256, a tap of 128 becomes 0.5.
        const double one = kernel->mOne;
        for (int32_t p = 0; p < mNumPhases; ++p) {
            const int32_t* taps = kernel->kernel(p);
            double* row = mFilters.row(p);
            for (int32_t t = 0; t < mNumTabs; ++t) {
                row[t] = taps[t] / one;
            }
        }
        mSteps.assign(kernel->steps(), kernel->steps() + mNumPhases);
        // The pivot is the middle tap, 3 for 7 taps and 4 for 9, so the centre sample meets the
        // middle coefficient.
        setConstantPivot(mNumTabs / 2);
        return ErrorValue();
    } catch (ErrorValue& failure) {
        // Resetting again means no half-built set survives a failure.
        reset();
        return failure.addMessage("failed to setup MultiphaseFilterSet from FilterKernel");
    } catch (const std::bad_alloc&) {
        reset();
        ErrorValue failure("out of memory");
        return failure.addMessage("failed to setup MultiphaseFilterSet from FilterKernel");
    }
}

ErrorValue MultiphaseFilterSet::setFrom3to2Kernel(int32_t taps, const int32_t* coefficients,
                                                  int32_t scale) {
    reset();
    // A scale of 0 is refused because every coefficient is divided by it.
    if (taps < 1 || taps > kMaxTabs || coefficients == nullptr || scale == 0) {
        return ErrorValue("invalid 3:2 kernel (%d taps, scale %d)", taps, scale);
    }
    try {
        mInStep = 3;
        mOutStep = 2;
        mNumTabs = taps;
        mNumPhases = 2;
        allocateFilters(2, taps);
        const double divisor = scale;
        for (int32_t t = 0; t < taps; ++t) {
            // Phase 1 mirrors phase 0. With the 3 taps c0 c1 c2, phase 0 is c0 c1 c2 and phase 1
            // is c2 c1 c0, each divided by scale.
            mFilters.row(0)[t] = coefficients[t] / divisor;
            mFilters.row(1)[t] = coefficients[taps - 1 - t] / divisor;
        }
        // With offset 1 and steps 3:2, output 0 centres on input (0*3+1)/2 = 0, output 1 on
        // (3+1)/2 = 2 and output 2 on (6+1)/2 = 3.
        mCoordOffset = 1;
        mSteps = {2, 1};
        setConstantPivot(taps / 2);
        return ErrorValue();
    } catch (ErrorValue& failure) {
        reset();
        return failure.addMessage("failed to setup the 3:2 filter set");
    } catch (const std::bad_alloc&) {
        reset();
        return ErrorValue("failed to setup the 3:2 filter set: out of memory");
    }
}

void MultiphaseFilterSet::allocateFilters(int32_t phases, int32_t taps) {
    // Sized phases x taps, which are the rows and columns that validate compares with the counts.
    mFilters.initialize(phases, taps, Brovik::ImgAlignment(), heap());
}

void MultiphaseFilterSet::setConstantPivot(int32_t pivot) {
    mHasConstantPivot = true;
    mPivot = pivot;
    // One pivot is stored per phase even when the pivot is constant, so code that reads mPivots by
    // phase needs no special case. A negative phase count gives an empty list.
    mPivots.assign(static_cast<size_t>(mNumPhases > 0 ? mNumPhases : 0), pivot);
}
