// corvix-rtserver: the reference realtime game server, for tests and the demo.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "corvix/version.h"
#include "platform/realtime/stream.h"
#include "tools/corvix-rtserver/server.h"

namespace {

// Goes to standard output for --help, and after the error text when --make-cert lacks its file
// options.
constexpr const char* kUsage =
    "usage: corvix-rtserver --port N [--scripts DIR [--sign-key FILE]] [--config FILE]\n"
    "                       [--tls-cert FILE --tls-key FILE]\n"
    "       corvix-rtserver --make-cert HOST --tls-cert FILE --tls-key FILE\n"
    "       corvix-rtserver --version\n"
    "       corvix-rtserver --hash-password NAME   (reads the password from standard input)\n"
    "\n"
    "Serves the realtime protocol on 127.0.0.1. --port 0 picks a free port; the first line of output is\n"
    "\"listening on <port>\". --scripts loads every *.lua of DIR (extension commands and timers); their\n"
    "server.sign uses the secret on the first line of the --sign-key file. --config reads "
    "zones,\n"
    "rooms, users files and limits from a JSON file (see tools/corvix-rtserver/README.md); without it one "
    "zone\n"
    "\"Bingo\" with the room \"Lobby\" accepts every login. --hash-password prints a users-file entry.\n"
    "--tls-cert and --tls-key (PEM) serve over TLS. --make-cert writes a new self-signed certificate for\n"
    "HOST and its key to those files and exits (for tests and development).\n"
    "SIGINT or SIGTERM stops the server cleanly.\n";

// A signal handler gets only the signal number, so the server has to be reachable through a
// global. It is set just while main runs the server.
Corvix::rtserver::Server* g_server = nullptr;

void OnSignal(int) {
    if (g_server) g_server->Stop();
}

// Returns the exit code 2, so main can write "return Fail(...)". Errors go to standard error
// because a caller reads the port from standard output.
int Fail(const std::string& text) {
    std::cerr << "corvix-rtserver: " << text << '\n';
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace Corvix::rtserver;
    std::optional<int> port;
    std::optional<std::string> scripts, signKey, configFile, hashName, tlsCert, tlsKey, certHost;
    // Options are handled in order, so an error before --help wins over it, and a repeated option
    // keeps its last value.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "corvix-rtserver " << CORVIX_VERSION << "\n";
            return 0;
        }
        // Every option from here on takes a value; one without a value has to be handled above, or
        // it would swallow the next argument.
        if (i + 1 >= argc) return Fail("missing value after " + arg + " (see --help)");
        const std::string value = argv[++i];
        if (arg == "--port") {
            char* end = nullptr;
            const long p = std::strtol(value.c_str(), &end, 10);
            // *end catches trailing text, as in "80x", and also "abc", where nothing is converted
            // and end stays at the start. A number too large for long is clamped by strtol and
            // fails the range check.
            if (value.empty() || *end || p < 0 || p > 65535) return Fail("bad port " + value);
            port = int(p);
        } else if (arg == "--scripts") {
            scripts = value;
        } else if (arg == "--sign-key") {
            signKey = value;
        } else if (arg == "--config") {
            configFile = value;
        } else if (arg == "--tls-cert") {
            tlsCert = value;
        } else if (arg == "--tls-key") {
            tlsKey = value;
        } else if (arg == "--make-cert") {
            certHost = value;
        } else if (arg == "--hash-password") {
            hashName = value;
        } else {
            return Fail("unknown option " + arg + " (see --help)");
        }
    }
    // This mode and --make-cert finish before the check for --port, so neither needs one.
    if (hashName) {
        std::string password;
        // The password is read from input, not taken as an argument, which would show in the
        // process list. The line break is not part of it.
        std::getline(std::cin, password);
        auto credential = MakeCredential(password);
        if (!credential) return Fail("cannot hash the password");
        std::cout << "{\"name\": \"" << *hashName << "\", \"salt\": \"" << credential->salt
                  << "\", \"hash\": \"" << credential->hash
                  << "\", \"iterations\": " << credential->iterations << "}\n";
        return 0;
    }
    std::string error;
    if (certHost) {
        if (!tlsCert || !tlsKey)
            return Fail(std::string("--make-cert needs --tls-cert and --tls-key\n") + kUsage);
        if (!platform::realtime::MakeSelfSignedPair(*certHost, *tlsCert, *tlsKey, error)) return Fail(error);
        return 0;
    }
    if (!port) return Fail("--port is required (see --help)");

    ServerConfig config = DefaultConfig();
    if (configFile) {
        auto loaded = LoadConfig(*configFile, error);
        if (!loaded) return Fail(error);
        // The loaded configuration replaces the default as a whole, including the zone "Bingo".
        config = std::move(*loaded);
    }
    // The command-line settings are applied after the file, so that replacing config cannot lose
    // them.
    config.port = *port;
    if (scripts) config.scripts = *scripts;
    if (signKey) config.signKey = *signKey;
    if (tlsCert) config.tlsCert = *tlsCert;
    if (tlsKey) config.tlsKey = *tlsKey;
    auto server = Server::Create(std::move(config), error);
    if (!server) return Fail(error);

    // Must be set before the handlers are installed, or a signal arriving between the two would
    // find no server and be ignored.
    g_server = server.get();
    // The braces zero the flags too. Without SA_RESTART, a blocking call that a signal interrupts
    // can return with EINTR.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Printed once the server exists, so --port 0 shows the port really chosen. std::endl flushes
    // it, since Run blocks and a reader on a pipe would otherwise wait.
    std::cout << "listening on " << server->Port() << std::endl;
    server->Run();
    // Cleared before the server is destroyed at the end of main, so a late signal finds null.
    g_server = nullptr;
    std::cout << "stopped" << std::endl;
    return 0;
}
