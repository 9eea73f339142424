// Stands in for the panel sender: records its start and a polite request to end in the file
// named by FAKE_SENDER_LOG, then waits to be killed. FAKE_SENDER_MODE changes its manners:
//   flood     writes 200 MB to its standard output first, then notes "flooded"
//   stubborn  ignores SIGTERM and starts a child that ignores it too ("child PID PGID")
//   exit      ends at once with exit code 3
//   orphan    starts a child that waits ("child PID PGID"), then ends with exit code 3
//   slow      notes "stopping" on SIGTERM and stays until it is killed, which holds the
//             program in its shut-down for the whole grace time
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
const char *logPath = nullptr;

void note(const char *text)
{
    if (FILE *f = std::fopen(logPath, "a")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

extern "C" void onTerm(int)
{
    note("terminated\n");
    _exit(0);
}

extern "C" void onTermSlowly(int)
{
    note("stopping\n");
}

void flood()
{
    static char block[64 * 1024];
    std::memset(block, 'x', sizeof block);
    for (long written = 0; written < 200L << 20;) {
        const ssize_t n = ::write(STDOUT_FILENO, block, sizeof block);
        if (n <= 0)
            return;
        written += n;
    }
    note("flooded\n");
}
} // namespace

int main()
{
    logPath = std::getenv("FAKE_SENDER_LOG");
    if (!logPath)
        return 2;
    const char *mode = std::getenv("FAKE_SENDER_MODE");
    const bool stubborn = mode && !std::strcmp(mode, "stubborn");
    const bool slow = mode && !std::strcmp(mode, "slow");
    std::signal(SIGTERM, stubborn ? SIG_IGN : slow ? onTermSlowly : onTerm);
    char line[64];
    std::snprintf(line, sizeof line, "started %ld %ld\n", static_cast<long>(getpid()),
                  static_cast<long>(getpgrp()));
    // A stop that comes at once waits until the start is noted: its handler's note and exit
    // would otherwise lose the start line still in the stream's buffer.
    sigset_t term, before;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, &before);
    note(line);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (mode && !std::strcmp(mode, "exit"))
        return 3;
    if (mode && !std::strcmp(mode, "orphan")) {
        const pid_t child = fork();
        if (child == 0) {
            for (;;)
                pause();
        }
        std::snprintf(line, sizeof line, "child %ld %ld\n", static_cast<long>(child),
                      static_cast<long>(getpgrp()));
        note(line);
        return 3;
    }
    if (mode && !std::strcmp(mode, "flood"))
        flood();
    if (stubborn && fork() == 0) {
        std::snprintf(line, sizeof line, "child %ld %ld\n", static_cast<long>(getpid()),
                      static_cast<long>(getpgrp()));
        note(line);
    }
    for (;;)
        pause();
}
