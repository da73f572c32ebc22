// cryptor: with arguments it is the command-line tool, without them the window.
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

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

// The toolkit's own options for the window (a style, a style sheet, a
// platform, right-to-left), so that the window can be themed like any other
// desktop program; everything else goes to the command line.
bool IsWindowOption(const char* arg) {
    for (const char* option : {"-style", "-stylesheet", "-platform", "-reverse", "-qwindowgeometry"})
        if (std::strcmp(arg, option) == 0 || (std::strncmp(arg, option, std::strlen(option)) == 0 &&
                                             arg[std::strlen(option)] == '='))
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    DisableCoreDumps();
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("cryptor %s\n", CORVANE_VERSION);
        return 0;
    }
    if (argc > 1 && !IsWindowOption(argv[1])) return RunCommandLine(argc, argv);
    return RunWindow(argc, argv);
}
