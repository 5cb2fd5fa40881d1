/*
 * Encodes form sections as a multipart/form-data body with its matching content type, and
 * percent-encodes text for use in a URL. EncodeMultipart first picks a boundary absent from the
 * sections' data, then writes each section's headers and raw bytes between delimiters. Names, file
 * names and content types pass through helpers that keep them from breaking out of their header
 * line.
 */
#include <algorithm>
#include <functional>
#include <random>

#include "platform/web/web_request.h"

namespace platform::web {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::string_view kBoundaryChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kBoundaryLength = 40;

std::string RandomBoundary() {
    std::random_device device;
    // Both bounds are inclusive, hence the -1.
    std::uniform_int_distribution<size_t> pick(0, kBoundaryChars.size() - 1);
    std::string boundary(kBoundaryLength, ' ');
    for (char& c : boundary) c = kBoundaryChars[pick(device)];
    return boundary;
}

bool Contains(const ByteBuffer& data, std::string_view part) {
    return std::search(data.begin(), data.end(),
                       std::boyer_moore_horspool_searcher(part.begin(), part.end())) != data.end();
}

// A quoted header parameter that cannot end its quotes or its line early.
std::string QuotedParameter(std::string_view text) {
    // A name such as a"b becomes a%22b. NUL is dropped, and other bytes, including "%" and UTF-8,
    // stay as they are.
    std::string out;
    for (char c : text) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else if (c != '\0')
            out += c;
    }
    return out;
}

std::string HeaderValue(std::string_view text) {
    std::string out(text);
    std::erase_if(out, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return out;
}

void Append(ByteBuffer& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

MultipartBody EncodeMultipart(const std::vector<FormSection>& sections) {
    MultipartBody result;
    // A boundary found inside a section's data would end that section early, so a new one is drawn
    // until none contains it.
    do {
        result.boundary = RandomBoundary();
    } while (std::any_of(sections.begin(), sections.end(),
                         [&](const FormSection& s) { return Contains(s.data, result.boundary); }));
    ByteBuffer& out = result.body;
    for (size_t i = 0; i < sections.size(); ++i) {
        const FormSection& section = sections[i];
        // The line break before a delimiter belongs to the delimiter, so data keeps its exact bytes.
        Append(out, i == 0 ? "--" : "\r\n--");
        Append(out, result.boundary);
        Append(out, "\r\nContent-Disposition: form-data");
        if (!section.name.empty()) Append(out, "; name=\"" + QuotedParameter(section.name) + "\"");
        if (!section.fileName.empty())
            Append(out, "; filename=\"" + QuotedParameter(section.fileName) + "\"");
        Append(out, "\r\n");
        std::string type = HeaderValue(section.contentType);
        // A file without a type is sent as plain bytes; a field that is not a file simply gets no
        // Content-Type line.
        if (type.empty() && !section.fileName.empty()) type = "application/octet-stream";
        if (!type.empty()) Append(out, "Content-Type: " + type + "\r\n");
        // The empty line ends the section's headers; it is needed even before empty data.
        Append(out, "\r\n");
        out.insert(out.end(), section.data.begin(), section.data.end());
    }
    Append(out, "\r\n--" + result.boundary + "--");
    result.contentType = "multipart/form-data; boundary=" + result.boundary;
    return result;
}

std::string EscapeUrl(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so that bytes from 0x80 up shift to a table index of 8 to 15 instead of a
        // negative one.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '_' || byte == '.' || byte == '~') {
            out += c;
        } else {
            // Everything else is escaped byte by byte: a space becomes %20, C3 A9 becomes %C3%A9.
            // "/" and "&" are escaped too, so pass single parts, not a whole URL.
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

}  // namespace platform::web
