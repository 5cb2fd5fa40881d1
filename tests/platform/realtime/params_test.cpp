/*
 * Checks that a parameter set survives the trip through reflected values and through wire
 * messages, that typed reads fall back when the type does not fit, and that malformed values and
 * frames are refused. One sample set feeds the conversion and read tests. The frame test builds
 * byte streams by hand and pushes them through a reader, which hands out frames until a bad one
 * leaves it in a lasting error state.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>

#include "platform/realtime/params.h"
#include "platform/realtime/wire.h"

namespace platform::realtime {
namespace {

using reflect::Value;

// The nested set holds an array and a text of its own, so both conversions have to recurse to
// carry the sample over.
Params Sample() {
    Params inner;
    inner.PutText("name", "deep")
        .PutArray("list", {ParamValue{std::int32_t(1)}, ParamValue{std::string("two")}});
    Params p;
    // 1 << 40 does not fit in 32 bits, so a narrowed long would show. The text is given its
    // length, 6: three letters, two bytes for the accented one and the stray 0xff.
    p.PutInt("i", -7)
        .PutLong("l", 1ll << 40)
        .PutDouble("d", 2.5)
        .PutBool("b", true)
        .PutText("t", std::string("caf\xc3\xa9\xff", 6))  // not UTF-8 at the end
        .PutBytes("m", Bytes{0, 1, 255})
        .PutObject("o", inner);
    return p;
}

TEST(Params, ValueShapeAndWireAreLossless) {
    const Params p = Sample();
    auto back = ParamsFromValue(ToValue(p));
    ASSERT_TRUE(back) << back.Error();
    EXPECT_EQ(back.Get(), p);

    wire::Object object;
    ToWire(p, object);
    auto decoded = FromWire(object);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, p);
    EXPECT_EQ(decoded->GetText("t"), std::string("caf\xc3\xa9\xff", 6));

    // The documented shape: {key, type, value} triples.
    const Value shape = ToValue(p);
    // Entries keep the order of the puts, so index 1 is the second put, "l".
    const auto& list = *shape.As<Value::List>();
    EXPECT_EQ(list[1], (Value(Value::List{Value("l"), Value("long"), Value(std::int64_t(1) << 40)})));
}

TEST(Params, Reads) {
    Params p = Sample();
    p.PutLong("small", 5).PutText("i", "replaced");  // a put replaces in place
    EXPECT_EQ(p.Entries()[0].key, "i");
    const struct {
        const char* key;
        int asInt;
        double asDouble;
        std::string asText;
    } cases[] = {
        {"i", 0, 0, "replaced"},
        {"small", 5, 5, ""},
        {"l", 0, double(1ll << 40), ""},  // a long too big for an int
        {"d", 0, 2.5, ""},
        {"absent", 0, 0, ""},
    };
    // A getter that cannot represent the stored value gives its fallback, not an error or a
    // rounded number: 2.5 read as an int is 0, not 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(p.GetInt(c.key), c.asInt);
        EXPECT_EQ(p.GetDouble(c.key), c.asDouble);
        EXPECT_EQ(p.GetText(c.key), c.asText);
    }
    // Bytes are returned by pointer, so an absent key can be told from an empty value.
    EXPECT_EQ(p.GetBytes("absent"), nullptr);
    ASSERT_NE(p.GetBytes("m"), nullptr);
    EXPECT_EQ(*p.GetBytes("m"), (Bytes{0, 1, 255}));
    EXPECT_TRUE(p.Remove("m"));
    EXPECT_FALSE(p.Contains("m"));
}

TEST(Params, FromValueRefusesBadShapes) {
    auto entry = [](Value type, Value value) {
        return Value(Value::List{Value(Value::List{Value("k"), type, value})});
    };
    // Wraps an empty list in kMaxParamDepth + 1 object entries, which takes the nesting past the
    // limit.
    Value deep = Value::List{};
    for (int i = 0; i < kMaxParamDepth + 1; ++i)
        deep = Value::List{Value(Value::List{Value("k"), Value("object"), deep})};
    // Positions in the messages count from one, so the first entry is params[1]. Once the key is
    // known it is used instead, as in params.k[1] for the first array item.
    const struct {
        const char* name;
        Value value;
        const char* error;
    } cases[] = {
        {"not a list", Value(3), "must be a list"},
        {"short entry", Value(Value::List{Value(Value::List{Value("k"), Value("int")})}), "params[1]"},
        {"unknown type", entry(Value("float"), Value(1.0)), "unknown type \"float\""},
        {"int out of range", entry(Value("int"), Value(std::int64_t(1) << 40)), "out of range"},
        {"wrong kind", entry(Value("bool"), Value("yes")), "params.k: a bool cannot hold a string"},
        {"bad array item", entry(Value("array"), Value(Value::List{Value(1)})), "params.k[1]"},
        {"too deep", deep, "nested deeper"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = ParamsFromValue(c.value);
        ASSERT_FALSE(r);
        EXPECT_NE(r.Error().find(c.error), std::string_view::npos) << r.Error();
    }
}

// Makes only the four-byte big-endian length, so a size can be announced without a matching body.
// The explicit 4 keeps the zero bytes: 65 becomes 00 00 00 41.
std::string Prefix(std::uint32_t size) {
    const std::uint32_t be = htonl(size);
    return std::string(reinterpret_cast<const char*>(&be), 4);
}

TEST(FrameReader, SplitsStreamsAndRefusesBadFrames) {
    wire::Frame frame;
    frame.mutable_extension()->set_cmd("echo");
    std::string stream;
    AppendFrame(frame, stream);
    AppendFrame(frame, stream);

    FrameReader reader(64);
    int frames = 0;
    for (char c : stream) {  // one byte at a time: every split point
        reader.Append(&c, 1);
        // Next() gives nothing while a frame is incomplete, and that is not an error.
        while (auto f = reader.Next()) {
            EXPECT_EQ(f->extension().cmd(), "echo");
            ++frames;
        }
    }
    EXPECT_EQ(frames, 2);
    EXPECT_TRUE(reader.Error().empty());

    // The oversized case has no body: 65 against a limit of 64 is refused from the prefix alone.
    const struct {
        const char* name;
        std::string bytes;
        const char* error;
    } bad[] = {
        {"oversized", Prefix(65), "exceeds the limit of 64"},
        {"garbage", Prefix(3) + "\xff\xff\xff", "malformed"},
        {"empty frame", Prefix(0), "malformed"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        FrameReader r(64);
        r.Append(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(r.Next());
        EXPECT_NE(r.Error().find(c.error), std::string::npos) << r.Error();
        // A valid frame after the bad one must not revive the reader, since the frame boundaries
        // can no longer be relied on.
        std::string more;
        AppendFrame(frame, more);
        r.Append(more.data(), more.size());
        EXPECT_FALSE(r.Next()) << "a failed stream stays failed";
    }
}

}  // namespace
}  // namespace platform::realtime
