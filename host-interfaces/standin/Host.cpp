/*
 * Holds the process-wide host state and the calls that set or query it. globals() hands out one
 * lazily built HostGlobals, and its recursive mutex is taken around every access shown. reset
 * restores the defaults, clears most records and resets the krl state, but keeps the host and code
 * directories, the registered nodes, the live images and the open tracks. The memory calls and
 * qvrv_state read this state, so settings made here change how later allocations and state queries
 * answer.
 */
#include "standin/HostState.h"

#include <cstdlib>

#include "host/Config.h"
#include "host/Memory.h"

namespace standin {
namespace detail {

HostGlobals& globals() {
    // A function-local static, so it is built on first use whatever the order of static
    // initialisation.
    static HostGlobals host;
    return host;
}

// With root "/h", sub "a/b" gives "/h/a/b" and sub "" gives "/h"; with no root, the result is ""
// whatever sub is.
std::string host_path(const std::string& sub) {
    Lock lock(globals().mutex);
    const std::string& root = globals().host_directory;
    if (root.empty()) {
        return std::string();
    }
    return sub.empty() ? root : root + "/" + sub;
}

}  // namespace detail

void reset() {
    auto& host = detail::globals();
    detail::Lock lock(host.mutex);
    host.node_width = 1920;
    host.node_height = 1080;
    host.node_aspect = 1.0;
    host.messages.clear();
    host.debug_output = false;
    host.states.clear();
    host.browser_choice.clear();
    host.browser_calls.clear();
    host.aspect_syncs.clear();
    host.allocations.clear();
    host.refuse_images = nullptr;
    host.refuse_memory = nullptr;
    host.copy_image_calls.clear();
    host.copy_region_calls.clear();
    host.fail_copy_image = nullptr;
    host.default_context_available = true;
    host.render_calls.clear();
    host.fail_render = false;
    host.max_audio_channels = 16;
    host.track_manager_available = true;
    host.keys_loaded = false;
    host.keys.clear();
    // Called while the host mutex is held; the krl state is guarded by its own mutex.
    krl::reset();
}

// A new root drops the loaded keys, so they are read again from the new directory.
void set_host_directory(const std::string& root) {
    auto& host = detail::globals();
    detail::Lock lock(host.mutex);
    host.host_directory = root;
    host.keys_loaded = false;
    host.keys.clear();
}

// Empty when no host directory is set.
std::string host_directory() {
    return detail::host_path("");
}

void set_code_directory(const std::string& directory) {
    detail::Lock lock(detail::globals().mutex);
    detail::globals().code_directory = directory;
}

void set_default_node_format(int width, int height, double aspect) {
    detail::Lock lock(detail::globals().mutex);
    detail::globals().node_width = width;
    detail::globals().node_height = height;
    detail::globals().node_aspect = aspect;
}

// Later qvrv_state(which) returns value, and states never set read as 0.
void set_state(int which, int value) {
    detail::Lock lock(detail::globals().mutex);
    detail::globals().states[which] = value;
}

// The predicate gets the requested size and refuses by returning true; it runs under the host
// mutex.
void refuse_memory(std::function<bool(size_t)> refuse) {
    detail::Lock lock(detail::globals().mutex);
    detail::globals().refuse_memory = std::move(refuse);
}

}  // namespace standin

// The refuse hook is asked first, under the lock; when it refuses, the call returns null and
// leaves block untouched. A size of zero is raised to one byte, so realloc is never asked for zero
// bytes.
void* mem_realloc(void* block, size_t bytes) {
    {
        auto& host = standin::detail::globals();
        standin::detail::Lock lock(host.mutex);
        if (host.refuse_memory && host.refuse_memory(bytes)) {
            return nullptr;
        }
    }
    return std::realloc(block, bytes == 0 ? 1 : bytes);
}

void mem_free(void* block) {
    std::free(block);
}

// States that were never set read as 0.
int qvrv_state(int which) {
    auto& host = standin::detail::globals();
    standin::detail::Lock lock(host.mutex);
    auto found = host.states.find(which);
    return found == host.states.end() ? 0 : found->second;
}
