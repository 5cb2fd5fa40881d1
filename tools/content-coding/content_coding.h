#pragma once
// Content codings shared by the packer, which publishes a compressed copy beside each file that shrinks, and
// the servers, which answer with such a copy and its Content-Encoding when the client accepts it. The copy
// of "a/b.qab" compressed with zstd is "a/b.qab.zst"; with gzip, "a/b.qab.gz".

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Corvix::coding {

enum class Coding { Identity, Gzip, Zstd };

// The codings that have compressed copies, in the order servers prefer them at equal weight.
inline constexpr Coding kCompressedCodings[] = {Coding::Zstd, Coding::Gzip};

// The Content-Encoding name: "identity", "gzip" or "zstd".
std::string_view ToString(Coding coding);
// What a file's compressed copy appends to its name: "", ".gz" or ".zst".
std::string_view CopySuffix(Coding coding);

// The bytes in that coding (Identity: unchanged), compressed hard since a copy is made once and sent
// often. The same bytes always give the same output. Nothing when the compressor fails.
std::optional<std::string> Compress(Coding coding, std::string_view bytes);

// The coding to answer a request with, from its Accept-Encoding value and the codings for which a copy is
// `available`: the acceptable one with the highest weight ("q"), zstd before gzip at equal weight. Names
// are case-insensitive, "x-gzip" is gzip, "*" stands for every coding not named and a weight of 0
// refuses; an item with a malformed weight is ignored. Identity when none is acceptable and available.
Coding Negotiate(std::string_view acceptEncoding, const std::function<bool(Coding)>& available);

}  // namespace Corvix::coding
