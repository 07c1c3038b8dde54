/*
 * Runs one Mordane child process that all export nodes of this process share, and talks to it
 * through the shared-memory channel from MordaneShMem. The first start_encoder_process creates the
 * channel, spawns Mordane with a pipe on its standard input, and sends ENCODE_INIT with the
 * toolkit directory; later callers only add to a user count. Each request goes through
 * begin_request, then the caller fills channel->Record(), then exchange_request, all under the
 * caller's channel lock. A failed signal, a time-out or an ended child marks the encoder lost and
 * kills it, and begin_request then refuses until reset_encoder runs after the last stop or a
 * failed start.
 */
#include "castrel/CastrelEncoder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "castrel/CastrelWrittenMedia.h"
#include "encoder-channel/EncodeRequest.h"
#include "encoder-channel/MordaneShMem.h"
#include "encoder-channel/ShMemAutoLock.h"
#include "host/Config.h"
#include "host/Files.h"
#include "host/Messages.h"

// The process environment, from which MordaneShMem::HostPipeEnvironment builds the environment
// Mordane starts with.
extern char** environ;

namespace {

// Process-wide state; starts and stops come from the host's export control.
int user_count = 0;
// True only once Mordane has answered ENCODE_INIT with ENCODE_STATUS_OK; later starts return this
// value.
bool initialised = false;
// True once a Mordane was spawned, so stop_encoder_process knows there is one to send ENCODE_QUIT
// to.
bool started = false;
// Set by mark_lost; begin_request then refuses every request until reset_encoder clears it.
bool lost = false;
pid_t child = -1;
// How the last Mordane ended, once it has been reaped.
std::string child_end;
// The write end of the pipe Mordane watches; closing it (or this process ending) tells Mordane
// that its export is gone.
int host_pipe = -1;
// The reason the last start or request failed, returned by encoder_failure; cleared only when a
// first user starts.
std::string failure;
// Track id -> the node that holds it.
std::map<int32_t, const void*> held_tracks;

// Only the key's presence counts, whatever its value; with debug on, Mordane keeps this process's
// standard output and error instead of /dev/null.
constexpr const char* debug_key = "QV_AMT_ENCODE_DEBUG";
constexpr const char* toolkit_key = "QV_AMT_BIN_PATH";
// A shorter wait for answers, for tests that stop or kill Mordane on purpose.
constexpr const char* timeout_key = "QV_AMT_ENCODE_TIMEOUT_MS";
// How long an ending Mordane gets to exit before it is killed.
constexpr int exit_wait_ms = 5000;

// nanosleep writes the time still left back into pause, so an interrupted sleep resumes with the
// remainder; 1500 ms becomes {1 s, 500000000 ns}.
void sleep_milliseconds(long milliseconds) {
    timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// Only a whole decimal number above 0 and below ENCODE_DONE_TIMEOUT_MS is taken, so the setting
// can shorten the wait but never lengthen it: "250" gives 250, while "0" or "250ms" give the
// default.
uint32_t configured_timeout() {
    const char* text = srv_get_configstr(timeout_key, nullptr, false);
    if (!text) {
        return ENCODE_DONE_TIMEOUT_MS;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0 && value < long(ENCODE_DONE_TIMEOUT_MS)
               ? uint32_t(value)
               : ENCODE_DONE_TIMEOUT_MS;
}

// For signal 9 this gives "Mordane has ended: killed by signal 9", followed by the C library's
// description in parentheses when sigdescr_np has one.
std::string describe_end(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = sigdescr_np(signal);
        return "Mordane has ended: killed by signal " + std::to_string(signal) +
               (name ? std::string(" (") + name + ")" : std::string());
    }
    if (WIFEXITED(status)) {
        return "Mordane has ended with exit code " + std::to_string(WEXITSTATUS(status));
    }
    return "Mordane has ended";
}

void close_host_pipe() {
    if (host_pipe >= 0) {
        close(host_pipe);
        host_pipe = -1;
    }
}

// True while the child runs; reaps it once it has ended.
bool child_running() {
    if (child <= 0) {
        return false;
    }
    int status = 0;
    // WNOHANG gives 0 while the child runs and its pid once it has ended, reaping it; -1 with
    // ECHILD means it is no longer ours to wait for. Any other failure reports not running but
    // keeps child, so a later call tries again.
    const pid_t reaped = waitpid(child, &status, WNOHANG);
    if (reaped == 0) {
        return true;
    }
    if (reaped == child) {
        child_end = describe_end(status);
        child = -1;
    } else if (reaped < 0 && errno == ECHILD) {
        child_end = "Mordane has ended";
        child = -1;
    }
    return false;
}

// Waits up to wait_ms for the child to end by itself, then kills it; always reaps it.
void end_child(int wait_ms) {
    // Polls every 10 ms, so 5000 ms allows up to 500 checks; with wait_ms 0 there is one check and
    // a running child is killed at once.
    for (int waited = 0; child_running() && waited < wait_ms; waited += 10) {
        sleep_milliseconds(10);
    }
    if (child_running()) {
        // child_end stays empty on this path, so ended_text falls back to its plain text.
        kill(child, SIGKILL);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        child = -1;
    }
    close_host_pipe();
}

// failure and lost are set first, so later begin_request calls refuse at once with this reason;
// the child gets no time to exit.
void mark_lost(const std::string& reason) {
    failure = reason;
    lost = true;
    end_child(0);
}

// Lets go of everything a start made; the next start begins afresh. Mordane is gone before the
// channel is destroyed, so that its names can go too.
void reset_encoder() {
    // Every held track is let go as well, because track ids belong to the Mordane that has just
    // ended.
    end_child(0);
    MordaneShMem::Destroy();
    user_count = 0;
    initialised = false;
    started = false;
    lost = false;
    held_tracks.clear();
}

// Mordane gets the read end of the host pipe as its standard input; the write end is
// close-on-exec, so no other program started from here holds it.
bool spawn_encoder(const std::string& program, bool debug) {
    // Both ends are close-on-exec; the dup2 onto standard input gives Mordane a copy without that
    // flag, so the read end is the only one it receives.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    if (!debug) {
        // Without debug output Mordane has no console to talk to.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // The pointers in variables point into the strings of environment, so that vector must stay
    // alive through the posix_spawn call.
    std::vector<std::string> environment = MordaneShMem::HostPipeEnvironment(environ);
    std::vector<char*> variables;
    for (std::string& variable : environment) {
        variables.push_back(&variable[0]);
    }
    variables.push_back(nullptr);
    // argv needs writable char*, so the path is copied and passed as Mordane's only argument.
    std::string argument = program;
    char* arguments[] = {&argument[0], nullptr};
    pid_t pid = -1;
    const int result =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, variables.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent never reads the pipe, so it closes the read end whatever the result; posix_spawn
    // returns an error number instead of setting errno.
    close(ends[0]);
    if (result != 0) {
        close(ends[1]);
        return false;
    }
    child = pid;
    child_end.clear();
    host_pipe = ends[1];
    return true;
}

std::string ended_text() {
    return child_end.empty() ? std::string("Mordane has ended") : child_end;
}

std::string toolkit_directory() {
    // A configured QV_AMT_BIN_PATH wins; otherwise the toolkit's bin folder is appended to
    // file_get_code() without an added separator.
    if (const char* configured = srv_get_configstr(toolkit_key, nullptr, true)) {
        return configured;
    }
    return std::string(file_get_code()) + "AMT_DNxHD_SDK/bin";
}

}  // namespace

// dladdr on this very function finds the shared object that contains it, and realpath resolves
// links, so /a/b/castrel.so gives /a/b/qt/mordane. Any failure gives an empty string, which
// start_encoder_process reports as a failed spawn.
std::string encoder_program_path() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&encoder_program_path), &info) == 0 || !info.dli_fname) {
        return std::string();
    }
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved)) {
        return std::string();
    }
    std::string path = resolved;
    const size_t slash = path.rfind('/');
    return path.substr(0, slash == std::string::npos ? 0 : slash) + "/qt/mordane";
}

