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
};

// Builds every output. Each file is written under a temporary name and renamed into place; the same source
// gives byte-identical output. False, and the reason in error, when the source is not valid or a file
// cannot be written (outputs already renamed into place stay).
bool Pack(const Options& options, std::string& error);

// The command-line help, including the source layout and the formats.
std::string_view HelpText();

// Lower-case hexadecimal MD5 of the bytes.
std::string Md5Hex(std::string_view bytes);

}  // namespace Corvix::pack
