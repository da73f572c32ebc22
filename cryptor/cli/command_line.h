#pragma once

// The "Text Crypto" and "File Crypto" buttons without the window, for scripts.
// Returns the process exit status: 0 success, 1 operation error, 2 bad arguments.
int RunCommandLine(int argc, char** argv);
