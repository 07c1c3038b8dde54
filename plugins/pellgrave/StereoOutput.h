#pragma once

#include "host/Krl.h"

// One started instance: the ids of its "Mode" and "Reverse" controls.
struct StereoOutputState {
    int mode_control = -1;
    int reverse_control = -1;
    // Set once both controls exist; a frame needs them.
    bool started = false;
};

// The host tables, process-wide: stored only when a start found all four, so
// an instance whose start failed never disturbs the others.
struct HostTables {
    KrlTable log = nullptr;
    KrlTable opengl = nullptr;
    KrlTable ctrl = nullptr;
    KrlTable image = nullptr;

    bool complete() const { return log && opengl && ctrl && image; }
};
extern HostTables host_tables;

// Instances holding a state record; the last one to end frees the programs.
extern int stereo_users;

// A "Log" entry (krl_log::message or heading); null before the tables are known.
krl_log::Print host_log(int entry);

// Draws one frame of the instance over the request's target.
bool render_stereo(StereoOutputState* state, KrlRenderRequest* request);
