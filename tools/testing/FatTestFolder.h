#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

// For the tools' program tests: system programs started and waited for within
// bounds, and a FAT or exFAT folder mounted through FUSE.
namespace ToolTesting {

inline bool exitedWith(int status, int code) {
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// A program from the system's folders, or "" when there is none.
inline std::string systemProgram(const std::string& name) {
    for (const char* folder : {"/usr/bin", "/usr/sbin", "/bin", "/sbin"}) {
        const std::string path = std::string(folder) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return std::string();
}

// Ends the child `pid` within `seconds` (killing it when it does not end by
// itself): its wait status, or -1.
inline int waitBounded(pid_t pid, int seconds) {
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

// Starts `arguments` with its output thrown away: its pid, or -1.
inline pid_t startQuietly(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

inline bool ranWell(const std::vector<std::string>& arguments, int seconds) {
    const pid_t pid = startQuietly(arguments);
    return pid > 0 && exitedWith(waitBounded(pid, seconds), 0);
}

// A FAT file system in an image file, mounted at `path` through fusefat (a
// folder that ignores case and gives each spelling of a name its own inode
// number), or an exFAT one through exfat-fuse on a loop device, as a card
// reader's is. Unmounted when it goes, every wait bounded.
class FatFolder {
public:
    enum class Driver { fusefat, exfatFuse };

    FatFolder(const std::string& image, const std::string& mountPoint,
              std::uintmax_t imageBytes = 16 << 20, Driver driver = Driver::fusefat)
        : image_(image), imageBytes_(imageBytes), kind_(driver), path(mountPoint) {}
    ~FatFolder() { unmount(); }
    FatFolder(const FatFolder&) = delete;
    FatFolder& operator=(const FatFolder&) = delete;

    // Empty when a fresh file system is mounted, else why none can be.
    std::string makeAndMount() {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            return "this machine has no /dev/fuse";
        }
        if (::geteuid() != 0) {
            return "mounting through FUSE here needs root";
        }
        const bool exfat = kind_ == Driver::exfatFuse;
        driver_ = systemProgram(exfat ? "mount" : "fusefat");
        const std::string formatter = exfat ? "mkfs.exfat" : "mkfs.vfat";
        const std::string format = systemProgram(formatter);
        unmounter_ = systemProgram(exfat ? "umount" : "fusermount");
        if (driver_.empty() || format.empty() || unmounter_.empty() ||
            (exfat && systemProgram("mount.exfat-fuse").empty())) {
            return exfat ? "mount, umount, mkfs.exfat or mount.exfat-fuse is missing (Debian "
                           "packages mount, exfatprogs, exfat-fuse)"
                         : "fusefat, mkfs.vfat or fusermount is missing (Debian packages "
                           "fusefat, dosfstools)";
        }
        std::error_code error;
        std::filesystem::create_directories(path, error);
        std::ofstream(image_).close();
        std::filesystem::resize_file(image_, imageBytes_, error);
        if (error || !ranWell({format, image_}, 60)) {
            return formatter + " could not make " + image_;
        }
        return mount();
    }
    // Empty when mounted (again), else why not; read-only as a locked card is.
    std::string mount(bool readOnly = false) {
        readOnly_ = readOnly;
        if (kind_ == Driver::exfatFuse) {
            // exfat-fuse runs as a daemon of its own; its loop device goes
            // with the unmount.
            const bool done = ranWell(
                {driver_, "-t", "exfat-fuse", "-o", readOnly ? "loop,ro" : "loop", image_, path},
                20);
            return done && mounted()
                       ? std::string()
                       : "exfat-fuse could not mount " + image_ + " (it needs a free loop device)";
        }
        pid_ = startQuietly({driver_, "-f", "-o", readOnly ? "ro" : "rw+", image_, path});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid_ > 0 && !mounted()) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return "fusefat could not mount " + image_;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                unmount();
                return "fusefat did not mount " + image_ + " within 20 s";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pid_ > 0 ? std::string() : "fusefat could not be started";
    }
    // Whether it was unmounted and its driver ended.
    bool unmount() {
        if (kind_ == Driver::exfatFuse) {
            if (mounted() && !ranWell({unmounter_, path}, 20)) {
                ranWell({unmounter_, "-l", path}, 20);  // lazily, when still busy
            }
            return !mounted();
        }
        if (pid_ <= 0) {
            return true;
        }
        if (mounted() && !ranWell({unmounter_, "-u", path}, 20)) {
            ranWell({unmounter_, "-u", "-z", path}, 20);  // lazily, when still busy
        }
        // fusefat ends with 255 after a read-only mount, with 0 after one to be written.
        const int status = waitBounded(pid_, 20);
        const bool ended = readOnly_ ? WIFEXITED(status) : exitedWith(status, 0);
        pid_ = -1;
        return ended && !mounted();
    }
    // Empty when unmounted and mounted again, so that what is read next comes
    // from the image and not from the driver's memory; else why not.
    std::string remount(bool readOnly = false) {
        if (!unmount()) {
            return "the driver did not unmount " + image_;
        }
        return mount(readOnly);
    }

private:
    bool mounted() const {
        struct stat folder {};
        struct stat parent {};
        return ::stat(path.c_str(), &folder) == 0 && ::stat((path + "/..").c_str(), &parent) == 0 &&
               folder.st_dev != parent.st_dev;
    }

    const std::string image_;
    const std::uintmax_t imageBytes_;
    const Driver kind_;
    std::string driver_;
    std::string unmounter_;
    pid_t pid_ = -1;
    bool readOnly_ = false;

public:
    const std::string path;
};

}  // namespace ToolTesting
