#pragma once

#include "mordane/AmtToolkit.h"

class HostWatch;
class RequestHandler;
class ShMem;

// The encoder process: a single instance per channel that serves requests until ENCODE_QUIT.
class EncoderProcess {
public:
    // The whole life of the process; the exit code: 0 after ENCODE_QUIT, 1 when it cannot serve
    // or the process of its export has ended.
    int run();

    // A client clearing stale channel names holds the single-instance lock for a moment; a
    // running server holds it for good.
    static constexpr unsigned kInstanceLockWaitMs = 500;

private:
    enum class Ending { Quit, Failed, HostGone };

    Ending serve(ShMem& channel, RequestHandler& handler, const HostWatch& host);

    AmtToolkit toolkit_;
};
