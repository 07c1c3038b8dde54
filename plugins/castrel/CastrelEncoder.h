#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

class ShMem;

// The encoder process that every export node of the process shares: started by the first export
// run, stopped when the last one ends.

// Starts Mordane unless it runs already, and counts the caller as a user. True when it runs and
// has its toolkit. A start that fails undoes itself whole: the caller is not counted and the
// next start begins afresh.
bool start_encoder_process();
// Counts a user out; the last one asks Mordane to quit, lets go of the channel and reaps it.
void stop_encoder_process();

// Sends the request begun on channel and waits for its answer, under the caller's channel lock.
// False when the start signal failed, no answer came in time or Mordane has ended: then Mordane
// is ended for good (an abandoned request might otherwise still be carried out later) and
// encoder_failure() says why.
bool exchange_request(ShMem* channel);
// Begins a request; false (with encoder_failure() set) when the channel cannot take one.
bool begin_request(ShMem* channel, int32_t command);
const std::string& encoder_failure();
// True once the running Mordane has died, did not answer, or was ended for that.
bool encoder_lost();
// The process id of the Mordane started last, while it has not been reaped; -1 otherwise.
pid_t encoder_process_id();

// The tracks the running Mordane gave to the export nodes of this process, one per node. An id
// that is negative or another node's is refused: the node's requests would go to a file that is
// not its own. A node's earlier track is let go when it claims a new one; every track goes when
// Mordane ends.
bool claim_track(int32_t id, const void* owner);
void release_track(const void* owner);
// Whether owner holds a track of the running Mordane.
bool holds_track(const void* owner);

// The program started: <directory of this plug-in>/qt/mordane.
std::string encoder_program_path();
