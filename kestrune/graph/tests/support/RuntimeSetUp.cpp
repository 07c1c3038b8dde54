/*
 * Builds the render manager and the graph text shared by the runtime tests. makeCpuRenderManager
 * switches off stop-on-error, thumbnails and the GPU before initialize. After initialize it
 * enables access policies, loads the fixture and viewer plug-ins and starts the pool, then turns
 * on early output release. Any failing step yields nullptr with no detail of which step failed.
 * rootGainViewGraph only pastes its values into fixed XML text.
 */
#include "graph/tests/support/RuntimeSetUp.h"

#include "framework/tests/support/FixturePlugin.h"
#include "nodes/viewer/ViewerPlugin.h"

namespace kestrune_test {

std::unique_ptr<RenderManager> makeCpuRenderManager(const Oxel::Memory::MemAllocator& allocator) {
    auto manager = std::make_unique<RenderManager>();
    // With stopOnError off, one failing frame does not stop the pool for the remaining frames.
    manager->getThreadPool().stopOnError = false;
    manager->setThumbnailSize(0);
    manager->setGpuEnabled(false);
    manager->getNodeFactory().setGpuEnabled(false);
    // Initialized with one processor; the later steps need the initialized manager.
    if (manager->initialize(1, allocator).isError()) {
        return nullptr;
    }
    manager->useDataAccessPolicies();
    if (manager->getPluginManager().loadPlugins(new FixturePlugin()).isError() ||
        manager->getPluginManager().loadPlugins(new ViewerPlugin()).isError() ||
        manager->startThreadPool().isError()) {
        return nullptr;
    }
    manager->enableEarlyOutputRelease();
    return manager;
}

std::string rootGainViewGraph(int rows, int columns, int value, const std::string& gain) {
    // The numbers go through to_string and gain is inserted verbatim, with no XML escaping, so
    // gain must not hold quotes or markup.
    return "<ipgraph>\n"
           "  <node id=\"root\" type=\"Source\">\n"
           "    <param name=\"rows\" value=\"" +
           std::to_string(rows) +
           "\"/>\n"
           "    <param name=\"columns\" value=\"" +
           std::to_string(columns) +
           "\"/>\n"
           "    <param name=\"value\" value=\"" +
           std::to_string(value) +
           "\"/>\n"
           "  </node>\n"
           "  <node id=\"gain\" type=\"Gain\">\n"
           "    <param name=\"gain\" value=\"" +
           gain +
           "\"/>\n"
           "    <connection parent=\"root\"/>\n"
           "  </node>\n"
           "  <node id=\"view\" type=\"Viewer\">\n"
           "    <connection parent=\"gain\"/>\n"
           "  </node>\n"
           "</ipgraph>\n";
}

}  // namespace kestrune_test
