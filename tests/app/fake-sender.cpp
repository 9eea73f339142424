// Stands in for the panel sender: records its start and a polite request to end in the file
// named by FAKE_SENDER_LOG, then waits to be killed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
} // namespace

int main()
{
    logPath = std::getenv("FAKE_SENDER_LOG");
    if (!logPath)
        return 2;
    std::signal(SIGTERM, onTerm);
    char line[64];
    std::snprintf(line, sizeof line, "started %ld\n", static_cast<long>(getpid()));
    note(line);
    for (;;)
        pause();
}
