/*
 * Keeps data-source plug-ins by name and sends a released source back to the plug-in whose name it
 * carries. On destruction, the manager releases each entry's interface and unloads its library.
 */
#include "graph/DataSourceFactory.h"

#include <dlfcn.h>

DataSourcePluginManager::DataSourcePluginManager()
    : ErrorObject(PLAIN, "DataSourcePluginManager") {}

// Each count drops by one, so an entry that starts at 1 or below is released and closed. A failing
// dlclose only warns. The registry is emptied either way.
DataSourcePluginManager::~DataSourcePluginManager() {
    for (auto& named : registry_) {
        DataSourcePluginEntry& entry = named.second;
        --entry.useCount;
        if (entry.useCount >= 1) {
            continue;
        }
        if (entry.plugin != nullptr && entry.release != nullptr) {
            entry.release(entry.plugin);
        }
        if (entry.module != nullptr && dlclose(entry.module) != 0) {
            const char* reason = dlerror();
            warning("could not unload data-source plug-in %s: %s", named.first.c_str(),
                    reason != nullptr ? reason : "unknown reason");
        }
        entry.module = nullptr;
        entry.plugin = nullptr;
        entry.release = nullptr;
    }
    registry_.clear();
}

void DataSourcePluginManager::addPlugin(const std::string& name,
                                        const DataSourcePluginEntry& entry) {
    // A second entry under the same name replaces the first without releasing it.
    registry_[name] = entry;
}

DataSourcePluginInterface* DataSourcePluginManager::getPlugin(const std::string& name) const {
    const auto found = registry_.find(name);
    return found == registry_.end() ? nullptr : found->second.plugin;
}

DataSourceFactory::DataSourceFactory(DataSourcePluginManager* plugins)
    : ErrorObject(PLAIN, "DataSourceFactory"), plugins_(plugins) {}

// A null source, a missing manager or an unregistered plug-in name all return success.
ErrorValue DataSourceFactory::releaseDataSource(DataSource* source) {
    if (source == nullptr || plugins_ == nullptr) {
        return ErrorValue();
    }
    DataSourcePluginInterface* plugin = plugins_->getPlugin(source->getPluginName());
    if (plugin == nullptr) {
        return ErrorValue();
    }
    debug("releaseDataSource: releasing data source %s/%s", source->getPluginName().c_str(),
          source->getName().c_str());
    return plugin->releaseDataSource(source);
}
