/*
 * Makes compressed copies of content and chooses which coding a reply should use. Compress hands
 * the bytes to the zlib or zstd wrapper for the requested Coding, while Negotiate splits a
 * client's Accept-Encoding text into items, turns their weights into whole thousandths and picks
 * the best coding the caller reports as available. Both rest on the same enum, and Negotiate
 * matches client names against ToString, so a coding's wire name is spelled in one place. No state
 * is kept between calls; a compressor failure comes back as an empty optional, and a header with
 * no usable coding gives Identity.
 */
#include "tools/content-coding/content_coding.h"

#include <zlib.h>
#include <zstd.h>

#include <climits>

#include <strings.h>

namespace Corvix::coding {
namespace {

// Copies are made once when content is published and sent many times: the slow, small settings pay.
constexpr int kGzipLevel = 9;
// 19 is the top of zstd's regular range; the levels above it use larger windows, which cost the
// decoder memory as well.
constexpr int kZstdLevel = 19;
// zlib's window bits for a gzip header (15 bits of window, +16 for the gzip wrapper).
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kGzipMemoryLevel = 9;

std::optional<std::string> Gzip(std::string_view bytes) {
    // zlib counts its input in a 32-bit uInt and the input goes in as one piece, so a larger size
    // is refused instead of being cut off by the cast below.
    if (bytes.size() > UINT_MAX) return std::nullopt;
    z_stream stream{};
    // No file name and a zero modification time in the header: the output depends on the bytes alone.
    if (deflateInit2(&stream, kGzipLevel, Z_DEFLATED, kGzipWindowBits, kGzipMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // deflateBound depends on the parameters set by deflateInit2, so it comes after it. With this
    // much room a single Z_FINISH call can complete the stream.
    std::string out(deflateBound(&stream, uLong(bytes.size())), '\0');
    // zlib declares its input pointer non-const but only reads through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // The stream is freed before the result is tested, so the failing path releases it too.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) return std::nullopt;
    return out;
}

std::optional<std::string> Zstd(std::string_view bytes) {
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    const std::size_t size = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), kZstdLevel);
    // The return value is either a size or an error code in the same integer, so it must be tested
    // before it is used to resize.
    if (ZSTD_isError(size)) return std::nullopt;
    out.resize(size);
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool Is(std::string_view text, std::string_view name) {
    // Views have no terminating zero, so the lengths are compared first; that also keeps "gz" from
    // matching "gzip".
    return text.size() == name.size() && strncasecmp(text.data(), name.data(), name.size()) == 0;
}

// A weight "0" to "1" with up to three decimals, in thousandths; nothing when malformed.
std::optional<int> Weight(std::string_view text) {
    if (text.empty() || (text[0] != '0' && text[0] != '1')) return std::nullopt;
    int thousandths = (text[0] - '0') * 1000;
    if (text.size() == 1) return thousandths;
    // Five characters is "0." plus three decimals, so "0.1234" is refused, while "1." passes with
    // no decimals.
    if (text[1] != '.' || text.size() > 5) return std::nullopt;
    int scale = 100;
    for (const char c : text.substr(2)) {
        if (c < '0' || c > '9') return std::nullopt;
        // "0.85" gives 0 + 8 * 100 + 5 * 10 = 850.
        thousandths += (c - '0') * scale;
        scale /= 10;
    }
    // The digits alone allow "1.001", which comes to 1001 here and is refused.
    if (thousandths > 1000) return std::nullopt;
    return thousandths;
}

}  // namespace

std::string_view ToString(Coding coding) {
    switch (coding) {
        case Coding::Gzip:
            return "gzip";
        case Coding::Zstd:
            return "zstd";
        case Coding::Identity:
            break;
    }
    return "identity";
}

std::string_view CopySuffix(Coding coding) {
    switch (coding) {
        case Coding::Gzip:
            return ".gz";
        case Coding::Zstd:
            return ".zst";
        case Coding::Identity:
            break;
    }
    return "";
}

std::optional<std::string> Compress(Coding coding, std::string_view bytes) {
    switch (coding) {
        case Coding::Gzip:
            return Gzip(bytes);
        case Coding::Zstd:
            return Zstd(bytes);
        case Coding::Identity:
            break;
    }
    return std::string(bytes);
}

Coding Negotiate(std::string_view acceptEncoding, const std::function<bool(Coding)>& available) {
    // Weights in thousandths for the named codings and for "*"; -1: not mentioned.
    int named[std::size(kCompressedCodings)] = {-1, -1};
    int wildcard = -1;
    while (!acceptEncoding.empty()) {
        const std::size_t comma = acceptEncoding.find(',');
        const std::string_view item = acceptEncoding.substr(0, comma);
        // The item is consumed before it is judged, so the `continue` below still moves on to the
        // next one.
        acceptEncoding.remove_prefix(comma == std::string_view::npos ? acceptEncoding.size() : comma + 1);
        const std::size_t semicolon = item.find(';');
        const std::string_view name = Trim(item.substr(0, semicolon));
        std::optional<int> weight = 1000;
        if (semicolon != std::string_view::npos) {
            const std::string_view parameter = Trim(item.substr(semicolon + 1));
            weight =
                parameter.size() > 2 && (parameter[0] == 'q' || parameter[0] == 'Q') && parameter[1] == '='
                    ? Weight(Trim(parameter.substr(2)))
                    : std::nullopt;
        }
        // A skipped item leaves its coding unmentioned, so "*" can still apply: "zstd;q=2,
        // *;q=0.5" gives zstd 500.
        if (!weight) continue;
        if (name == "*") wildcard = *weight;
        for (std::size_t i = 0; i < std::size(kCompressedCodings); ++i) {
            const Coding coding = kCompressedCodings[i];
            if (Is(name, ToString(coding)) || (coding == Coding::Gzip && Is(name, "x-gzip")))
                named[i] = *weight;
        }
    }
    Coding best = Coding::Identity;
    // Starting at 0 with a strict comparison rules out both refused (0) and unmentioned (-1)
    // codings, and lets the earlier coding win a tie.
    int bestWeight = 0;
    for (std::size_t i = 0; i < std::size(kCompressedCodings); ++i) {
        const int weight = named[i] >= 0 ? named[i] : wildcard;
        if (weight > bestWeight && available && available(kCompressedCodings[i])) {
            best = kCompressedCodings[i];
            bestWeight = weight;
        }
    }
    return best;
}

}  // namespace Corvix::coding
