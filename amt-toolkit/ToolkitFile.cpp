/*
 * Drives one clip from creation to close. create checks the output directory's name, reads the two
 * descriptions, derives the MXF metadata shared by every track, makes the directory and refuses
 * the clip when any final track path is taken. Tracks are added with createTrack until the first
 * sample sets writing_. Video samples go through the encoder into their writer, and each audio
 * chunk goes straight into a PCM packet for its own writer. close flushes the encoder, finishes
 * every writer and only then commits each; failures that reach discardAfter remove the clip's
 * files, set failed_ and make later calls refuse.
 */
#include "amt-toolkit/ToolkitFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "amt-entry-points/AmtMediaIdentity.h"
#include "amt-toolkit/VideoEncoder.h"
#include "video-packing/VideoPacking.h"

namespace amt {

namespace {

// Added by discardAfter only when discardFiles really removed a file.
constexpr const char* kFilesRemoved = "; files removed";

// Frees its AVCodecParameters on every return path of a track's setup; value is null when
// allocation failed, which each user checks first.
struct CodecParameters {
    CodecParameters() : value(avcodec_parameters_alloc()) {}
    ~CodecParameters() { avcodec_parameters_free(&value); }
    AVCodecParameters* value;
};

}  // namespace

ToolkitStatus ToolkitFile::create(const char* directory, const char* compressed,
                                  const char* uncompressed, std::unique_ptr<ToolkitFile>& file) {
    // Reset first, so a failure never leaves an earlier clip in the caller's pointer.
    file.reset();
    if (directory == nullptr || *directory == '\0') {
        return ToolkitStatus::failure(kBadArgument, "no output directory");
    }
    // On any early return the destructor of created runs discardFiles, so a directory made below
    // is removed again.
    std::unique_ptr<ToolkitFile> created(new ToolkitFile());
    created->directory_ = directory;
    // Trailing slashes go but "/" itself stays: "/out/Clip01//" gives base "Clip01", while "/"
    // gives an empty base and is refused below.
    while (created->directory_.size() > 1 && created->directory_.back() == '/') {
        created->directory_.pop_back();
    }
    const size_t slash = created->directory_.rfind('/');
    created->baseName_ =
        slash == std::string::npos ? created->directory_ : created->directory_.substr(slash + 1);
    if (created->baseName_.empty() || created->baseName_ == "." || created->baseName_ == "..") {
        return ToolkitStatus::failure(kBadArgument, "the output directory has no name");
    }
    // The codec is chosen only from descriptions that parsed.
    ToolkitStatus status = parseMediaDescriptions(compressed, uncompressed, created->description_);
    if (status.ok()) {
        status = chooseVideoCodec(created->description_, created->settings_);
    }
    if (!status.ok()) {
        return status;
    }
    const MediaDescription& description = created->description_;
    // Built once here and handed to every track writer; the clip name is the directory's base
    // name.
    created->metadata_.timecode = description.timecode;
    created->metadata_.reelName = amt_latin1_to_utf8(description.tapeName);
    created->metadata_.clipName = created->baseName_;
    created->metadata_.editRate = {description.frameRate.numerator,
                                   description.frameRate.denominator};
    // A directory made here is marked so discardFiles may remove it. An existing one is accepted
    // only when errno was EEXIST and stat shows a directory. errno is saved before stat can
    // overwrite it.
    if (mkdir(created->directory_.c_str(), 0777) == 0) {
        created->directoryCreated_ = true;
    } else {
        const int error = errno;
        struct stat existing {};
        if (error != EEXIST || stat(created->directory_.c_str(), &existing) != 0 ||
            !S_ISDIR(existing.st_mode)) {
            return ToolkitStatus::failure(kFileError, "cannot make the output directory: %s",
                                          strerror(error));
        }
    }
    // The host decides about replacing a clip; the toolkit never does.
    for (int32_t track = 0; track <= description.audioTracks; ++track) {
        // Runs from track 0 (video) through the last audio track; lstat also counts a dangling
        // link at the name as taken. No writers exist yet, so discardFiles only removes a
        // directory made above, and the text names just the file part.
        struct stat existing {};
        const std::string path = created->trackPath(track);
        if (lstat(path.c_str(), &existing) == 0) {
            created->discardFiles();
            return ToolkitStatus::fileFailure(kFileError, "", path.substr(path.rfind('/') + 1),
                                              " exists already");
        }
    }
    file = std::move(created);
    return ToolkitStatus();
}

// A clip that was never closed counts as abandoned.
ToolkitFile::~ToolkitFile() {
    if (!closed_) {
        discardFiles();
    }
}

// For directory "/out/Clip01", track 0 gives "/out/Clip01/Clip01V01.mxf" and track 2 gives
// "/out/Clip01/Clip01A02.mxf".
std::string ToolkitFile::trackPath(int32_t track) const {
    char suffix[16];
    if (track == 0) {
        snprintf(suffix, sizeof(suffix), "V01.mxf");
    } else {
        snprintf(suffix, sizeof(suffix), "A%02d.mxf", int(track));
    }
    return directory_ + "/" + baseName_ + suffix;
}

ToolkitStatus ToolkitFile::createTrack(int32_t kind, int32_t index) {
    if (failed_ || closed_) {
        return ToolkitStatus::failure(kBadArgument, "file is %s", failed_ ? "failed" : "closed");
    }
    // Once the first sample is in, tracks already hold data and no track can join.
    if (writing_) {
        return ToolkitStatus::failure(kBadArgument, "tracks come before the first sample");
    }
    ToolkitStatus status;
    if (kind == kVideoKind && index == 0) {
        status = createVideoTrack();
    } else if (kind == kAudioKind && index >= 1 && index <= description_.audioTracks) {
        status = createAudioTrack(index);
    } else {
        return ToolkitStatus::failure(kBadArgument, "no track of kind %d and index %d (%d audio)",
                                      int(kind), int(index), description_.audioTracks);
    }
    // A kBadArgument failure, such as a duplicate track, leaves the clip usable; any other failure
    // removes the whole clip.
    return status.ok() || status.code() == kBadArgument ? status : discardAfter(status);
}

ToolkitStatus ToolkitFile::createVideoTrack() {
    if (video_) {
        return ToolkitStatus::failure(kBadArgument, "video track exists");
    }
    auto encoder = std::make_unique<VideoEncoder>();
    ToolkitStatus status = encoder->open(description_, settings_);
    CodecParameters parameters;
    if (status.ok() && parameters.value == nullptr) {
        status = ToolkitStatus::failure(kOutOfMemory, "no memory for the video track");
    }
    if (status.ok()) {
        status = encoder->parameters(*parameters.value);
    }
    if (!status.ok()) {
        return status;
    }
    // Stored before open, so a temporary file made by a failing open is still reached by
    // discardFiles; the writer gets the encoder's time base for its packets.
    video_ = std::make_unique<MxfTrackWriter>();
    videoEncoder_ = std::move(encoder);
    return video_->open(trackPath(0), *parameters.value, videoEncoder_->timeBase(), metadata_);
}

ToolkitStatus ToolkitFile::createAudioTrack(int32_t index) {
    // The size depends only on audioTracks, so repeated calls keep earlier writers; createTrack
    // has already checked the index, so index - 1 is in range.
    audio_.resize(size_t(description_.audioTracks));
    audioSamples_.resize(audio_.size());
    auto& track = audio_[size_t(index - 1)];
    if (track) {
        return ToolkitStatus::failure(kBadArgument, "audio track %d exists", int(index));
    }
    CodecParameters parameters;
    if (parameters.value == nullptr) {
        return ToolkitStatus::failure(kOutOfMemory, "no memory for audio track %d", int(index));
    }
    AVCodecParameters& audio = *parameters.value;
    audio.codec_type = AVMEDIA_TYPE_AUDIO;
    // 24-bit audio is stored as S24LE, every other depth as S16LE.
    audio.codec_id = description_.audioBits == 24 ? AV_CODEC_ID_PCM_S24LE : AV_CODEC_ID_PCM_S16LE;
    audio.sample_rate = description_.audioRate;
    audio.bits_per_coded_sample = description_.audioBits;
    audio.block_align = description_.audioBytesPerSample();
    // Mono: one channel, so block_align is one sample's bytes.
    av_channel_layout_default(&audio.ch_layout, 1);
    track = std::make_unique<MxfTrackWriter>();
    // A time base of 1/audioRate lets a packet's pts and duration count samples.
    return track->open(trackPath(index), audio, AVRational{1, description_.audioRate}, metadata_);
}

ToolkitStatus ToolkitFile::writeSample(int32_t track, const void* data, int64_t bytes) {
    if (failed_ || closed_) {
        return ToolkitStatus::failure(kBadArgument, "file is %s; nothing written",
                                      failed_ ? "failed" : "closed");
    }
    if (data == nullptr || bytes < 0) {
        return ToolkitStatus::failure(kBadArgument, "no sample data for track %d", int(track));
    }
    const auto* bytesIn = static_cast<const uint8_t*>(data);
    ToolkitStatus status =
        track == 0 ? writeVideo(bytesIn, bytes) : writeAudio(track, bytesIn, bytes);
    // Argument and sample-size errors leave the clip as it was; encoder, file and memory failures
    // remove it.
    if (status.ok() || status.code() == kBadArgument || status.code() == kBadSample) {
        return status;
    }
    return discardAfter(status);
}

ToolkitStatus ToolkitFile::writeVideo(const uint8_t* data, int64_t bytes) {
    if (!video_) {
        return ToolkitStatus::failure(kBadArgument, "no video track");
    }
    const size_t expected = description_.videoSampleBytes();
    if (uint64_t(bytes) != expected) {
        return ToolkitStatus::failure(kBadSample, "video sample of %lld bytes, expected %zu",
                                      static_cast<long long>(bytes), expected);
    }
    // Set only for a sample of the right size, so a refused sample still allows tracks to be
    // added.
    writing_ = true;
    // The sample is larger than the picture by pad bytes, which are skipped from its front before
    // encoding.
    const size_t pad =
        expected - video_packing::pictureBytes(description_.width, description_.height,
                                               description_.componentBits);
    return videoEncoder_->encode(data + pad, *video_);
}

ToolkitStatus ToolkitFile::writeAudio(int32_t track, const uint8_t* data, int64_t bytes) {
    if (track < 1 || size_t(track) > audio_.size() || !audio_[size_t(track - 1)]) {
        return ToolkitStatus::failure(kBadArgument, "no audio track %d", int(track));
    }
    const int sampleBytes = description_.audioBytesPerSample();
    // Only whole samples are accepted: with 3-byte samples, 9 bytes are 3 samples and 10 bytes are
    // refused.
    if (bytes % sampleBytes != 0) {
        return ToolkitStatus::failure(kBadSample, "audio chunk of %lld bytes, not %d-bit samples",
                                      static_cast<long long>(bytes), description_.audioBits);
    }
    // av_new_packet takes an int size.
    if (bytes > INT32_MAX) {
        return ToolkitStatus::failure(kBadSample, "audio chunk of %lld bytes is too large",
                                      static_cast<long long>(bytes));
    }
    writing_ = true;
    // An empty chunk counts as writing but adds no packet.
    if (bytes == 0) {
        return ToolkitStatus();
    }
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr || av_new_packet(packet, int(bytes)) < 0) {
        av_packet_free(&packet);
        return ToolkitStatus::failure(kOutOfMemory, "no memory for %lld audio bytes",
                                      static_cast<long long>(bytes));
    }
    memcpy(packet->data, data, size_t(bytes));
    int64_t& samples = audioSamples_[size_t(track - 1)];
    // Timestamps run per track in samples: two chunks of 1920 samples get pts 0 and 1920.
    packet->pts = packet->dts = samples;
    packet->duration = bytes / sampleBytes;
    samples += packet->duration;
    ToolkitStatus status = audio_[size_t(track - 1)]->write(*packet);
    // Freed whether or not the write succeeded.
    av_packet_free(&packet);
    return status;
}

