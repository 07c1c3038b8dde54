/*
 * Loads a KRL output plug-in with dlopen, resolves its two symbols, and calls the action entry
 * point on contexts the driver creates and keeps. open must succeed before act or render does
 * anything. The library is closed when the driver is destroyed.
 */
#include "driver/KrlDriver.h"

#include <dlfcn.h>

#include <cstring>

#include "standin/StandinKrl.h"

KrlPluginDriver::~KrlPluginDriver() {
    if (library_) {
        ::dlclose(library_);
    }
}

bool KrlPluginDriver::open(const std::string& path) {
    // A second open is refused so the first handle is never overwritten and leaked.
    if (library_) {
        error_ = "a plug-in is open already";
        return false;
    }
    library_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        const char* reason = ::dlerror();
        error_ = "cannot load " + path + ": " + (reason ? reason : "unknown error");
        return false;
    }
    info_ = static_cast<const KrlInfo*>(::dlsym(library_, "KRL_Info"));
    action_ = reinterpret_cast<KrlActionFunction>(::dlsym(library_, "KRL_TolvaneAction"));
    if (!info_ || !action_) {
        error_ = path + " lacks KRL_Info or KRL_TolvaneAction";
        return false;
    }
    return true;
}

KrlContext* KrlPluginDriver::new_context() {
    auto context = std::make_unique<KrlContext>();
    std::memset(context.get(), 0x5A, sizeof(KrlContext));
    context->get_interface = &standin::krl::get_interface;
    context->instance = nullptr;
    // Moving the unique_ptr into the vector leaves the context where it is, so the returned
    // pointer stays valid while the driver lives.
    contexts_.push_back(std::move(context));
    return contexts_.back().get();
}

bool KrlPluginDriver::act(KrlContext* context, int action, void* data, uint64_t extra) const {
    // Without a resolved entry point this answers false and calls nothing.
    return action_ && action_(context, action, data, extra);
}

bool KrlPluginDriver::render(KrlContext* context, int width, int height, double time) const {
    if (!standin::krl::prepare_render(width, height)) {
        return false;
    }
    KrlRenderRequest request{time, standin::krl::output(), width, height};
    return act(context, KRL_ACTION_RENDER, &request);
}
