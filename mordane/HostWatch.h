#pragma once

// The pipe from the process of the export that started this process
// (MordaneShMem::kHostPipeVariable). Only that process holds its write end, so a hang-up means it
// has ended, however it ended.
class HostWatch {
public:
    // The pipe the environment names; none when the variable is missing or names no pipe, as
    // for a process started by hand.
    static HostWatch FromEnvironment();

    bool watching() const { return fd_ >= 0; }
    bool host_gone() const;

private:
    int fd_ = -1;
};