bool claim_track(int32_t id, const void* owner) {
    // The owner's earlier track is let go even when the new claim is then refused: a node holding
    // 3 that claims 5, held by another node, ends up with no track and gets false.
    release_track(owner);
    if (id < 0 || held_tracks.count(id) != 0) {
        return false;
    }
    held_tracks[id] = owner;
    return true;
}

void release_track(const void* owner) {
    for (auto held = held_tracks.begin(); held != held_tracks.end();) {
        held = held->second == owner ? held_tracks.erase(held) : std::next(held);
    }
}

bool holds_track(const void* owner) {
    for (const auto& held : held_tracks) {
        if (held.second == owner) {
            return true;
        }
    }
    return false;
}

const std::string& encoder_failure() {
    return failure;
}

bool encoder_lost() {
    return lost;
}

pid_t encoder_process_id() {
    return child;
}

bool begin_request(ShMem* channel, int32_t command) {
    // A lost encoder refuses without touching failure, which still holds the reason it was lost.
    if (lost) {
        return false;
    }
    if (!child_running()) {
        mark_lost(ended_text());
        return false;
    }
    // A channel that cannot take a request sets failure but does not mark the encoder lost.
    if (!channel->BeginRequest(command)) {
        failure = channel->LastError();
        return false;
    }
    return true;
}

