// cryptor: with arguments it is the command-line tool, without them the window.
#include "cli/command_line.h"
#include "window/run_window.h"

int main(int argc, char** argv) {
    if (argc > 1) return RunCommandLine(argc, argv);
    return RunWindow(argc, argv);
}
