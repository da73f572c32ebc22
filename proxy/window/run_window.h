#pragma once

// Opens the proxy's control window and runs the event loop until it closes.
int RunWindow(int argc, char** argv);
