#include "tools/content-coding/content_coding.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <set>
#include <string>

namespace Corvix::coding {
namespace {

std::string Gunzip(const std::string& bytes) {
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) return "<no inflater>";
    std::string out;
    char buffer[4096];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : "<corrupt>";
}

std::string Unzstd(const std::string& bytes) {
    const auto size = ZSTD_getFrameContentSize(bytes.data(), bytes.size());
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN) return "<no size>";
    std::string out(size, '\0');
    const std::size_t got = ZSTD_decompress(out.data(), out.size(), bytes.data(), bytes.size());
    return ZSTD_isError(got) || got != size ? "<corrupt>" : out;
}

TEST(ContentCoding, CompressedCopiesDecodeToTheSameBytesAndDependOnTheBytesAlone) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "login.qab|0123456789abcdef0123456789abcdef|" + std::to_string(i) + "\n";
    for (const std::string& bytes : {text, std::string(), std::string("x")}) {
        SCOPED_TRACE(bytes.size());
        const auto gz = Compress(Coding::Gzip, bytes);
        const auto zst = Compress(Coding::Zstd, bytes);
        ASSERT_TRUE(gz && zst);
        EXPECT_EQ(Gunzip(*gz), bytes);
        EXPECT_EQ(Unzstd(*zst), bytes);
        EXPECT_EQ(Compress(Coding::Gzip, bytes), gz) << "the same bytes give the same copy";
        EXPECT_EQ(Compress(Coding::Zstd, bytes), zst);
        EXPECT_EQ(Compress(Coding::Identity, bytes), bytes);
    }
    EXPECT_LT(Compress(Coding::Zstd, text)->size() * 10, text.size()) << "a list shrinks many times";
}

TEST(ContentCoding, Negotiate) {
    const std::set<Coding> both = {Coding::Gzip, Coding::Zstd}, gzipOnly = {Coding::Gzip}, none = {};
    const struct {
        const char* accept;
        const std::set<Coding>* available;
        Coding expected;
    } cases[] = {
        {"", &both, Coding::Identity},
        {"gzip", &both, Coding::Gzip},
        {"zstd, gzip", &both, Coding::Zstd},
        {"gzip, zstd", &both, Coding::Zstd},  // equal weight: the smaller copy
        {"deflate, gzip, br, zstd", &both, Coding::Zstd},
        {"zstd, gzip", &gzipOnly, Coding::Gzip},
        {"zstd, gzip", &none, Coding::Identity},
        {"ZSTD;Q=1, GZip", &both, Coding::Zstd},
        {"x-gzip", &both, Coding::Gzip},
        {"gzip;q=1, zstd;q=0.5", &both, Coding::Gzip},
        {"gzip;q=0.001, zstd;q=0", &both, Coding::Gzip},
        {"zstd;q=0", &both, Coding::Identity},
        {"*", &both, Coding::Zstd},
        {"*;q=0.5, zstd;q=0", &both, Coding::Gzip},
        {"*;q=0", &both, Coding::Identity},
        {"identity", &both, Coding::Identity},
        {"br", &both, Coding::Identity},
        {"zstd;q=2, gzip;q=0.1", &both, Coding::Gzip},      // a weight above 1 is malformed
        {"zstd;q=abc, gzip;q=0.1", &both, Coding::Gzip},    // so is one that is no number
        {"zstd;level=3, gzip;q=0.1", &both, Coding::Gzip},  // and a parameter that is no weight
        {" gzip ; q=0.8 ,, zstd ; q=0.9 ", &both, Coding::Zstd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accept);
        EXPECT_EQ(Negotiate(c.accept, [&](Coding coding) { return c.available->contains(coding); }),
                  c.expected);
    }
}

}  // namespace
}  // namespace Corvix::coding
