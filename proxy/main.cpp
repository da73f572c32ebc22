// proxy: with arguments it is the headless service, without them the window.
#include "cli/headless.h"
#include "window/run_window.h"

int main(int argc, char** argv) {
    if (argc > 1) return RunHeadless(argc, argv);
    return RunWindow(argc, argv);
}
