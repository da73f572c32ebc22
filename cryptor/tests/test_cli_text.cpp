// `cryptor --text` end to end: the real program, real files for standard
// input, output and error, and for the key and PCC.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/operation_status.h"
#include "core/text_crypto.h"
#include "text_message_builder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The text flow of the library itself, for messages made or read beside the program.
cryptor::Outcome LibraryText(const std::string& text, const std::string& key, const std::string& pcc) {
    // A fresh OperationContext is built for every call, so nothing in it is shared between library
    // runs. On success the returned Outcome holds the text in output and 0 in number, as the tests
    // below check.
    cryptor::OperationContext context;
    return cryptor::CryptText(text, key, pcc, context);
}

#ifdef CRYPTOR_EXECUTABLE
// This is the path of the built program, given by the build as CRYPTOR_EXECUTABLE. When it is not
// defined, SetUp skips every test.
const char* const kProgram = CRYPTOR_EXECUTABLE;
#else
const char* const kProgram = nullptr;
#endif

// Holds the result of one run of the program: the exit status (or 128 plus the signal number when
// the program was killed) and the whole of standard output and error. status stays -1 when the
// program could not be started.
struct Outcome {
    int status = -1;
    std::string out, err;
};

class CliTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (kProgram == nullptr)
            GTEST_SKIP() << "the cryptor program is not part of this build";
        // The folder name joins the process id and the test name, so tests and parallel runs do
        // not share files. remove_all first clears whatever an earlier run with the same id left
        // behind.
        dir_ = fs::temp_directory_path() /
               ("cryptor_cli_text_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // dir_ is still empty when SetUp skipped before setting it, and then nothing is removed.
        if (!dir_.empty())
            fs::remove_all(dir_);
    }

    std::string Write(const std::string& name, const std::string& content) {
        const fs::path p = dir_ / name;
        // Binary mode keeps every byte, CR included. The stream is a temporary, so it is flushed
        // and closed at the end of this statement, before any program reads the file.
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Runs the program in a session of its own (so it has no terminal to
    // prompt on) with `input` as standard input and only the given extra
    // environment variables besides PATH.
    Outcome Cryptor(const std::vector<std::string>& args, const std::string& input,
                    const std::vector<std::string>& env = {}) {
        // Each call rewrites the same three files in dir_. The input is written here, and output
        // and error are truncated by O_TRUNC at spawn, so a run never sees the previous run's
        // text.
        const std::string in = Write("stdin", input);
        const std::string out = (dir_ / "stdout").string();
        const std::string err = (dir_ / "stderr").string();

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // POSIX_SPAWN_SETSID starts a new session with no controlling terminal, which the
        // missing-key test relies on.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

        // argv[0] is the program path. The char pointers point into argStore and envStore, which
        // are not resized after the pointers are taken and live until posix_spawn has returned.
        std::vector<std::string> argStore = {kProgram};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The environment is built from scratch, so a key variable set in the test runner's own
        // environment never reaches the program. Qt is set to the offscreen platform so no display
        // is needed.
        std::vector<std::string> envStore = {"PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen"};
        envStore.insert(envStore.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (auto& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        Outcome run;
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, kProgram, &actions, &attr, argv.data(), envp.data());
        // Both objects are released whether or not the spawn worked. On failure the default
        // Outcome with status -1 is returned below.
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        EXPECT_EQ(rc, 0) << "cannot start " << kProgram;
        if (rc != 0)
            return run;
        int wstatus = 0;
        // The files are read only after the child has exited, so they are complete.
        waitpid(pid, &wstatus, 0);
        // A run killed by signal 9, for example, reports 137.
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        run.out = Read(out);
        run.err = Read(err);
        return run;
    }

    fs::path dir_;
};

// UTF-8 text with a CRLF inside and no whitespace at either end, so trimming by the program leaves
// it whole.
const std::string kGreekEmoji =
    "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 \xF0\x9F\x94\x91\r\nsecond "
    "line";

TEST_F(CliTextTest, EncryptsAndDecryptsThroughFiles) {
    const std::string key =
        Write("key", "correct horse\n");  // the editor's final line break is not part of it
    const std::string pcc = Write("pcc", "p\xC3\xBC\r\n");
    // Two leading spaces and two trailing line breaks surround the text, and the decrypted output
    // below has neither.
    const Outcome enc =
        Cryptor({"--text", "--key-file", key, "--pcc-file", pcc}, "  " + kGreekEmoji + "\n\n");
    ASSERT_EQ(enc.status, 0) << enc.err;
    EXPECT_EQ(enc.err, "");
    // 33 characters: the 29-character BEGIN line and two CRLFs, so a blank line comes before the
    // body.
    EXPECT_EQ(enc.out.substr(0, 33), "--- BEGIN ENCRYPT MESSAGE ---\r\n\r\n");
    // 24 characters: a CRLF and the 22-character END line, with nothing after it.
    EXPECT_EQ(enc.out.substr(enc.out.size() - 24), "\r\n--- END OF MESSAGE ---");

    // The --option=value spelling works as well as the separate argument used for encrypting.
    const Outcome dec = Cryptor({"--text", "--key-file=" + key, "--pcc-file=" + pcc}, enc.out);
    ASSERT_EQ(dec.status, 0) << dec.err;
    EXPECT_EQ(dec.out, kGreekEmoji);  // trimmed, as the window would show it

    // Line ends turned into LF on the way (a mail pipe) still decrypt.
    std::string unixEnds;
    // Every CR is removed, and below one extra LF is added at the end.
    for (char c : enc.out)
        if (c != '\r') unixEnds += c;
    const Outcome lf = Cryptor({"--text", "--key-file=" + key, "--pcc-file=" + pcc}, unixEnds + "\n");
    ASSERT_EQ(lf.status, 0) << lf.err;
    EXPECT_EQ(lf.out, kGreekEmoji);

    // The same key and PCC given in the program itself open the message too.
    const cryptor::Outcome lib = LibraryText(enc.out, "correct horse", "p\xC3\xBC");
    EXPECT_EQ(lib.output, kGreekEmoji);
    EXPECT_EQ(lib.number, 0);
}

TEST_F(CliTextTest, KeyFromEnvironmentAndFilePrecedence) {
    // A message made by the library decrypts on the command line.
    const cryptor::Outcome made = LibraryText("from the library", "env key 42", "");
    ASSERT_EQ(made.number, 0);
    const std::string& message = made.output;

    const Outcome byEnv = Cryptor({"--text"}, message, {"CORVANE_KEY=env key 42"});
    EXPECT_EQ(byEnv.status, 0) << byEnv.err;
    EXPECT_EQ(byEnv.out, "from the library");

    // The key file wins over the environment.
    const std::string key = Write("key", "env key 42");
    const Outcome byFile =
        Cryptor({"--text", "--key-file", key}, message, {"CORVANE_KEY=something else"});
    EXPECT_EQ(byFile.status, 0) << byFile.err;
    EXPECT_EQ(byFile.out, "from the library");
}

TEST_F(CliTextTest, OperationErrorsGoToStandardErrorWithStatus1) {
    // A fixed prefix, so that the wrong key fails its check pair for certain.
    namespace tmb = text_message_builder;
    const std::string message = tmb::Armour(
        tmb::Encipher("right key", "pcc", tmb::Frame(tmb::Prefix(40), "HE0\rsecret text")));
    // The builder's message must first open with the right key, so that every failure below comes
    // from its case and not from the message.
    ASSERT_EQ(LibraryText(message, "right key", "pcc").output, "secret text");
    struct Case {
        const char* name;
        std::string input, key;
        std::vector<std::string> extra;
        std::string err;
    };
    // Every case passes its key through the environment. A missing PCC fails exactly like a wrong
    // key, with Error 33, and input that is only whitespace counts as no text.
    const Case cases[] = {
        {"wrong key", message, "wrong key", {},
         "Failed decoding the text (Error 33)\n" + std::string(cryptor::kWrongKeyDetail) + "\n"},
        {"missing PCC", message, "right key", {},
         "Failed decoding the text (Error 33)\n" + std::string(cryptor::kWrongKeyDetail) + "\n"},
        {"empty input", " \r\n", "right key", {}, "Cannot continue without text (Error 1)\n"},
        {"short key", "text", "abc", {},
         "Key too small/is repeating (Error 3)\n" + std::string(cryptor::kKeyRuleDetail) + "\n"},
        {"incomplete armour",
         "--- BEGIN ENCRYPT MESSAGE ---\r\nabc",
         "right key",
         {},
         "Crypto header or footer format incomplete/contains errors (Error 30)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each failure exits 1, writes nothing to standard output and prints the exact message,
        // ending in a newline, on standard error.
        const Outcome run = Cryptor({"--text"}, c.input, {"CORVANE_KEY=" + c.key});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
}

TEST_F(CliTextTest, WithoutAnyKeySourceItStopsWithError2) {
    // No key file, no CORVANE_KEY, and (own session) no terminal to ask on.
    const Outcome run = Cryptor({"--text"}, "some text");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Cannot continue without key (Error 2)\n");
}

// On a terminal the key is asked for without echo: the typed key must not
// appear on the terminal, and the message must open with it.
TEST_F(CliTextTest, PromptsForTheKeyWithoutEcho) {
    const std::string in = Write("stdin", "text typed elsewhere");
    const std::string out = (dir_ / "stdout").string();
    int master = -1;
    // forkpty gives the child a pseudo-terminal as its controlling terminal and standard streams,
    // and the parent talks to it through master.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    if (pid == 0) {
        // The message comes from a file; only the prompt uses the terminal.
        const int fin = open(in.c_str(), O_RDONLY);
        const int fout = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Exit codes 99 and 98 mark a failed open or exec in the child, and either one fails the
        // status check below.
        if (fin < 0 || fout < 0)
            _exit(99);
        // Standard input and output now point at the files, while standard error and the
        // controlling terminal stay on the pseudo-terminal.
        dup2(fin, 0);
        dup2(fout, 1);
        char* const argv[] = {const_cast<char*>(kProgram), const_cast<char*>("--text"), nullptr};
        // No key variable is in this environment, so the program can only get the key by asking.
        char* const envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
        execve(kProgram, argv, envp);
        _exit(98);
    }
    // Reads what the terminal shows until `want` appears or the child is done.
    std::string screen;
    // Gives up after 200 polls that saw no data, about 20 seconds of silence; polls that deliver
    // data do not count. An empty want reads until the child closes the terminal, when read
    // returns 0 or an error.
    auto readUntil = [&](const std::string& want) {
        for (int waited = 0;
             waited < 200 && (want.empty() || screen.find(want) == std::string::npos);) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                ++waited;
                continue;
            }
            char buf[256];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                return;  // the child closed the terminal
            screen.append(buf, static_cast<size_t>(n));
        }
    };
    // The prompt must appear before the key is typed. The write then reaches the child as typing
    // at a keyboard would.
    readUntil("Key: ");
    ASSERT_NE(screen.find("Key: "), std::string::npos) << screen;
    const std::string typed = "typed secret\n";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    // Everything the terminal shows is collected until the child is done, so any echo of the typed
    // key is in screen before the check.
    readUntil("");
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    close(master);

    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << wstatus;
    // With echo on, the terminal would have shown the typed key back, so its absence shows echo
    // was off.
    EXPECT_EQ(screen.find("typed secret"), std::string::npos) << screen;
    // The library opens the output file with the typed key minus its newline and an empty PCC.
    const cryptor::Outcome lib = LibraryText(Read(out), "typed secret", "");
    EXPECT_EQ(lib.output, "text typed elsewhere");
    EXPECT_EQ(lib.number, 0);
}

TEST_F(CliTextTest, BadArgumentsGiveUsageAndStatus2) {
    // The key file holds the same text as the environment key, so the check at the end finds a key
    // echoed from either source.
    const std::string key = Write("key", "abcdef");
    // Each case is wrong on its own: a stray word, an unknown option, a key in the arguments, a
    // missing option value, a repeated --key-file, --force or --text=yes, a call without --text,
    // or key and PCC files that do not exist.
    const std::vector<std::string> cases[] = {
        {"--text", "extra"},
        {"--text", "--bogus"},
        {"--text", "--key", "abcdef"},
        {"--text", "--key=abcdef"},
        {"--text", "--key-file"},
        {"--text", "--key-file", key, "--key-file", key},
        {"--text", "--force"},
        {"--text", "--text=yes"},
        {"--force"},
        {"plainword"},
        {"--text", "--key-file", (dir_ / "no such file").string()},
        {"--text", "--pcc-file", (dir_ / "no such file").string()},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        // A valid key is in the environment, so each refusal comes from the arguments and never
        // from a missing key.
        const Outcome run = Cryptor(args, "text", {"CORVANE_KEY=abcdef"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Usage: cryptor"), std::string::npos);
        EXPECT_EQ(run.err.find("abcdef\n"), std::string::npos);  // no key echoed back
    }
    // --help is no error: it exits 0 and prints the usage on standard output, not on standard
    // error.
    const Outcome help = Cryptor({"--help"}, "");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: cryptor"), std::string::npos);
}

TEST_F(CliTextTest, KeysInArgumentsGetOneRefusalInEveryForm) {
    // Three option names, each in the joined and the separate form, make six cases.
    const std::vector<std::string> cases[] = {
        {"--text", "--key", "abcdefg"},   {"--text", "--key=abcdefg"},
        {"--text", "--pcc=abcdefg"},      {"--text", "--pcc", "abcdefg"},
        {"--text", "--password=abcdefg"}, {"--text", "--password", "abcdefg"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[1]);
        // A different key is set in the environment, so a refusal cannot be caused by a missing
        // key.
        const Outcome run = Cryptor(args, "text", {"CORVANE_KEY=other key"});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("keys are not accepted on the command line"), std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("abcdefg"), std::string::npos) << "the secret is not repeated";
    }
}

TEST_F(CliTextTest, SecretFilesAreReadUpToALimit) {
    fs::create_directory(dir_ / "folder");
    // This file is 65537 bytes, one over the 64 KiB limit, and the next one is exactly 65536
    // bytes.
    const std::string big = Write("big", std::string((64u << 10) + 1, 'k'));
    const std::string limit = Write("limit", std::string(64u << 10, 'k'));
    struct Case {
        std::string file;
        const char* says;
    };
    // A directory fails on reading with the system's own error text. /dev/zero never ends, so only
    // the size limit stops it.
    const Case cases[] = {
        {(dir_ / "folder").string(), "Is a directory"},
        {"/dev/zero", "longer than 64 KiB"},
        {big, "longer than 64 KiB"},
    };
    // Both secret options go through the same limits.
    for (const char* option : {"--key-file", "--pcc-file"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(option) + " " + c.file);
            const Outcome run = Cryptor({"--text", option, c.file}, "text", {"CORVANE_KEY=abcdefg"});
            EXPECT_EQ(run.status, 2) << "a clean refusal, not a crash";
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        }
    }
    // A key of exactly the limit is a key.
    const Outcome atLimit = Cryptor({"--text", "--key-file", limit}, "text");
    EXPECT_EQ(atLimit.status, 1) << "refused as repeating, after it was read: " << atLimit.err;
    EXPECT_NE(atLimit.err.find("(Error 3)"), std::string::npos) << atLimit.err;
}

TEST_F(CliTextTest, InputBeyondTheTextLimitIsRefused) {
    const std::string key = Write("key", "a long enough key");
    // 67108865 bytes, one over 64 MiB. An input that is too long is an operation error (exit 1),
    // not an argument error.
    const Outcome run = Cryptor({"--text", "--key-file", key}, std::string((64u << 20) + 1, 'x'));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("longer than 64 MiB"), std::string::npos) << run.err;
}

