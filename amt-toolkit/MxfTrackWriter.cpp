#include "amt-toolkit/MxfTrackWriter.h"

#include "amt-entry-points/AmtMediaIdentity.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace amt {

namespace {

constexpr int kIoBufferBytes = 1 << 16;

std::string rationalText(AVRational rate) {
    return std::to_string(rate.num) + "/" + std::to_string(rate.den);
}

// The file's name without its directory, for the texts.
const char* fileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace

std::string errorReason(int error) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, reason, sizeof(reason));
    return reason;
}

MxfTrackWriter::~MxfTrackWriter() {
    closeContext();
}

ToolkitStatus MxfTrackWriter::failure(const char* what, int error) const {
    return ToolkitStatus::fileFailure(kEncoderError, std::string(what) + " ", fileName(path_),
                                      ": " + errorReason(error));
}

// A fresh name of our own, made with O_EXCL so that nothing already there is
// opened, and with the usual permissions of new files.
ToolkitStatus MxfTrackWriter::createTemporaryFile() {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath_ =
            path_ + kTemporaryMark + std::to_string(getpid()) + "-" + std::to_string(serial++);
        fd_ = ::open(temporaryPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                     0666);
        if (fd_ >= 0) {
            fileCreated_ = true;
            return ToolkitStatus();
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return ToolkitStatus::fileFailure(kFileError, "cannot create ", fileName(path_),
                                      std::string(": ") + strerror(errno));
}

int MxfTrackWriter::writeToFile(void* writer, uint8_t* data, int size) {
    const int fd = static_cast<MxfTrackWriter*>(writer)->fd_;
    int written = 0;
    while (written < size) {
        const ssize_t result = ::write(fd, data + written, size_t(size - written));
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            return AVERROR(errno);
        }
        written += int(result);
    }
    return size;
}

int64_t MxfTrackWriter::seekInFile(void* writer, int64_t offset, int whence) {
    const int fd = static_cast<MxfTrackWriter*>(writer)->fd_;
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        return fstat(fd, &status) == 0 ? int64_t(status.st_size) : AVERROR(errno);
    }
    const off_t position = lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return position >= 0 ? int64_t(position) : AVERROR(errno);
}

ToolkitStatus MxfTrackWriter::open(const std::string& path, const AVCodecParameters& parameters,
                                   AVRational timeBase, const MxfMetadata& metadata) {
    path_ = path;
    timeBase_ = timeBase;
    storesChunksAsGiven_ = parameters.codec_type == AVMEDIA_TYPE_AUDIO;
    int result = avformat_alloc_output_context2(&context_, nullptr, "mxf_opatom", path.c_str());
    if (result < 0) {
        return failure("cannot set up", result);
    }
    AVStream* stream = avformat_new_stream(context_, nullptr);
    if (stream == nullptr) {
        return ToolkitStatus::fileFailure(kOutOfMemory, "no memory for a stream of ",
                                          fileName(path_), "");
    }
    result = avcodec_parameters_copy(stream->codecpar, &parameters);
    if (result < 0) {
        return failure("cannot set up", result);
    }
    stream->time_base = timeBase;
    av_dict_set(&context_->metadata, "timecode", metadata.timecode.c_str(), 0);
    if (!metadata.reelName.empty()) {
        av_dict_set(&context_->metadata, "reel_name", metadata.reelName.c_str(), 0);
    }
    // Who made the file, for which clip and which track: what tells the toolkit's own track files
    // from any other file of the same name.
    const std::string file = fileName(path_);
    const std::string track = file.substr(0, file.size() - std::min(file.size(), size_t(4)));
    av_dict_set(&context_->metadata, "company_name", AMT_MEDIA_COMPANY_NAME, 0);
    av_dict_set(&context_->metadata, "product_name", AMT_MEDIA_PRODUCT_NAME, 0);
    av_dict_set(&context_->metadata, "material_package_name",
                amt_media_name_text(metadata.clipName).c_str(), 0);
    av_dict_set(&context_->metadata, "file_package_name", amt_media_name_text(track).c_str(), 0);
    ToolkitStatus status = createTemporaryFile();
    if (!status.ok()) {
        return status;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    io_ = buffer != nullptr ? avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr,
                                                 &writeToFile, &seekInFile)
                            : nullptr;
    if (io_ == nullptr) {
        av_free(buffer);
        return ToolkitStatus::fileFailure(kOutOfMemory, "no memory to write ", fileName(path_), "");
    }
    context_->pb = io_;
    context_->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    if (parameters.codec_type == AVMEDIA_TYPE_AUDIO) {
        // Audio edit units are the video frames, so the timecodes agree.
        av_dict_set(&options, "mxf_audio_edit_rate", rationalText(metadata.editRate).c_str(), 0);
    }
    result = avformat_write_header(context_, &options);
    av_dict_free(&options);
    if (result < 0) {
        return failure("cannot start", result);
    }
    return ToolkitStatus();
}

