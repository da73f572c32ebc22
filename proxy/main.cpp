// proxy: with arguments it is the headless service, without them the window.
#include <cstdio>
#include <cstring>

#include "cli/headless.h"
#include "window/run_window.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("proxy %s\n", CORVANE_VERSION);
        return 0;
    }
    if (argc > 1) return RunHeadless(argc, argv);
    return RunWindow(argc, argv);
}
