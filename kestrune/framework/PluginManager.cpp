/*
 * Keeps a map from node type names to plug-ins and a separate owner map that holds the single
 * owner of each plug-in it has taken. Loading registers each type a plug-in lists, with a release
 * counter. Releasing walks the registry and decrements each entry's counter. When a counter falls
 * below 1, the entry erases the plug-in's owner if one remains, so the plug-in is deleted or
 * passed to the entry's release function, and the entry's module is closed.
 */
#include "framework/PluginManager.h"

#include <dlfcn.h>

#include "core/BasicLogger.h"

void PluginManager::PluginDeleter::operator()(NodePluginInterface* plugin) const {
    if (destroy != nullptr) {
        destroy(plugin);
    } else {
        delete plugin;
    }
}

PluginManager::PluginManager() : ErrorObject(PLAIN, "PluginManager") {}

PluginManager::~PluginManager() {
    releaseAll();
}

ErrorValue PluginManager::loadPlugins(NodePluginInterface* plugin) {
    if (plugin == nullptr) {
        return ErrorValue("No plugin given").addMessage("Error loading static linked plugin.");
    }
    // A plug-in handed over twice keeps its first owner.
    OwnedPlugin taken(owned_.count(plugin) == 0 ? plugin : nullptr);
    // The level is checked before ownership is recorded, so a refused plug-in that is not owned
    // yet is deleted when taken leaves scope, while one already owned stays in owned_.
    const int level = plugin->getFeatureLevel();
    if (level < kRequiredFeatureLevel) {
        return ErrorValue(
                   "Plugin has incompatible feature level %d. Required level is %d or higher",
                   level, kRequiredFeatureLevel)
            .addMessage("Error loading static linked plugin.");
    }
    if (taken) {
        owned_.emplace(plugin, std::move(taken));
    }
    int32_t counter = 0;
    for (const char* type : plugin->getNodeTypes()) {
        const std::string name = type != nullptr ? type : "";
        ++counter;
        PluginEntry entry;
        entry.valid = 1;
        // A duplicate type name is dropped by emplace but still advances the counter, so the third
        // listed type starts at 3 whatever became of the second.
        entry.count = counter;
        entry.plugin = plugin;
        registry_.emplace(name, entry);
        message("loadPlugins: %s", name.c_str());
    }
    return ErrorValue();
}

NodePluginInterface* PluginManager::getPlugin(const std::string& type) const {
    const auto found = registry_.find(type);
    if (found == registry_.end() || found->second.valid == 0) {
        return nullptr;
    }
    return found->second.plugin;
}

void PluginManager::freePlugin(PluginEntry& entry) {
    --entry.count;
    if (entry.count >= 1) {
        return;
    }
    if (entry.plugin != nullptr) {
        const auto owner = owned_.find(entry.plugin);
        if (owner != owned_.end()) {
            // The release function is copied into the deleter before the erase, because erasing
            // runs the deleter.
            owner->second.get_deleter().destroy = entry.destroy;
            owned_.erase(owner);
        }
    }
    if (entry.module != nullptr && dlclose(entry.module) != 0) {
        const char* reason = dlerror();
        if (BasicLogger* logger = BasicLogger::instance()) {
            logger->warning("freePlugin: FreeLibrary returned %d: %s", 0,
                            reason != nullptr ? reason : "");
        }
    }
    entry.module = nullptr;
    entry.valid = 0;
    entry.plugin = nullptr;
    entry.destroy = nullptr;
}

ErrorValue PluginManager::unloadPlugins() {
    releaseAll();
    return ErrorValue();
}

void PluginManager::releaseAll() {
    for (auto& entry : registry_) {
        freePlugin(entry.second);
    }
    // Counts are logged only after every entry was freed, so the log shows the counters left over.
    for (const auto& entry : registry_) {
        debug("unloadPlugins: %s => %d", entry.second.moduleName.c_str(), entry.second.count);
    }
    registry_.clear();
    owned_.clear();
}
