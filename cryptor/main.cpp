// cryptor: with arguments it is the command-line tool, without them the window.
#include <cstdio>
#include <cstring>

#include "cli/command_line.h"
#include "window/run_window.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("cryptor %s\n", CORVANE_VERSION);
        return 0;
    }
    if (argc > 1) return RunCommandLine(argc, argv);
    return RunWindow(argc, argv);
}
