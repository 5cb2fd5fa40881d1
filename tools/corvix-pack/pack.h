#pragma once
// The content builder: turns a content source tree into the built-in content folder (and optionally the
// content server's tree). HelpText() documents the source layout.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Corvix::pack {

struct Options {
    std::filesystem::path source;
    std::filesystem::path content;
    std::optional<std::filesystem::path> server;
    // With a server tree: the Ed25519 private key (PEM file) that signs every list published there, and
    // the passphrase of an encrypted key.
    std::optional<std::filesystem::path> signingKey = std::nullopt;
    std::string passphrase = {};
};

// Builds every output. Each file is written under a temporary name and renamed into place; the same source
// gives byte-identical output. In the server tree, each file that shrinks under a content coding gets its
// compressed copy beside it, and with a signing key each list gets its signature "<list>.sig". False, and
// the reason in error, when the source or the key is not valid or a file cannot be written (outputs
// already renamed into place stay; a bad key is found before anything is written).
bool Pack(const Options& options, std::string& error);

// What a list's detached signature appends to the list's name.
inline constexpr std::string_view kSignatureSuffix = ".sig";
// The files `corvix-pack keygen` writes.
inline constexpr std::string_view kPrivateKeyFile = "list-signing-private.pem";
inline constexpr std::string_view kPublicKeyFile = "list-signing-public.pem";

struct KeyPair {
    std::string privatePem;  // PKCS#8, encrypted with AES-256 when a passphrase was given
    std::string publicPem;   // the text of the host's "ListPublicKey" setting
};
// A fresh Ed25519 key pair. Nothing, with the reason in error, when the crypto library fails.
std::optional<KeyPair> NewKeyPair(std::string_view passphrase, std::string& error);
// Writes a fresh pair into `folder` (made when missing): kPrivateKeyFile, readable by its owner only, and
// kPublicKeyFile. Refuses to replace either file.
bool WriteKeyPair(const std::filesystem::path& folder, std::string_view passphrase, std::string& error);
// The text of a signature file: the Base64 Ed25519 signature of exactly `bytes` by the private key, and a
// line break. Nothing, with the reason in error, when the text holds no Ed25519 private key or the
// passphrase does not open it.
std::optional<std::string> SignatureText(std::string_view privatePem, std::string_view passphrase,
                                         std::string_view bytes, std::string& error);

// The command-line help, including the source layout and the formats.
std::string_view HelpText();

// Lower-case hexadecimal MD5 of the bytes.
std::string Md5Hex(std::string_view bytes);

}  // namespace Corvix::pack
