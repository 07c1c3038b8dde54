#pragma once

#include <string>
#include <vector>

#include "host/Audio.h"
#include "host/FXNode.h"

class TimeCode;
struct track;

// A frame the host hands to an output node.
class NORVO_API IBuffer {
public:
    virtual ~IBuffer();
    virtual _image_str* get_image() = 0;
};

// An output node that the host drives through an export run frame by frame.
class NORVO_API SequentialOutputNode : public FXNode {
public:
    SequentialOutputNode();
    ~SequentialOutputNode() override;

    // The output slots, after those of FXNode, in table order.
    virtual bool DeleteOutputFiles();
    virtual track* GetInputTrack(const char* directory);
    virtual bool FreeInputTrack(track* input);
    virtual bool StartOutput();
    virtual void StopOutput();
    virtual bool OpenTrack(const char* path, int unused, TimeCode* start, const char* tape,
                           TimeCode* sound_start, const char* sound_roll);
    virtual void CloseTrack();
    virtual bool WriteFrame(int frame, IBuffer* buffer);
    virtual FXNode* CreateInputNode(const char* path);

    // Lets go of everything the last run left behind.
    void Close();
    void FreeFileTableTracks();
    bool media_generated() const { return media_generated_; }
    void set_media_generated(bool generated) { media_generated_ = generated; }

    // The output directories of the run.
    std::vector<std::string> file_table;
    // Where the audio that goes out with the frames comes from, or null.
    AudioSource* audio_source = nullptr;

private:
    bool media_generated_ = false;
};
