#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/ErrorObject.h"
#include "core/ErrorValue.h"
#include "graph/DataSource.h"

// One registered data-source plug-in.
struct DataSourcePluginEntry {
    // Handle of a loaded plug-in library; null for a plug-in linked in.
    void* module = nullptr;
    DataSourcePluginInterface* plugin = nullptr;
    // Releases the plug-in interface.
    void (*release)(DataSourcePluginInterface*) = nullptr;
    int32_t useCount = 0;
};

// The registry of data-source plug-ins, by plug-in name. Nothing in the
// library registers one; a host that feeds the runtime from outside does.
class DataSourcePluginManager : public ErrorObject {
public:
    DataSourcePluginManager();
    // Counts every entry down once, releasing and unloading those that reach 0.
    ~DataSourcePluginManager() override;

    DataSourcePluginManager(const DataSourcePluginManager&) = delete;
    DataSourcePluginManager& operator=(const DataSourcePluginManager&) = delete;

    void addPlugin(const std::string& name, const DataSourcePluginEntry& entry);
    // Null for a name not registered.
    DataSourcePluginInterface* getPlugin(const std::string& name) const;

private:
    std::map<std::string, DataSourcePluginEntry> registry_;
};

// Gives data sources back to the plug-ins that made them.
class DataSourceFactory : public ErrorObject {
public:
    explicit DataSourceFactory(DataSourcePluginManager* plugins);

    // Success, without a word, when the source's plug-in is not registered.
    ErrorValue releaseDataSource(DataSource* source);
    DataSourcePluginManager* plugins() const { return plugins_; }

private:
    DataSourcePluginManager* plugins_;
};
