/*
 * Turns file and JSON failures into one-line reasons that a caller can put after a file name.
 * ReadConfigFile collects the bytes in a local string and hands them over only once the end of the
 * file is reached. JsonReadError passes syntax errors on to JsonSyntaxError, which needs the very
 * text that was parsed, because it counts lines up to the parser's byte offset.
 */
#include "platform/core/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

std::string SystemReason(int error) {
    return "cannot be read: " + std::string(std::strerror(error));
}

// Line and column (both from 1) of the byte at `offset`.
std::string Location(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const std::size_t line = 1 + std::size_t(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lineStart = before.rfind('\n');
    // For "{\n  x" and offset 4, the last newline is at 1, so the line starts at 2 and the column
    // is 4 - 2 + 1 = 3. Columns count bytes, so a multi-byte UTF-8 letter takes more than one.
    const std::size_t column = offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

std::optional<std::string> ReadConfigFile(const std::filesystem::path& file, std::string& text) {
    // Opening a folder for reading succeeds, so fstat has to tell folders and special files apart
    // afterwards.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? std::string("no such file") : SystemReason(errno);
    struct stat info {};
    std::optional<std::string> problem;
    if (::fstat(fd, &info) != 0) {
        problem = SystemReason(errno);
    } else if (S_ISDIR(info.st_mode)) {
        problem = "is a folder, not a file";
    } else if (!S_ISREG(info.st_mode)) {
        problem = "is not a regular file";
    }
    std::string bytes;
    char buffer[8192];
    while (!problem) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before any data came; trying again loses nothing.
            if (errno == EINTR) continue;
            // The reason is built before close, which may overwrite errno.
            problem = SystemReason(errno);
        } else {
            bytes.append(buffer, std::size_t(n));
        }
    }
    ::close(fd);
    if (problem) return problem;
    text = std::move(bytes);
    return std::nullopt;
}

std::string JsonSyntaxError(std::string_view text, const nlohmann::json::parse_error& error) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return "the file is empty, not JSON";
    // The parser counts the byte it stopped at from 1; past the end means the text ran out.
    const std::size_t offset = error.byte > 0 ? error.byte - 1 : 0;
    // For the text "[1," the parser stops past the last byte, so the end of the text is reported.
    if (offset >= text.size()) {
        return "the JSON ends before it is complete (" + Location(text, text.size()) +
               "): is the file cut short?";
    }
    // The parser's text is "[json.exception...] parse error at ...: syntax error while parsing X - why".
    std::string_view what = error.what();
    const std::size_t dash = what.rfind(" - ");
    std::string why = dash == std::string_view::npos ? "unexpected text" : std::string(what.substr(dash + 3));
    return "invalid JSON at " + Location(text, offset) + ": " + why;
}

std::string JsonReadError(std::string_view text, const nlohmann::json::exception& error) {
    if (const auto* syntax = dynamic_cast<const nlohmann::json::parse_error*>(&error))
        return JsonSyntaxError(text, *syntax);
    // The library's text carries its own bracketed id first.
    std::string_view what = error.what();
    // Cuts through the first "] ", leaving the library's message without its id; a text without
    // one stays whole.
    if (const auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
    return "invalid JSON: " + std::string(what);
}

}  // namespace platform