ToolkitStatus MxfTrackWriter::write(AVPacket& packet) {
    packet.stream_index = 0;
    av_packet_rescale_ts(&packet, timeBase_, context_->streams[0]->time_base);
    // av_write_frame would re-cut PCM into chunks of the audio edit rate's cadence counted from
    // the file's first sample and fill the last one up with silence: a clip starting at another
    // frame of the cadence would end up to a frame longer than its video. The muxer itself stores
    // PCM chunks of any size, so audio goes straight to its own write step as it comes.
    int result = storesChunksAsGiven_ ? context_->oformat->write_packet(context_, &packet)
                                      : av_write_frame(context_, &packet);
    if (result >= 0 && storesChunksAsGiven_) {
        result = io_->error;
    }
    if (result < 0) {
        return failure("cannot write", result);
    }
    ++packets_;
    return ToolkitStatus();
}

ToolkitStatus MxfTrackWriter::finish() {
    if (packets_ == 0) {
        return ToolkitStatus::fileFailure(kBadSample, "nothing written to ", fileName(path_), "");
    }
    int result = av_write_trailer(context_);
    if (result >= 0) {
        avio_flush(io_);
        result = io_->error;
    }
    if (result < 0) {
        return failure("cannot finish", result);
    }
    return closeFile();
}

// The data reach the disk before the file can take its final name, so that a
// crash leaves either nothing or the whole file under that name.
ToolkitStatus MxfTrackWriter::closeFile() {
    const int synced = fsync(fd_) == 0 ? 0 : errno;
    const int closed = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    closeContext();
    if (synced != 0 || closed != 0) {
        return ToolkitStatus::fileFailure(
            kFileError, "cannot finish ", fileName(path_),
            std::string(": ") + strerror(synced != 0 ? synced : closed));
    }
    return ToolkitStatus();
}

ToolkitStatus MxfTrackWriter::commit() {
    if (!fileCreated_ || fd_ >= 0 || committed_) {
        return ToolkitStatus::fileFailure(kBadArgument, "", fileName(path_), " is not finished");
    }
    if (renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) !=
        0) {
        // Where the file system cannot rename without replacing, a link
        // cannot replace either.
        if (errno != EINVAL || link(temporaryPath_.c_str(), path_.c_str()) != 0) {
            const int error = errno;
            if (error == EEXIST) {
                return ToolkitStatus::fileFailure(kFileError, "", fileName(path_),
                                                  " exists already");
            }
            return ToolkitStatus::fileFailure(kFileError, "cannot name ", fileName(path_),
                                              std::string(": ") + strerror(error));
        }
        unlink(temporaryPath_.c_str());
    }
    committed_ = true;
    return ToolkitStatus();
}

bool MxfTrackWriter::discard() {
    closeContext();
    if (!fileCreated_) {
        return false;
    }
    unlink((committed_ ? path_ : temporaryPath_).c_str());
    fileCreated_ = false;
    committed_ = false;
    return true;
}

void MxfTrackWriter::closeContext() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (context_ != nullptr) {
        avformat_free_context(context_);
        context_ = nullptr;
    }
    if (io_ != nullptr) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

}  // namespace amt
