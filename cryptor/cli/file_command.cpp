#include "cli/file_command.h"

#include "cli/terminal_progress.h"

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
    explicit InterruptAsCancel(OperationContext& context) {
        g_interrupted = 0;
        struct sigaction sa {};
        sa.sa_handler = OnInterrupt;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, &oldInt_);
        ::sigaction(SIGTERM, &sa, &oldTerm_);
        context.processEvents = [&context] {
            if (g_interrupted) context.cancel.Request();
        };
    }
    InterruptAsCancel(const InterruptAsCancel&) = delete;
    InterruptAsCancel& operator=(const InterruptAsCancel&) = delete;
    ~InterruptAsCancel() {
        ::sigaction(SIGINT, &oldInt_, nullptr);
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
    }

    bool Interrupted() const { return g_interrupted != 0; }

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

}  // namespace

int RunFileCommand(const FileCommandArgs& args) {
    bool refusedReplace = false;
    OperationContext context;
    context.confirmReplace = [&](const std::string&) {
        refusedReplace = !args.force;
        return args.force;
    };
    TerminalProgress bar(stderr, !args.quiet && StandardErrorIsTerminal());
    context.progress = [&bar](const Progress& p) { bar.Show(p); };
    const bool encrypted = ClassifyFile(args.source) == 1;
    Outcome outcome;
    bool lateInterrupt = false;
    {
        InterruptAsCancel cancelOnInterrupt(context);
        outcome = CryptFile(args.source, args.target.value_or(args.source), args.key, args.pcc, context);
        // An interrupt during the last steps (flushing and renaming the output)
        // finds nothing left to cancel.
        lateInterrupt = outcome.ok() && cancelOnInterrupt.Interrupted();
    }
    bar.Clear();
    if (!outcome.ok()) {
        std::fprintf(stderr, "cryptor: %s\n", outcome.message.c_str());
        if (const std::string why = outcome.Explanation(); !why.empty())
            std::fprintf(stderr, "cryptor: %s\n", why.c_str());
        else if (encrypted && LooksDamaged(outcome))
            std::fprintf(stderr, "cryptor: %s looks like a damaged encrypted file\n", args.source.c_str());
        if (refusedReplace) std::fprintf(stderr, "cryptor: use --force to replace the existing file\n");
        return 1;
    }
    if (lateInterrupt)
        std::fprintf(stderr, "cryptor: the interrupt came too late: %s was already complete\n",
                     outcome.output.c_str());
    std::printf("%s\n", outcome.output.c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace cryptor
