/*
 * Turns the command line into either a key generation or a packing run, and the outcome into an
 * exit status: 0 for success, 1 for a failed run, 2 for a command line it can't use. The keygen
 * form is recognised first by its exact argument count; otherwise the loop fills an Options value,
 * whose folders are made absolute before Pack gets it.
 */
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "corvix/version.h"
#include "tools/corvix-pack/pack.h"

namespace {
// The passphrase of an encrypted signing key comes from the environment, never from the command line
// (which other users can read).
std::string Passphrase() {
    // An unset variable and an empty one both come out as an empty text, which means no
    // passphrase.
    const char* text = std::getenv("CORVIX_PACK_PASSPHRASE");
    return text ? text : "";
}
}  // namespace

int main(int argc, char** argv) {
    Corvix::pack::Options options;
    if (argc == 3 && std::string(argv[1]) == "keygen") {
        std::string error;
        if (!Corvix::pack::WriteKeyPair(argv[2], Passphrase(), error)) {
            std::cerr << "corvix-pack: " << error << "\n";
            return 1;
        }
        std::cout << "wrote " << argv[2] << "/" << Corvix::pack::kPrivateKeyFile << " (keep it secret) and "
                  << argv[2] << "/" << Corvix::pack::kPublicKeyFile
                  << " (the hosts' ListPublicKey setting)\n";
        return 0;
    }
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << Corvix::pack::HelpText();
            return 0;
        }
        if (arg == "--version") {
            std::cout << "corvix-pack " << CORVIX_VERSION << "\n";
            return 0;
        }
        // An option given last, without its value, fails this test and ends in the final branch as
        // a usage error.
        if (arg == "--server" && i + 1 < argc) {
            options.server = argv[++i];
        } else if (arg == "--sign" && i + 1 < argc) {
            options.signingKey = argv[++i];
            options.passphrase = Passphrase();
        } else if (!arg.starts_with("-") && positional == 0) {
            options.source = arg;
            ++positional;
        } else if (!arg.starts_with("-") && positional == 1) {
            options.content = arg;
            ++positional;
        } else {
            // -1 can't equal the 2 tested below, so one unknown or surplus argument is enough to
            // get the usage text.
            positional = -1;
            break;
        }
    }
    if (positional != 2) {
        std::cerr
            << "usage: corvix-pack <source-dir> <content-dir> [--server <server-dir> [--sign <key.pem>]] | "
               "keygen <key-dir>  (see --help)\n";
        return 2;
    }
    // Messages name the folders plainly, whatever the working folder was.
    for (auto* path : {&options.source, &options.content})
        *path = std::filesystem::absolute(*path).lexically_normal();
    if (options.server) options.server = std::filesystem::absolute(*options.server).lexically_normal();
    std::string error;
    if (!Corvix::pack::Pack(options, error)) {
        std::cerr << "corvix-pack: " << error << "\n";
        return 1;
    }
    return 0;
}
