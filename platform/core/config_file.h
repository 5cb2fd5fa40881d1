#pragma once
// Reading the configuration files a person writes (settings, profiles, templates): the whole text or the
// reason it cannot be had, and JSON syntax errors told in one plain line.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

// Reads the whole file into `text`. Nothing on success; otherwise why not, without the file's name:
// "no such file", "is a folder, not a file", "is not a regular file", or "cannot be read: " and the
// system's reason ("Permission denied", "Not a directory"). `text` is left alone on failure.
std::optional<std::string> ReadConfigFile(const std::filesystem::path& file, std::string& text);

// One line for a parse error of `text`: where it is (line and column) and what is wrong, with a word
// for the common causes (an empty file, a text that ends early as a truncated file does), instead of
// the parser's own message.
std::string JsonSyntaxError(std::string_view text, const nlohmann::json::parse_error& error);

// One line for anything the JSON reader throws while parsing `text`: a syntax error as above, or a
// number beyond a double's range ("invalid JSON: number overflow parsing '1e999'"). Readers catch
// nlohmann::json::exception, not only parse_error, so that such a number is an error and no abort.
std::string JsonReadError(std::string_view text, const nlohmann::json::exception& error);

}  // namespace platform
