// proxy: the window, or with --headless the service without it.
#include <cstdio>
#include <cstring>

#include "cli/headless.h"
#include "window/run_window.h"

namespace {

// The program's own options choose the command line; anything else (Qt's
// -style, -platform, ...) is the window's, and Qt takes it out.
bool HasOwnOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "--", 2) == 0 || std::strcmp(a, "-h") == 0)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("proxy %s\n", CORVANE_VERSION);
        return 0;
    }
    if (HasOwnOption(argc, argv)) return RunHeadless(argc, argv);
    return RunWindow(argc, argv);
}
