/*
 * Wraps one libavcodec encoder for a description's video. open builds the codec context, one
 * reusable frame and one reusable packet, then configures the frame unpacker for the same layout.
 * encode unpacks each packed picture into the frame's planes and stamps it with a running frame
 * count. It then calls send, which feeds the encoder and drains every ready packet into the sink.
 * flush pushes the end-of-stream marker through the same loop. open must succeed before any other
 * call, because the others use the context without checking it.
 */
#include "amt-toolkit/VideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include "amt-toolkit/MxfTrackWriter.h"

namespace amt {

// Safe after a partial or failed open: each of these libavcodec frees accepts a pointer to null
// and leaves the member null.
VideoEncoder::~VideoEncoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
}

// Names the codec once a context with a codec exists, otherwise just 'video', and appends the
// reason text for the libavcodec error code, giving for example 'cannot open the <codec> encoder:
// <reason>'.
ToolkitStatus VideoEncoder::failure(const char* what, int error) const {
    const char* codec =
        context_ != nullptr && context_->codec != nullptr ? context_->codec->name : "video";
    return ToolkitStatus::failure(kEncoderError, "%s %s encoder: %s", what, codec,
                                  errorReason(error).c_str());
}

ToolkitStatus VideoEncoder::open(const MediaDescription& description,
                                 const VideoCodecSettings& settings) {
    const AVCodec* codec = avcodec_find_encoder(settings.codec);
    if (codec == nullptr) {
        return ToolkitStatus::failure(kEncoderError, "no %s encoder",
                                      avcodec_get_name(settings.codec));
    }
    // If any of the three allocations fails, the ones that succeeded stay in the members and the
    // destructor frees them.
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (context_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
        return ToolkitStatus::failure(kOutOfMemory, "no memory for the video encoder");
    }
    interlaced_ = description.interlaced;
    topFieldFirst_ = description.fieldOrder == FieldOrder::TopFirst;
    context_->width = description.width;
    context_->height = description.height;
    context_->pix_fmt = settings.pixelFormat;
    // The time base is the inverse of the frame rate, so one pts step is exactly one frame: a rate
    // of 30000/1001 gives a time base of 1001/30000.
    context_->time_base =
        AVRational{description.frameRate.denominator, description.frameRate.numerator};
    context_->framerate =
        AVRational{description.frameRate.numerator, description.frameRate.denominator};
    context_->bit_rate = settings.bitRate;
    context_->color_range = AVCOL_RANGE_MPEG;
    // Progressive media is coded as such. Interlaced media follows the description's field order,
    // and the flag set below switches on interlaced DCT.
    context_->field_order =
        !interlaced_ ? AV_FIELD_PROGRESSIVE : (topFieldFirst_ ? AV_FIELD_TT : AV_FIELD_BB);
    if (interlaced_) {
        context_->flags |= AV_CODEC_FLAG_INTERLACED_DCT;
    }
    // Slice threads, one per core: frame threads would set up a whole
    // encoder per thread, which takes seconds for DNxHD and encodes no faster.
    context_->thread_count = 0;
    context_->thread_type = FF_THREAD_SLICE;
    int result = avcodec_open2(context_, codec, nullptr);
    if (result < 0) {
        return failure("cannot open the", result);
    }
    // The frame is allocated once, with the encoder's pixel format and size, and reused for every
    // picture.
    frame_->format = settings.pixelFormat;
    frame_->width = description.width;
    frame_->height = description.height;
    result = av_frame_get_buffer(frame_, 0);
    if (result < 0) {
        return failure("no frame for the", result);
    }
    // The unpacker is given the same pixel format, so it writes the plane layout the frame was
    // allocated with; its status becomes open's result.
    return unpacker_.configure(description.width, description.height, description.componentBits,
                               description.interlaced, settings.pixelFormat);
}

// Needs a successful open, since the context is read without a check.
ToolkitStatus VideoEncoder::parameters(AVCodecParameters& parameters) const {
    const int result = avcodec_parameters_from_context(&parameters, context_);
    return result < 0 ? failure("no parameters of the", result) : ToolkitStatus();
}

AVRational VideoEncoder::timeBase() const {
    return context_->time_base;
}

ToolkitStatus VideoEncoder::encode(const uint8_t* picture, PacketSink& sink) {
    // The encoder may still hold the previous picture.
    int result = av_frame_make_writable(frame_);
    if (result < 0) {
        return failure("no frame for the", result);
    }
    // Three planes cover every planar YUV format the settings can choose.
    PlanarPicture planes;
    for (int plane = 0; plane < 3; ++plane) {
        planes.planes[plane] = frame_->data[plane];
        planes.lineBytes[plane] = frame_->linesize[plane];
    }
    unpacker_.unpack(picture, planes);
    // Pictures are numbered 0, 1, 2 and so on, in the one-frame time base set in open.
    frame_->pts = framesSent_++;
    frame_->interlaced_frame = interlaced_ ? 1 : 0;
    frame_->top_field_first = topFieldFirst_ ? 1 : 0;
    return send(frame_, sink);
}

ToolkitStatus VideoEncoder::flush(PacketSink& sink) {
    return send(nullptr, sink);
}

// A null frame starts draining, after which the encoder takes no more frames; the receive loop
// then runs until end of stream.
ToolkitStatus VideoEncoder::send(const AVFrame* frame, PacketSink& sink) {
    int result = avcodec_send_frame(context_, frame);
    if (result < 0) {
        return failure("failure in the", result);
    }
    for (;;) {
        result = avcodec_receive_packet(context_, packet_);
        // EAGAIN means the encoder needs more input and EOF means draining has finished; both end
        // the call with success.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return ToolkitStatus();
        }
        if (result < 0) {
            return failure("failure in the", result);
        }
        ToolkitStatus written = sink.write(*packet_);
        // The packet is unreferenced before the sink's result is checked, so the reused packet is
        // empty whichever way the loop exits.
        av_packet_unref(packet_);
        if (!written.ok()) {
            return written;
        }
    }
}

}  // namespace amt
