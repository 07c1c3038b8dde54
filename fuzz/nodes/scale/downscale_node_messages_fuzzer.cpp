// Messages and images for the downscaling nodes ("DownScale", "DownScale32",
// "DownScale32Preset", "DownScaleFilterFile") made from bytes, then two
// frames: every run ends in an image or an error.
//
//   byte 0        node type (the plug-in's list, modulo its length)
//   byte 1        message count (modulo 24), then per message:
//                   one byte: the message (the type's declared messages,
//                   "disable" and an unknown one, modulo their count)
//                   one byte: the value's kind, then its bytes: one of the
//                   parameter's allowed texts (or a filter file), an int of
//                   one byte, an int of four, a bool, a text of 0-8 bytes, a
//                   double of one signed byte
//   next byte     bit 0: the node shares its input
//   then          the image: colours (0-5), rows (0-64), columns (0-64),
//                 the samples, two bytes each, repeated when short
//
// Filter files are a valid 3:2 set written when the target starts, a file
// that does not exist or the empty name; a text of the bytes names a file in
// a folder that does not exist. Thread counts are kept to 0-3 and the kernel
// design's iteration limit to 0-255, and plane memory to 1 MiB a block (the
// "2K" and "HD" workflow windows end in an allocation failure), so a run
// stays short.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/BasicLogger.h"
#include "nodes/scale/DownScaleNodesPlugin.h"
#include "support/NodeInputFuzzing.h"

namespace {

using kestrune_fuzz::FuzzedBytes;

std::string filterFolder;

void removeFilterFolder() {
    static_cast<void>(unlink((filterFolder + "/q51.xml").c_str()));
    static_cast<void>(rmdir(filterFolder.c_str()));
}

std::string writeFilterFile() {
    char pattern[] = "/tmp/kestrune-downscale-fuzz-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (folder == nullptr) {
        std::abort();
    }
    filterFolder = folder;
    std::atexit(removeFilterFolder);
    const std::string path = filterFolder + "/q51.xml";
    std::ofstream(path) << "<filters><multiphasefilterset name=\"Q51\">"
                           "<scalefactor>512</scalefactor><numphases>2</numphases>"
                           "<numtabs>9</numtabs><pivot>4</pivot><instep>3</instep>"
                           "<outstep>2</outstep><coordoffs>1</coordoffs><offset>0</offset>"
                           "<steps>2,1</steps><filters>-10,21,-23,-10,401,187,-77,30,-7,"
                           "-7,30,-77,187,401,-10,-23,21,-10</filters>"
                           "</multiphasefilterset></filters>";
    return path;
}

struct TypeMessages {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> allowed;  // per name
};

TypeMessages messagesOf(const DownScaleNodesPlugin& plugin, const std::string& type) {
    TypeMessages messages;
    MessageDeclarationMap declared;
    plugin.getParameters(type, declared);
    for (const auto& entry : declared) {
        messages.names.push_back(entry.second.name);
        messages.allowed.push_back(plugin.getAllowedValues(type, entry.first));
    }
    messages.names.push_back("disable");
    messages.allowed.emplace_back();
    messages.names.push_back("unknown");
    messages.allowed.emplace_back();
    return messages;
}

boost::any valueFromBytes(FuzzedBytes& bytes, const std::string& name,
                          const std::vector<std::string>& allowed) {
    static const std::string validFile = writeFilterFile();
    const bool filterFile = name == "setFilterFile";
    switch (bytes.next() % 6) {
        case 0: {
            const uint8_t pick = bytes.next();
            if (filterFile) {
                const std::string files[] = {validFile, filterFolder + "/missing.xml", ""};
                return files[pick % 3];
            }
            return allowed.empty() ? std::string("Q51Sharp1") : allowed[pick % allowed.size()];
        }
        case 1:
            return static_cast<int>(static_cast<int8_t>(bytes.next()));
        case 2: {
            uint32_t value = 0;
            bytes.read(&value, sizeof value);
            return static_cast<int>(value);
        }
        case 3:
            return (bytes.next() & 1) != 0;
        case 4: {
            const std::string text = bytes.text(bytes.next() % 9);
            return filterFile ? "/no-such-filter-folder/" + text : text;
        }
        default:
            return static_cast<double>(static_cast<int8_t>(bytes.next()));
    }
}

// What keeps a run short: few threads, few iterations of the kernel design.
boost::any bounded(const std::string& name, boost::any value) {
    if (const int* number = boost::any_cast<int>(&value)) {
        if (name == "setNumCpuThreads") {
            return *number % 4;
        }
        if (name == "setFilterOptMaxIterations") {
            return *number % 256;
        }
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    BasicLogger::instance()->setAllLevels(false);
    kestrune_fuzz::capPlaneMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const DownScaleNodesPlugin plugin;
    static const std::vector<const char*> types = plugin.getNodeTypes();
    static const std::vector<TypeMessages> messages = [] {
        std::vector<TypeMessages> all;
        for (const char* type : types) {
            all.push_back(messagesOf(plugin, type));
        }
        return all;
    }();

    FuzzedBytes bytes(data, size);
    const size_t kind = bytes.next() % types.size();
    const char* type = types[kind];
    std::unique_ptr<Node> node(plugin.createCpuNode(type, ElementIdHashedString(type, "f"),
                                                    Brovik::ImgAlignment(), nullptr));
    auto& monadic = dynamic_cast<NodeImgProcMonadic&>(*node);
    const TypeMessages& known = messages[kind];
    const int count = bytes.next() % 24;
    for (int i = 0; i < count; ++i) {
        const size_t pick = bytes.next() % known.names.size();
        const std::string& name = known.names[pick];
        boost::any value = bounded(name, valueFromBytes(bytes, name, known.allowed[pick]));
        static_cast<void>(node->receiveMsg(NamedValue(name, value)));
    }
    const uint8_t flags = bytes.next();

    kestrune_fuzz::ImageSource source;
    source.outPort.setImage(kestrune_fuzz::imageUpTo64FromBytes(bytes));
    kestrune_fuzz::processTwoFrames(monadic, source, (flags & 1) != 0);
    return 0;
}