bool exchange_request(ShMem* channel) {
    if (!channel->SignalStart()) {
        mark_lost(channel->LastError());
        return false;
    }
    const uint32_t timeout_ms = configured_timeout();
    // Mordane ending inside the request ends the wait at once, not after the time-out.
    if (!channel->WaitForDone(timeout_ms, [] { return child_running(); })) {
        // child_running is asked again to tell a slow Mordane from an ended one, and the message
        // says which.
        mark_lost(child_running()
                      ? "no answer from Mordane within " + std::to_string(timeout_ms) + " ms"
                      : ended_text());
        return false;
    }
    return true;
}

bool start_encoder_process() {
    // Later callers share the first start's result. A failed first start has already reset the
    // count to 0, so the next caller starts afresh.
    if (user_count > 0) {
        ++user_count;
        return initialised;
    }
    user_count = 1;
    initialised = false;
    started = false;
    lost = false;
    failure.clear();
    ShMem* channel = MordaneShMem::GetInstance();
    if (!channel) {
        msgerror("Castrel: cannot open the encoder channel: %s",
                 MordaneShMem::InstanceError().c_str());
        reset_encoder();
        return false;
    }
    ShMemAutoLock lock(channel);
    if (!channel->Create(ENCODE_MAPPING_SIZE)) {
        msgerror("Castrel: cannot create the encoder channel: %s", channel->LastError().c_str());
        // Each failure path unlocks before reset_encoder destroys the channel, rather than leaving
        // the unlock to the guard after that.
        lock.Unlock();
        reset_encoder();
        return false;
    }
    const bool debug = srv_get_configstr(debug_key, nullptr, false) != nullptr;
    const std::string program = encoder_program_path();
    if (program.empty() || !spawn_encoder(program, debug)) {
        msgerror("Castrel: Can't create remote process '%s'", escaped_name(program, '\'').c_str());
        lock.Unlock();
        reset_encoder();
        return false;
    }
    // From here a Mordane exists, so stop_encoder_process will send it ENCODE_QUIT.
    started = true;
    const std::string directory = toolkit_directory();
    if (!begin_request(channel, ENCODE_INIT)) {
        msgerror("Castrel: Failed to initialze AMT: %s", failure.c_str());
        lock.Unlock();
        reset_encoder();
        return false;
    }
    EncodeRequest& record = *channel->Record();
    record.init.debugFlag = debug ? 1 : 0;
    if (!copyFieldText(record.init.toolkitDirectory, directory.c_str())) {
        // A cut path could load a library from another directory.
        msgerror("Castrel: Failed to initialze AMT: toolkit directory too long: %s",
                 quoted_name(directory).c_str());
        lock.Unlock();
        reset_encoder();
        return false;
    }
    if (!exchange_request(channel)) {
        msgerror("Castrel: Failed to initialze AMT: %s", failure.c_str());
        lock.Unlock();
        reset_encoder();
        return false;
    }
    // Mordane answered, but its toolkit did not start. The lock is dropped so stop_encoder_process
    // can take it; as the only user, that call sends ENCODE_QUIT and waits for Mordane to exit.
    if (record.status != ENCODE_STATUS_OK) {
        msgerror("Castrel: Failed to initialze AMT: %s", fieldText(record.errorText).c_str());
        lock.Unlock();
        stop_encoder_process();
        reset_encoder();
        return false;
    }
    initialised = true;
    return true;
}

void stop_encoder_process() {
    // A stop without a matching start does nothing.
    if (user_count == 0) {
        return;
    }
    if (--user_count > 0) {
        return;
    }
    if (started) {
        if (ShMem* channel = MordaneShMem::GetInstance()) {
            channel->Lock();
            // A lost encoder skips the quit request; end_child below still ends and reaps whatever
            // is left.
            if (begin_request(channel, ENCODE_QUIT)) {
                EncodeRequest& record = *channel->Record();
                // Only an answer that arrived with a status other than ENCODE_STATUS_OK is
                // reported here; a failed exchange has already marked the encoder lost and killed
                // Mordane.
                if (exchange_request(channel) && record.status != ENCODE_STATUS_OK) {
                    msgerror("Castrel: Error closing Mordane: %s",
                             fieldText(record.errorText).c_str());
                }
            }
            channel->Unlock();
        }
        // Mordane gets up to exit_wait_ms to exit on its own before it is killed, and only then is
        // the channel destroyed.
        end_child(exit_wait_ms);
        MordaneShMem::Destroy();
    }
    reset_encoder();
}
