#include "cli/file_command.h"

#include <signal.h>

#include <cstdio>

#include "core/file_crypto.h"
#include "core/operation_status.h"

namespace cryptor {

namespace {

volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int sig) {
    // The first signal asks the running operation to stop at its next poll
    // point, which removes anything half-written. A second one ends the process.
    if (g_interrupted) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    g_interrupted = 1;
}

// Turns Ctrl-C and SIGTERM into the Cancel button for the life of the guard.
class InterruptAsCancel {
public:
    InterruptAsCancel() {
        g_interrupted = 0;
        struct sigaction sa {};
        sa.sa_handler = OnInterrupt;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, &oldInt_);
        ::sigaction(SIGTERM, &sa, &oldTerm_);
        StatusHooks hooks;
        hooks.processEvents = [] {
            if (g_interrupted) CancelRequested = -1;
        };
        SetStatusHooks(hooks);
    }
    InterruptAsCancel(const InterruptAsCancel&) = delete;
    InterruptAsCancel& operator=(const InterruptAsCancel&) = delete;
    ~InterruptAsCancel() {
        ClearStatusHooks();
        ::sigaction(SIGINT, &oldInt_, nullptr);
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
    }

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

}  // namespace

int RunFileCommand(const FileCommandArgs& args) {
    bool refusedReplace = false;
    SetReplaceConfirmation([&](const std::string&) {
        refusedReplace = !args.force;
        return args.force;
    });
    std::string result;
    {
        InterruptAsCancel cancelOnInterrupt;
        result = CryptFile(args.source, args.target.value_or(args.source), args.key, args.pcc);
    }
    SetReplaceConfirmation(nullptr);
    if (ErrorNumber != 0) {
        std::fprintf(stderr, "cryptor: %s\n", ErrorMessage.c_str());
        if (refusedReplace) std::fprintf(stderr, "cryptor: use --force to replace the existing file\n");
        return 1;
    }
    std::printf("%s\n", result.c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace cryptor
