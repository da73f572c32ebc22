/*
 * Turns the process arguments into one text or file operation. Parse fills an Arguments record;
 * RunCommandLine then checks that the flags fit together and reads the optional PCC file.
 * ObtainKey finds the key, and the work goes to RunTextCommand or RunFileCommand. Argument
 * mistakes print the reason and the usage text and exit with 2. The key and PCC, and the copies
 * handed to the file command, are wiped before RunCommandLine returns.
 */
#include "cli/command_line.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/secret_input.h"
#include "cli/text_command.h"
#include "core/operation_status.h"
#include "core/secure_wipe.h"

#ifdef CRYPTOR_HAVE_FILE_COMMAND
#include "cli/file_command.h"
#endif

namespace {

// Exit status for bad arguments, matching the exit codes listed in the usage text.
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: cryptor                 open the encryption window\n"
    "       cryptor --text [--key-file FILE] [--pcc-file FILE]\n"
    "       cryptor --file SOURCE [TARGET] [--key-file FILE] [--pcc-file FILE] [--force] [--quiet]\n"
    "       cryptor --help | --version\n"
    "\n"
    "--text  encrypts standard input into an armoured message, or decrypts an\n"
    "        armoured message back into its text, and writes the result to\n"
    "        standard output.\n"
    "--file  encrypts or decrypts the file SOURCE, into TARGET if given.\n"
    "        --force replaces an existing TARGET. A progress bar goes to\n"
    "        standard error when that is a terminal; --quiet turns it off.\n"
    "\n"
    "The key is read from --key-file, else from the environment variable\n"
    "CORVANE_KEY, else asked for on the terminal. It is never taken from the\n"
    "command line, where other users of the machine could read it. The optional\n"
    "PCC (Private Crypto Code) is read from --pcc-file. One final line break in\n"
    "a key or PCC file is ignored; such files may hold at most 64 KiB.\n"
    "--text takes at most 64 MiB of standard input.\n"
    "\n"
    "Exit status: 0 done, 1 the operation failed (message on standard error),\n"
    "2 bad arguments.\n";

// Holds Parse's result. Text and file are checked against each other only afterwards, so both or
// neither may be set here. The optional file names tell "not given" apart from an empty name,
// which lets a repeated option be refused.
struct Arguments {
    bool text = false;
    bool file = false;
    bool force = false;
    bool quiet = false;
    bool help = false;
    std::optional<std::string> keyFile;
    std::optional<std::string> pccFile;
    // Non-option words in the order given: for --file, SOURCE and then an optional TARGET.
    std::vector<std::string> positional;
};

// Prints the reason and the whole usage text on standard error and yields the bad-arguments
// status, so callers can return it directly.
int UsageError(const std::string& why) {
    std::fprintf(stderr, "cryptor: %s\n\n%s", why.c_str(), kUsage);
    return kExitUsage;
}

// Parses argv[1..]; returns an error text, or nothing when the arguments parse.
std::optional<std::string> Parse(int argc, char** argv, Arguments& out) {
    bool optionsEnded = false;
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        // Plain words, an empty argument, a lone "-" and everything after "--" are positional.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            out.positional.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Options with a value, as "--opt VALUE" or "--opt=VALUE".
        std::string_view name = arg;
        std::optional<std::string> inlineValue;
        // Splits at the first "=", so "--key-file=a=b" names the file "a=b".
        if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            inlineValue = std::string(arg.substr(eq + 1));
        }
        auto takeValue = [&](std::optional<std::string>& slot) -> std::optional<std::string> {
            if (slot)
                return std::string(name) + " given twice";
            if (inlineValue) {
                slot = *inlineValue;
            } else if (k + 1 < argc) {
                slot = std::string(argv[++k]);
            } else {
                return std::string(name) + " needs a file name";
            }
            return std::nullopt;
        };
        // Before anything else: "--key=SECRET" is a key on the command line
        // as much as "--key SECRET" is.
        if (name == "--key" || name == "--pcc" || name == "--password" || name == "-k") {
            return "keys are not accepted on the command line (other users can read it); use "
                   "--key-file, CORVANE_KEY or the prompt";
        }
        if (name == "--key-file") {
            if (auto e = takeValue(out.keyFile))
                return e;
        } else if (name == "--pcc-file") {
            if (auto e = takeValue(out.pccFile))
                return e;
        } else if (inlineValue) {
            return std::string(name) + " takes no value";
        } else if (name == "--text") {
            out.text = true;
        } else if (name == "--file") {
            out.file = true;
        } else if (name == "--force") {
            out.force = true;
        } else if (name == "--quiet" || name == "-q") {
            out.quiet = true;
        } else if (name == "--help" || name == "-h") {
            out.help = true;
        } else {
            return "unknown option " + std::string(arg);
        }
    }
    return std::nullopt;
}

