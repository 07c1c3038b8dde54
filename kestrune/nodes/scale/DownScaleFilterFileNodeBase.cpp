/*
 * Reads a filter-set XML file, whose path is a node parameter, and parses it into a multiphase
 * filter set. A change to the path raises mReload. loadFilterFile empties the set first and reads
 * the file through readFilterFileText under the kMaxFileBytes cap. It returns every failure,
 * out-of-memory included, as an ErrorValue that carries the path, instead of throwing.
 */
#include "nodes/scale/DownScaleFilterFileNodeBase.h"

#include "core/RegularFile.h"
#include "framework/MessageAnswer.h"

const char* const DownScaleFilterFileNodeBase::kFilterFileMessage = "setFilterFile";

std::string readFilterFileText(const std::string& path, uint64_t maxBytes) {
    RegularFile file;
    switch (file.open(path)) {
        case RegularFile::Opening::Opened:
            break;
        case RegularFile::Opening::NotRegular:
            throw ErrorValue("failed to open file for reading (not a regular file)");
        default:
            throw ErrorValue("failed to open file for reading");
    }
    // The size is checked before reading: a file of 1048577 bytes against the 1048576-byte
    // kMaxFileBytes fails here, before any of it is read.
    if (file.size() > maxBytes) {
        throw ErrorValue("filter file has %lld bytes, more than %llu",
                         static_cast<long long>(file.size()),
                         static_cast<unsigned long long>(maxBytes));
    }
    std::string text;
    // readAll gets the same cap, and its Longer answer is refused like an oversized file.
    switch (file.readAll(text, maxBytes)) {
        case RegularFile::Reading::Read:
            return text;
        case RegularFile::Reading::Longer:
            throw ErrorValue("filter file has more than %llu bytes",
                             static_cast<unsigned long long>(maxBytes));
        default:
            throw ErrorValue("failed to read the file");
    }
}

DownScaleFilterFileNodeBase::DownScaleFilterFileNodeBase(const ElementIdHashedString& id)
    : mFileName(parameters, kFilterFileMessage, ""), mId(id) {
    mFileName.whenChanged([this] { mReload = true; });
}

DownScaleFilterFileNodeBase::~DownScaleFilterFileNodeBase() = default;

Node::MsgResult DownScaleFilterFileNodeBase::parseMessage(const NamedValue& message) {
    return parameters.answer(mId, message, [] {});
}

ErrorValue DownScaleFilterFileNodeBase::loadFilterFile() {
    // The set is emptied before reading, so after any failure it is empty rather than holding the
    // previous file's filters.
    mFilterSet.reset();
    try {
        const std::string text = readFilterFileText(mFileName, kMaxFileBytes);
        ErrorValue read = mFilterSet.readFromXml(text);
        if (read.isError()) {
            throw read.addMessage("failed to read filter from XML");
        }
        return ErrorValue();
    } catch (ErrorValue& failure) {
        return failure.addMessage("failed to read filter set from '%s'", mFileName.get().c_str());
    } catch (const std::bad_alloc&) {
        ErrorValue failure("out of memory");
        return failure.addMessage("failed to read filter set from '%s'", mFileName.get().c_str());
    }
}
