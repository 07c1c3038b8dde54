#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/ErrorObject.h"
#include "core/ErrorValue.h"
#include "framework/NodePluginInterface.h"

// One registered node type.
struct PluginEntry {
    std::string moduleName;
    // Handle of a loaded module; null for linked-in plug-ins.
    void* module = nullptr;
    // 1 while the entry may be handed out.
    uint32_t valid = 0;
    // Release counter: the n-th type of a plug-in starts at n.
    int32_t count = 0;
    NodePluginInterface* plugin = nullptr;
    // Releases the plug-in instead of deleting it, when set.
    void (*destroy)(NodePluginInterface*) = nullptr;
};

// Node type name -> the plug-in that offers it. Owns the plug-ins it is given.
class PluginManager : public ErrorObject {
public:
    static constexpr int kRequiredFeatureLevel = 3;

    PluginManager();
    ~PluginManager() override;

    PluginManager(const PluginManager&) = delete;
    PluginManager& operator=(const PluginManager&) = delete;

    // Registers every node type of a linked-in plug-in and takes it over; a
    // plug-in below the required feature level is refused and deleted. A type
    // that is registered already keeps its first plug-in.
    ErrorValue loadPlugins(NodePluginInterface* plugin);
    // Null when the type is unknown or its plug-in was released.
    NodePluginInterface* getPlugin(const std::string& type) const;
    // Releases every plug-in and empties the registry; always success.
    ErrorValue unloadPlugins();
    void freePlugin(PluginEntry& entry);

private:
    // Deletes a plug-in, or hands it to the release function of its entry.
    struct PluginDeleter {
        void (*destroy)(NodePluginInterface*) = nullptr;
        void operator()(NodePluginInterface* plugin) const;
    };
    using OwnedPlugin = std::unique_ptr<NodePluginInterface, PluginDeleter>;

    void releaseAll();

    std::map<std::string, PluginEntry> registry_;
    // The one owner of each plug-in handed over and not yet released; whatever
    // the counters leave behind goes with unloadPlugins.
    std::map<NodePluginInterface*, OwnedPlugin> owned_;
};
