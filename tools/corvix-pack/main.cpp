#include <filesystem>
#include <iostream>
#include <string>

#include "corvix/version.h"
#include "tools/corvix-pack/pack.h"

int main(int argc, char** argv) {
    corvix::pack::Options options;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << corvix::pack::HelpText();
            return 0;
        }
        if (arg == "--version") {
            std::cout << "corvix-pack " << CORVIX_VERSION << "\n";
            return 0;
        }
        if (arg == "--server" && i + 1 < argc) {
            options.server = argv[++i];
        } else if (!arg.starts_with("-") && positional == 0) {
            options.source = arg;
            ++positional;
        } else if (!arg.starts_with("-") && positional == 1) {
            options.content = arg;
            ++positional;
        } else {
            positional = -1;
            break;
        }
    }
    if (positional != 2) {
        std::cerr << "usage: corvix-pack <source-dir> <content-dir> [--server <server-dir>]  (see --help)\n";
        return 2;
    }
    // Messages name the folders plainly, whatever the working folder was.
    for (auto* path : {&options.source, &options.content})
        *path = std::filesystem::absolute(*path).lexically_normal();
    if (options.server) options.server = std::filesystem::absolute(*options.server).lexically_normal();
    std::string error;
    if (!corvix::pack::Pack(options, error)) {
        std::cerr << "corvix-pack: " << error << "\n";
        return 1;
    }
    return 0;
}
