#include "amt-toolkit/MxfTrackWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <sys/stat.h>
#include <unistd.h>

namespace amt {

namespace {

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
    return ToolkitStatus::failure(kEncoderError, "%s %s: %s", what, fileName(path_),
                                  errorReason(error).c_str());
}

ToolkitStatus MxfTrackWriter::open(const std::string& path, const AVCodecParameters& parameters,
                                   AVRational timeBase, const MxfMetadata& metadata) {
    path_ = path;
    timeBase_ = timeBase;
    int result = avformat_alloc_output_context2(&context_, nullptr, "mxf_opatom", path.c_str());
    if (result < 0) {
        return failure("cannot set up", result);
    }
    AVStream* stream = avformat_new_stream(context_, nullptr);
    if (stream == nullptr) {
        return ToolkitStatus::failure(kOutOfMemory, "no memory for a stream of %s",
                                      fileName(path_));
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
    AVDictionary* options = nullptr;
    if (parameters.codec_type == AVMEDIA_TYPE_AUDIO) {
        // Audio edit units are the video frames, so the timecodes agree.
        av_dict_set(&options, "mxf_audio_edit_rate", rationalText(metadata.editRate).c_str(), 0);
    }
    result = avio_open(&context_->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
        av_dict_free(&options);
        return ToolkitStatus::failure(kFileError, "cannot create %s: %s", fileName(path_),
                                      errorReason(result).c_str());
    }
    fileCreated_ = true;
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
    const int result = av_write_frame(context_, &packet);
    if (result < 0) {
        return failure("cannot write", result);
    }
    ++packets_;
    return ToolkitStatus();
}

ToolkitStatus MxfTrackWriter::finish() {
    if (packets_ == 0) {
        return ToolkitStatus::failure(kBadSample, "nothing written to %s", fileName(path_));
    }
    int result = av_write_trailer(context_);
    if (result < 0) {
        return failure("cannot finish", result);
    }
    result = avio_closep(&context_->pb);
    if (result < 0) {
        return failure("cannot close", result);
    }
    closeContext();
    struct stat status {};
    if (stat(path_.c_str(), &status) != 0 || status.st_size == 0) {
        return ToolkitStatus::failure(kFileError, "%s came out empty", fileName(path_));
    }
    return ToolkitStatus();
}

bool MxfTrackWriter::discard() {
    closeContext();
    if (!fileCreated_) {
        return false;
    }
    unlink(path_.c_str());
    fileCreated_ = false;
    return true;
}

void MxfTrackWriter::closeContext() {
    if (context_ != nullptr) {
        if (context_->pb != nullptr) {
            avio_closep(&context_->pb);
        }
        avformat_free_context(context_);
        context_ = nullptr;
    }
}

}  // namespace amt