// The key: from its file, else the environment, else the terminal. Returns
// nothing after reporting why none could be had (1: no key source, 2: bad file).
std::optional<std::string> ObtainKey(const Arguments& args, int& status) {
    // A key file that cannot be read ends the search with status 2; there is no fallback to the
    // environment or the prompt.
    if (args.keyFile) {
        std::string error;
        auto key = cryptor::ReadSecretFile(*args.keyFile, error);
        if (!key) {
            status = UsageError("key file: " + error);
            return std::nullopt;
        }
        return key;
    }
    // A variable that is set is used even when it holds nothing, and then no prompt is shown.
    if (auto key = cryptor::SecretFromEnvironment())
        return key;
    if (auto key = cryptor::PromptSecret("Key: "))
        return key;
    // No file, no variable and no terminal to ask on.
    std::fprintf(stderr, "%s\n", cryptor::ErrorText(2, {}).c_str());
    // Status 1, an operation error, unlike the key-file failure above, which counts as bad
    // arguments.
    status = 1;
    return std::nullopt;
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
    Arguments args;
    if (auto error = Parse(argc, argv, args))
        return UsageError(*error);
    if (args.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Equal means both or neither flag was given; either way is an error.
    if (args.text == args.file)
        return UsageError("give either --text or --file");
    if (args.text && !args.positional.empty())
        return UsageError("--text reads standard input and takes no file names");
    if (args.text && (args.force || args.quiet))
        return UsageError("--force and --quiet apply to --file only");
    if (args.file && (args.positional.empty() || args.positional.size() > 2))
        return UsageError("--file needs SOURCE and at most one TARGET");
#ifndef CRYPTOR_HAVE_FILE_COMMAND
    if (args.file)
        return UsageError("--file is not available in this build");
#endif

    std::string pcc;
    // The PCC file is read before the key, so a bad PCC file is reported before any prompt
    // appears.
    if (args.pccFile) {
        std::string error;
        auto value = cryptor::ReadSecretFile(*args.pccFile, error);
        if (!value)
            return UsageError("PCC file: " + error);
        pcc = std::move(*value);
    }

    int status = 0;
    std::optional<std::string> key = ObtainKey(args, status);
    if (!key) {
        // The PCC may already hold the file's content, so it is wiped on this exit too.
        cryptor::SecureWipe(pcc);
        return status;
    }

    if (args.text) {
        status = cryptor::RunTextCommand(*key, pcc);
    }
#ifdef CRYPTOR_HAVE_FILE_COMMAND
    else {
        // The file command gets its own copies of key and PCC. These copies are wiped just after
        // it returns, and the originals are wiped below.
        cryptor::FileCommandArgs fileArgs;
        fileArgs.source = args.positional[0];
        if (args.positional.size() == 2)
            fileArgs.target = args.positional[1];
        fileArgs.key = *key;
        fileArgs.pcc = pcc;
        fileArgs.force = args.force;
        fileArgs.quiet = args.quiet;
        status = cryptor::RunFileCommand(fileArgs);
        cryptor::SecureWipe(fileArgs.key);
        cryptor::SecureWipe(fileArgs.pcc);
    }
#endif
    cryptor::SecureWipe(*key);
    cryptor::SecureWipe(pcc);
    return status;
}
