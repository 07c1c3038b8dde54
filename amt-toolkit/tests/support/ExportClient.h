#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ShMem;

namespace amt_test {

// The export node's side of the encoder channel, one request at a time.
class ExportClient {
public:
    struct Answer {
        bool answered = false;
        int32_t status = -1;
        std::string errorText;
        int32_t trackId = -1;  // of an answered ENCODE_OPEN_TRACK
    };

    explicit ExportClient(ShMem& channel) : channel_(channel) {}

    Answer init(const std::string& toolkitDirectory);
    Answer openTrack(const std::string& path, int32_t audioTracks,
                     const std::pair<std::string, std::string>& descriptions);
    Answer writeFrame(int32_t trackId, int32_t frameNumber, const std::vector<uint8_t>& frame);
    // One chunk per audio track, all of one size.
    Answer writeAudio(int32_t trackId, int64_t frameNumber,
                      const std::vector<std::vector<uint8_t>>& chunks);
    Answer closeTrack(int32_t trackId);
    Answer quit();

private:
    template <typename Fill>
    Answer send(int32_t command, Fill fill);

    ShMem& channel_;
};

}  // namespace amt_test
