#pragma once

#include <optional>
#include <string>

// `cryptor --file SOURCE [TARGET] [--key-file F] [--pcc-file F] [--force]`:
// the "File Crypto" button without the window. The command-line parser reads
// the key and PCC (file, environment or prompt) and hands them over as UTF-8.
namespace cryptor {

struct FileCommandArgs {
    std::string source;
    std::optional<std::string> target;  // none: the source itself (in-place mode)
    std::string key;
    std::string pcc;
    bool force = false;  // replace an existing file other than the source
    bool quiet = false;  // no progress bar even on a terminal
};

// Runs the file flow, with a progress bar on standard error when that is a
// terminal and `quiet` is off. On success prints the output path on stdout and returns 0;
// on failure prints the error message on stderr and returns 1. Ctrl-C (SIGINT) or
// SIGTERM during the run cancels it cleanly (errors 11 / 21, nothing written).
int RunFileCommand(const FileCommandArgs& args);

}  // namespace cryptor
