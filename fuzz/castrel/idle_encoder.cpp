// Stands in for Mordane where the fuzz target answers the channel itself:
// the export node only needs its encoder process to be alive. It ends when
// the node ends it, or with the process that started it.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

int main() {
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    while (getppid() == parent) {
        pause();
    }
    return 0;
}
