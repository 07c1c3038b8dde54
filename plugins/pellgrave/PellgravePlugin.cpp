/*
 * Serves the host's calls into the stereo output plugin: KRL_Info describes it, and
 * KRL_TolvaneAction routes each action to starting or ending an instance, a query, or drawing a
 * frame, without letting an exception out. Starting gives the context its own StereoOutputState
 * and counts it as a user. It then looks up the four host tables, publishes them only when all
 * four exist, and creates the Mode and Reverse controls once. Ending deletes the record, and the
 * last user's end frees the shared shader programs.
 */
#include <new>

#include "pellgrave/StereoOutput.h"
#include "pellgrave/StereoShader.h"

const KrlInfo KRL_Info = {
    "KRL Plugins",
    "Stereo Output",
    "This plugin provides various stereo output options",
    "Kestrune",
    "Copyright (c) Kestrune. All rights reserved.",
    "7c17dcb0-b0fc-11df-94e2-0800200c9a66",
    1,
    0,
    0x30,
    0,
    "",
    2,
    2,
    "Left,Right",
    3,
    {},
};

namespace {

bool start_instance(KrlContext* context) {
    if (!context) {
        return false;
    }
    // A repeated INIT on the same context reuses its record, so a context is counted only once.
    auto* state = static_cast<StereoOutputState*>(context->instance);
    if (!state) {
        state = new (std::nothrow) StereoOutputState;
        if (!state) {
            return false;
        }
        context->instance = state;
        ++stereo_users;
    }
    HostTables found;
    KrlTable* order[] = {&found.log, &found.opengl, &found.ctrl, &found.image};
    const char* names[] = {KRL_TABLE_LOG, KRL_TABLE_OPENGL_V1, KRL_TABLE_CTRL, KRL_TABLE_IMAGE};
    for (int i = 0; i < 4; ++i) {
        *order[i] = context->get_interface ? context->get_interface(names[i]) : nullptr;
        if (!*order[i]) {
            // A missing table fails the start, but a record created above stays on the context and
            // counted, so EXIT still frees it.
            return false;
        }
    }
    host_tables = found;
    if (!state->started) {
        // The Mode items in this order give option indices 0 to 4, starting on Side by side.
        state->mode_control = krl_entry<krl_ctrl::Option>(host_tables.ctrl, krl_ctrl::option)(
            "Mode", "Mode: %s", "Side by side,Over/under,Line interleave,Checkerboard,Anaglyph", 0);
        state->reverse_control = krl_entry<krl_ctrl::Boolean>(host_tables.ctrl, krl_ctrl::boolean)(
            "Reverse", "Reverse", 0, 0);
        state->started = true;
    }
    return true;
}

bool end_instance(KrlContext* context) {
    if (!context) {
        return false;
    }
    auto* state = static_cast<StereoOutputState*>(context->instance);
    // Only a context that holds a record counts as a user.
    if (!state) {
        return true;
    }
    delete state;
    context->instance = nullptr;
    // The count never drops below zero, and shaders are freed only when it reaches zero.
    if (stereo_users > 0 && --stereo_users == 0) {
        free_stereo_shaders();
    }
    return true;
}

bool act(KrlContext* context, int action, void* data) {
    switch (action) {
        case KRL_ACTION_INIT:
            return start_instance(context);
        case KRL_ACTION_EXIT:
            return end_instance(context);
        case KRL_ACTION_QUERY:
            // QUERY answers by writing 1 into the single byte data points at.
            if (!context || !data) {
                return false;
            }
            *static_cast<unsigned char*>(data) = 1;
            return true;
        case KRL_ACTION_RENDER:
            if (!context || !data) {
                return false;
            }
            return render_stereo(static_cast<StereoOutputState*>(context->instance),
                                 static_cast<KrlRenderRequest*>(data));
        default:
            return false;
    }
}

}  // namespace

bool KRL_TolvaneAction(KrlContext* context, int action, void* data, uint64_t) {
    // Nothing may be thrown into the host.
    try {
        return act(context, action, data);
    } catch (...) {
        return false;
    }
}
