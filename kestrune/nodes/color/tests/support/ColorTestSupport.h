#pragma once

#include <boost/any.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "framework/NodeImgProcMonadic.h"
#include "framework/NodeImgProcRoot.h"
#include "framework/tests/support/SourceNodes.h"

namespace kestrune_test {

using Image = NodePortOutImg::Image;

// colours x rows x cols, samples spread over the whole 16-bit range by `seed`.
Image patternImage(int32_t colors, int32_t rows, int32_t cols, uint32_t seed = 1);
// Every sample of plane c is values[c] (planes beyond the list take the last value).
Image flatImage(int32_t rows, int32_t cols, std::initializer_list<unsigned short> values);
// A copy with memory of its own.
Image cloneImage(const Image& image);
bool sameSamples(const Image& a, const Image& b);

// Runs the node once on a copy of `input`, in place or (copyMode) with the
// input marked as read by another consumer too; returns a copy of the output.
// In copy mode `inputKept` tells whether the input stayed as it was.
struct RunResult {
    Image output;
    bool inputKept = true;
    bool wroteInPlace = false;
};
RunResult runNode(NodeImgProcMonadic& node, const Image& input, bool copyMode = false);

// A CPU node of a type of the colour plug-in, named "n".
std::unique_ptr<NodeImgProcMonadic> makeColorNode(const std::string& type);

// Sends one message; the value keeps its C++ type.
Node::MsgResult send(Node& node, const std::string& name, boost::any value);
// Threading settings for the threaded nodes.
void useThreads(Node& node, const std::string& model, int threads);

}  // namespace kestrune_test