TEST_F(CliTextTest, TheProcessNeverWritesACoreFile) {
    // Allow core files as far as this process may, so that only the program's
    // own setting can keep them off.
    struct rlimit core {};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
    // The soft limit is raised to the hard limit, so a zero seen later is the program's own
    // setting.
    core.rlim_cur = core.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &core), 0);

    int input[2];
    // The parent keeps the pipe's write end open, so the program blocks reading its input and
    // stays alive to be inspected.
    ASSERT_EQ(pipe(input), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(input[0], 0);
        close(input[1]);
        const std::string key = "CORVANE_KEY=abcdefg";
        char* const argv[] = {const_cast<char*>(kProgram), const_cast<char*>("--text"), nullptr};
        // Only the key variable is passed, so the key is in the program's memory while it waits.
        char* const envp[] = {const_cast<char*>(key.c_str()), nullptr};
        execve(kProgram, argv, envp);
        // 127 marks a failed exec.
        _exit(127);
    }
    close(input[0]);
    // The program waits for its input (with the key in memory) and must by
    // then have turned core files off.
    std::string limits;
    // Reads /proc/<pid>/limits up to 200 times, 10 ms apart (about 2 seconds), until the core size
    // line shows a 0 field before the end of that line.
    for (int tries = 0; tries < 200; ++tries) {
        limits = Read("/proc/" + std::to_string(pid) + "/limits");
        const size_t at = limits.find("Max core file size");
        if (at != std::string::npos && limits.find(" 0 ", at) < limits.find('\n', at)) break;
        usleep(10000);
    }
    const size_t at = limits.find("Max core file size");
    ASSERT_NE(at, std::string::npos) << limits;
    // Only the core file size line is checked, so a " 0 " elsewhere in the file cannot pass.
    const std::string line = limits.substr(at, limits.find('\n', at) - at);
    EXPECT_NE(line.find(" 0 "), std::string::npos) << line;

    kill(pid, SIGQUIT);  // a signal whose default action writes a core file
    close(input[1]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ASSERT_TRUE(WIFSIGNALED(wstatus)) << wstatus;
    // When SIGQUIT kills a process with core files off, its status must not carry the core-dump
    // flag.
    EXPECT_FALSE(WCOREDUMP(wstatus));
}

TEST_F(CliTextTest, LargeTextRoundTrip) {
    // The seed is fixed at 8, so the text is the same on every run.
    std::mt19937 rng(8);
    std::string text;
    const char* words[] = {"alpha ", "beta ", "\xCE\xB3\xCE\xAC\xCE\xBC\xCE\xBC\xCE\xB1 ", "\r\n",
                           "42 "};
    // Words are added until the text reaches 3 MiB, that is 3145728 bytes.
    while (text.size() < (3u << 20))
        text += words[rng() % 5];
    // The brackets keep whitespace off both ends. The program trims leading and trailing
    // whitespace, and a text built from spaces and CRLFs could otherwise start or end with them.
    text = "<" + text + ">";
    const std::string key = Write("key", "a long enough key");
    const Outcome enc = Cryptor({"--text", "--key-file", key}, text);
    ASSERT_EQ(enc.status, 0) << enc.err;
    const Outcome dec = Cryptor({"--text", "--key-file", key}, enc.out);
    ASSERT_EQ(dec.status, 0) << dec.err;
    // EXPECT_TRUE is used rather than EXPECT_EQ, so a failure does not print megabytes of text.
    EXPECT_TRUE(dec.out == text);
}

}  // namespace