ToolkitStatus ToolkitFile::close() {
    if (closed_) {
        return ToolkitStatus();
    }
    // Set first, so a later call returns at once and the destructor never discards committed
    // files.
    closed_ = true;
    // The files went at the earlier failure; only the report is left.
    if (failed_) {
        return ToolkitStatus::fileFailure(kFileError, "", baseName_,
                                          " was removed after a failure");
    }
    std::vector<MxfTrackWriter*> tracks;
    if (video_) {
        tracks.push_back(video_.get());
    }
    for (auto& track : audio_) {
        if (track) {
            tracks.push_back(track.get());
        }
    }
    // A clip without tracks is still discarded, which removes a directory made for it.
    if (tracks.empty()) {
        return discardAfter(ToolkitStatus::failure(kBadArgument, "no tracks; nothing written"));
    }
    ToolkitStatus status;
    if (video_) {
        // The encoder is flushed before the video file is finished, so its remaining packets reach
        // the file.
        status = videoEncoder_->flush(*video_);
    }
    // Stops at the first failure; discardAfter below removes the finished and unfinished files
    // alike.
    for (MxfTrackWriter* track : tracks) {
        if (status.ok()) {
            status = track->finish();
        }
    }
    // Every file is finished before the first takes its final name, so a
    // clip shows under its names whole or not at all.
    for (MxfTrackWriter* track : tracks) {
        if (status.ok()) {
            status = track->commit();
        }
    }
    return status.ok() ? status : discardAfter(status);
}

// Sets failed_, so every later call on the clip refuses.
ToolkitStatus ToolkitFile::discardAfter(const ToolkitStatus& failure) {
    const bool removed = discardFiles();
    failed_ = true;
    return removed ? failure.withSuffix(kFilesRemoved) : failure;
}

bool ToolkitFile::discardFiles() {
    videoEncoder_.reset();
    bool removed = video_ && video_->discard();
    for (auto& track : audio_) {
        // The discard sits before ||, so each track's file is removed even after an earlier one
        // returned true.
        removed = (track && track->discard()) || removed;
    }
    if (directoryCreated_) {
        rmdir(directory_.c_str());  // only when empty: nothing else is touched
        // Cleared so a second discardFiles, as from the destructor, does not try again.
        directoryCreated_ = false;
    }
    return removed;
}

}  // namespace amt
