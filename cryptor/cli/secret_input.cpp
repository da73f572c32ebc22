/*
 * Reads the command line's key or PCC from a file, the environment or the terminal. A file read is
 * capped at one byte past the limit so that an oversize file is detected without reading all of
 * it. The prompt turns terminal echo off and installs handlers for SIGINT, SIGTERM and SIGQUIT
 * that put the settings back before the signal ends the process. The settings and the old handlers
 * are restored once a line has been read.
 */
#include "cli/secret_input.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/secure_wipe.h"

namespace cryptor {

namespace {

// The terminal's settings while echo is off, for the signal handler to put
// back if the user presses Ctrl-C at the prompt.
int g_ttyFd = -1;
// Written before the handlers are installed, so the handler finds them set; g_ttyFd at -1 means
// there is nothing to restore.
struct termios g_savedTermios;

// Writes a line break because echo was off and the cursor sits after the prompt. It then re-raises
// the signal with its default action, so the process ends as the signal would have ended it.
extern "C" void RestoreTerminalAndExit(int sig) {
    if (g_ttyFd >= 0) {
        tcsetattr(g_ttyFd, TCSAFLUSH, &g_savedTermios);
        const char nl = '\n';
        (void)!write(g_ttyFd, &nl, 1);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// Removes one LF or one CR LF: "abc" with CR LF becomes "abc", and two final LFs lose only one. A
// final CR with no LF after it stays.
void StripFinalLineBreak(std::string& s) {
    if (!s.empty() && s.back() == '\n') {
        s.pop_back();
        if (!s.empty() && s.back() == '\r')
            s.pop_back();
    }
}

}  // namespace

std::optional<std::string> ReadSecretFile(const std::string& path, std::string& error) {
    // Pipes are welcome (`--key-file <(...)`); devices and endless files are
    // cut off at the limit instead of filling memory.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // One byte more than the limit. A 65536-byte file leaves got at 65536 and passes; a longer one
    // fills all 65537 bytes and is refused without further reading.
    std::string content(kMaxSecretFileBytes + 1, '\0');
    size_t got = 0;
    int readError = 0;
    while (got < content.size()) {
        const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
        if (n < 0) {
            // A read interrupted by a signal is retried, not treated as a failure.
            if (errno == EINTR) continue;
            readError = errno;
            break;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (readError != 0 || got > kMaxSecretFileBytes) {
        SecureWipe(content);
        error = readError != 0 ? "cannot read " + path + ": " + std::strerror(readError)
                               : path + " is longer than " + std::to_string(kMaxSecretFileBytes >> 10) +
                                     " KiB, more than a key or PCC file holds";
        return std::nullopt;
    }
    // Shortened in place: no copy of the secret is made.
    content.resize(got);
    StripFinalLineBreak(content);
    return content;
}

std::optional<std::string> SecretFromEnvironment() {
    const char* value = std::getenv("CORVANE_KEY");
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> PromptSecret(const std::string& prompt) {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;

    struct termios saved;
    const bool isTerminal = tcgetattr(fd, &saved) == 0;
    if (!isTerminal) {
        close(fd);
        return std::nullopt;
    }
    g_savedTermios = saved;
    g_ttyFd = fd;
    struct sigaction sa {};
    sa.sa_handler = RestoreTerminalAndExit;
    sigemptyset(&sa.sa_mask);
    struct sigaction oldInt {
    }, oldTerm{}, oldQuit{};
    sigaction(SIGINT, &sa, &oldInt);
    sigaction(SIGTERM, &sa, &oldTerm);
    sigaction(SIGQUIT, &sa, &oldQuit);

    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still echoes the final Enter, so later output starts on a new line while the typed
    // key stays hidden.
    quiet.c_lflag |= ECHONL;
    // TCSAFLUSH discards anything typed before the prompt, so it cannot become part of the key.
    tcsetattr(fd, TCSAFLUSH, &quiet);
    (void)!write(fd, prompt.data(), prompt.size());

    std::string line;
    char c;
    while (true) {
        // Reads one byte at a time, so nothing after the line break is taken from the terminal.
        const ssize_t r = read(fd, &c, 1);
        if (r == 1) {
            if (c == '\n')
                break;
            line.push_back(c);
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else {
            // End of input or a read error returns what was typed so far, which may be empty.
            break;  // end of input
        }
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();

    // The settings go back before the handlers do. A signal arriving in between still finds
    // g_ttyFd set and restores the same settings.
    tcsetattr(fd, TCSAFLUSH, &saved);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    g_ttyFd = -1;
    close(fd);
    return line;
}

}  // namespace cryptor
