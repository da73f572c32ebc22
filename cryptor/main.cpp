// cryptor: with arguments it is the command-line tool, without them the window.
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>

#include "cli/command_line.h"
#include "window/run_window.h"

namespace {

// Keys, PCCs and plaintexts sit in this process's memory: a crash must never
// write them to disk in a core file. Not dumpable also keeps other processes
// of the same user from reading that memory through ptrace or /proc.
void DisableCoreDumps() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const struct rlimit none {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

}  // namespace

int main(int argc, char** argv) {
    DisableCoreDumps();
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("cryptor %s\n", CORVANE_VERSION);
        return 0;
    }
    if (argc > 1) return RunCommandLine(argc, argv);
    return RunWindow(argc, argv);
}
