#pragma once

// Opens the encryption window and runs the event loop until it closes.
int RunWindow(int argc, char** argv);
