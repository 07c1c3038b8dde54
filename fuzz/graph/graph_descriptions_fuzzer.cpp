// Graph descriptions as a host hands them to the render manager: the bytes
// are the XML text. The manager knows the fixture and viewer node types and
// reads LUT data files from a folder of its own holding "pre.txt" and
// "post.txt". Each input loads the description and sets a render target; a
// fresh manager takes over every few hundred inputs.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "core/BasicLogger.h"
#include "core/MemAllocator.h"
#include "framework/tests/support/FixturePlugin.h"
#include "graph/RenderManager.h"
#include "nodes/viewer/ViewerPlugin.h"

namespace {

constexpr size_t kLongestInput = 1 << 16;

std::string dataFolder;

void removeDataFolder() {
    for (const char* name : {"/pre.txt", "/post.txt"}) {
        static_cast<void>(unlink((dataFolder + name).c_str()));
    }
    static_cast<void>(rmdir(dataFolder.c_str()));
}

std::string makeDataFolder() {
    char pattern[] = "/tmp/kestrune-graph-fuzz-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (folder == nullptr) {
        std::abort();
    }
    std::ofstream(std::string(folder) + "/pre.txt") << "0 0.5 0.25 0.125\n65535 1 1 1\n";
    std::ofstream(std::string(folder) + "/post.txt") << "0 1 2 3\n1 4 5 6\n";
    dataFolder = folder;
    std::atexit(removeDataFolder);
    return dataFolder;
}

// A manager keeps every LUT set a description registers under a new name, so
// each one serves a bounded number of inputs and then makes way for a fresh one.
constexpr int kInputsPerManager = 256;

RenderManager* makeManager() {
    auto* m = new RenderManager();
    m->setGpuEnabled(false);
    m->getNodeFactory().setGpuEnabled(false);
    if (m->initialize(1, Oxel::Memory::StandardMemAllocator()).isError() ||
        m->getPluginManager().loadPlugins(new kestrune_test::FixturePlugin()).isError() ||
        m->getPluginManager().loadPlugins(new ViewerPlugin()).isError()) {
        std::abort();
    }
    m->useDataAccessPolicies();
    m->enableEarlyOutputRelease();
    static const std::string folder = makeDataFolder();
    m->setDataFolder(folder);
    return m;
}

// The manager of this input. The last one is left to the end of the process.
RenderManager& manager() {
    static RenderManager* current = nullptr;
    static int served = 0;
    if (current == nullptr || served == kInputsPerManager) {
        if (current == nullptr) {
            BasicLogger::instance()->setAllLevels(false);
        }
        delete current;
        current = makeManager();
        served = 0;
    }
    ++served;
    return *current;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kLongestInput) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    RenderManager& runtime = manager();
    try {
        static_cast<void>(runtime.setXmlData(text.c_str()));
        static_cast<void>(runtime.setRenderTargets({"view.out"}));
    } catch (const ErrorValue&) {
        // A lumalu default the factory cannot fill leaves the reader this way.
    }
    return 0;
}
