/*
 * Builds a render manager the way the decoder does, step by step, and returns null as soon as any
 * step fails, so a caller gets either a manager with its pool started or none.
 */
#include "api/tests/support/DecoderGraphSetUp.h"

#include <memory>

#include "api/ImageHandlerResources.h"
#include "core/BasicLogger.h"
#include "core/MemAllocator.h"

namespace kestrune_test {

std::unique_ptr<RenderManager> makeDecoderRenderManager() {
    // The decoder's handler runs with the logger off as well.
    BasicLogger::instance()->setAllLevels(false);
    auto manager = std::make_unique<RenderManager>();
    manager->setThumbnailSize(0);
    manager->setGpuEnabled(false);
    manager->getNodeFactory().setGpuEnabled(false);
    if (manager->initialize(1, Oxel::Memory::StandardMemAllocator()).isError()) {
        return nullptr;
    }
    manager->useDataAccessPolicies();
    PluginManager& plugins = manager->getPluginManager();
    for (const ZariRarPrivate::PluginRow& row : ZariRarPrivate::productionPluginRows()) {
        // A row without a create function fails the whole set-up just as a failed load does; the
        // thread pool starts only after every row's plug-ins are loaded.
        if (row.create == nullptr || plugins.loadPlugins(row.create()).isError()) {
            return nullptr;
        }
    }
    if (manager->startThreadPool().isError()) {
        return nullptr;
    }
    manager->enableEarlyOutputRelease();
    return manager;
}

}  // namespace kestrune_test
