// The byte buffer's wire images, a full round trip, its errors as scripts see them, and byte swaps.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/net/byte_buffer.h"
#include "host/net/converter.h"
#include "host/net/net.h"
#include "platform/reflect/registry.h"

namespace Corvix::test {
namespace {

using Corvix::ByteBuffer;
using Bytes = ByteBuffer::Bytes;
using platform::reflect::Value;

// Fixes the layout byte by byte, because a round trip alone would not notice a change made to both
// writer and reader. Integers go low byte first, but float and double go high byte first: 1.0f is
// 0x3F800000 and is written 3F 80 00 00. Text has a two-byte length in front, byte arrays a
// four-byte count.
TEST(ByteBuffer, WireImages) {
    const struct {
        const char* name;
        std::function<void(ByteBuffer&)> write;
        Bytes image;
    } cases[] = {
        {"byte", [](ByteBuffer& b) { b.WriteByte(0xFE); }, {0xFE}},
        {"short 513", [](ByteBuffer& b) { b.WriteShort(513); }, {0x01, 0x02}},
        {"int 1", [](ByteBuffer& b) { b.WriteInt(1); }, {0x01, 0x00, 0x00, 0x00}},
        {"int -2", [](ByteBuffer& b) { b.WriteInt(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"long", [](ByteBuffer& b) { b.WriteLong(0x0102030405060708); }, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"float 1.0", [](ByteBuffer& b) { b.WriteFloat(1.0f); }, {0x3F, 0x80, 0x00, 0x00}},
        {"double 1.0", [](ByteBuffer& b) { b.WriteDouble(1.0); }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"empty string", [](ByteBuffer& b) { b.WriteString(""); }, {0x00, 0x00}},
        {"string", [](ByteBuffer& b) { b.WriteString("h\xC3\xA9"); }, {0x03, 0x00, 'h', 0xC3, 0xA9}},
        {"bytes",
         [](ByteBuffer& b) {
             // The count 2 goes first as a four-byte integer, then the two bytes themselves.
             b.WriteBytes({9, 8});
         },
         {0x02, 0x00, 0x00, 0x00, 9, 8}},
        {"buffer", [](ByteBuffer& b) { b.WriteBuffer({7}); }, {0x01, 0x00, 0x00, 0x00, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer buffer;
        c.write(buffer);
        EXPECT_EQ(buffer.ToBytes(), c.image);
    }
}

TEST(ByteBuffer, ReadsBackEverythingWritten) {
    ByteBuffer out;
    // Above 127, so it would come back negative if the byte were treated as signed; 65535 below
    // does the same for the short.
    out.WriteByte(200);
    out.WriteShort(65535);
    out.WriteInt(-123456789);
    // This is -(2^53 + 1), which a double cannot hold, so a detour through floating point on the
    // way would change it.
    out.WriteLong(-9007199254740993);
    out.WriteFloat(-2.5f);
    out.WriteDouble(3.141592653589793);
    // Four characters but five bytes; the length in front counts bytes.
    out.WriteString("caf\xC3\xA9");
    out.WriteBytes({0, 1, 255});
    out.WriteBuffer({});
    out.WriteString("");

    // Given bytes, the buffer is in read mode. The data carries no type marks, so the reads must
    // follow the order of the writes exactly.
    ByteBuffer in(out.ToBytes());
    EXPECT_EQ(in.ReadByte(), 200);
    EXPECT_EQ(in.ReadShort(), 65535);
    EXPECT_EQ(in.ReadInt(), -123456789);
    EXPECT_EQ(in.ReadLong(), -9007199254740993);
    EXPECT_EQ(in.ReadFloat(), -2.5f);
    EXPECT_EQ(in.ReadDouble(), 3.141592653589793);
    EXPECT_EQ(in.ReadString(), "caf\xC3\xA9");
    EXPECT_EQ(in.ReadBytes(), (Bytes{0, 1, 255}));
    EXPECT_EQ(in.ReadBuffer(), Bytes{});
    EXPECT_EQ(in.ReadString(), "");
    // Everything has been consumed, so even one more byte is past the end.
    EXPECT_THROW(in.ReadByte(), std::runtime_error);

    // Scripts make a reader by passing the bytes (a byte string), a writer by passing none.
    Corvix::net::RegisterClasses();
    const auto* info = platform::reflect::Registry::Find("Corvix.ByteBuffer");
    ASSERT_NE(info, nullptr);
    // The same image again, so the first byte read through the registry must be the 200 written
    // first.
    const Value bytes[] = {Value(out.ToBytes())};
    auto reader = info->Construct(bytes);
    ASSERT_TRUE(reader);
    EXPECT_EQ(info->Call(reader.Get().get(), "ReadByte", {}).Get(), Value(200));
    auto writer = info->Construct({});
    ASSERT_TRUE(writer);
    const Value one[] = {Value(1)};
    EXPECT_TRUE(info->Call(writer.Get().get(), "WriteByte", one));
}

// Through the registry, as a script calls it: misuse is a failed call naming the operation and the cause.
TEST(ByteBuffer, MisuseFailsTheScriptCall) {
    Corvix::net::RegisterClasses();
    const auto* info = platform::reflect::Registry::Find("Corvix.ByteBuffer");
    ASSERT_NE(info, nullptr);
    const struct {
        const char* name;
        // No value gives a buffer in write mode. An empty array is different: it gives read mode
        // with nothing to read.
        std::optional<Bytes> data;  // read mode over these
        bool close;
        const char* method;
        std::vector<Value> args;
        // Looked for inside the error text, so the registry may add words of its own around it.
        const char* message;
    } cases[] = {
        {"read in write mode",
         std::nullopt,
         false,
         "ReadInt",
         {},
         "ByteBuffer.ReadInt: the buffer is in write mode"},
        {"write in read mode",
         Bytes{},
         false,
         "WriteInt",
         {Value(1)},
         "ByteBuffer.WriteInt: the buffer is in read mode"},
        {"past the end",
         Bytes{1, 2},
         false,
         "ReadInt",
         {},
         "ByteBuffer.ReadInt: read past the end (4 bytes wanted, 2 left)"},
        {"string longer than its bytes",
         Bytes{5, 0, 'a'},
         false,
         "ReadString",
         {},
         "ByteBuffer.ReadString: read past the end (5 bytes wanted, 1 left)"},
        {"negative byte count",
         Bytes{0xFF, 0xFF, 0xFF, 0xFF},
         false,
         "ReadBytes",
         {},
         "ByteBuffer.ReadBytes: negative byte count -1"},
        {"text over 65535 bytes",
         std::nullopt,
         false,
         "WriteString",
         {Value(std::string(65536, 'x'))},
         "ByteBuffer.WriteString: text of 65536 bytes exceeds 65535"},
        {"after close", std::nullopt, true, "ToBytes", {}, "ByteBuffer.ToBytes: the buffer is closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer buffer(c.data);
        if (c.close) buffer.Close();
        // Called directly, the buffer throws; through the registry the exception must arrive as a
        // failed result with its message kept, so that a script's mistake does not unwind through
        // the host.
        const auto result = info->Call(&buffer, c.method, c.args);
        ASSERT_FALSE(result);
        EXPECT_NE(result.Error().find(c.message), std::string_view::npos) << result.Error();
    }
}

TEST(ByteBuffer, AFailedReadConsumesNothing) {
    // The length says 3 but two bytes follow it. ReadString finds this out after it has read the
    // length, so it has to step back over those two bytes before it throws.
    ByteBuffer in(Bytes{3, 0, 'a', 'b'});
    EXPECT_THROW(in.ReadString(), std::runtime_error);
    // Gets the length again, which proves the position was put back to the start.
    EXPECT_EQ(in.ReadShort(), 3);
    // Fails one step earlier: the count alone needs four bytes and two are left.
    EXPECT_THROW(in.ReadBytes(), std::runtime_error);
    EXPECT_EQ(in.ReadByte(), 'a');
}

TEST(Converter, SwapsBytes) {
    EXPECT_EQ(Converter::swapByteOrder(std::uint16_t(0x0102)), 0x0201);
    // As bytes, 00 00 00 01 becomes 01 00 00 00.
    EXPECT_EQ(Converter::swapByteOrder(std::int32_t(1)), 0x01000000);
    EXPECT_EQ(Converter::swapByteOrder(std::uint64_t(0x0102030405060708)), 0x0807060504030201u);
    // The machine here is little-endian.
    EXPECT_EQ(Converter::GetLittleEndian(std::int64_t(-2)), -2);
    // On a little-endian machine big-endian order means a swap, while the little-endian call above
    // returns its value unchanged.
    EXPECT_EQ(Converter::GetBigEndian(std::int16_t(0x0102)), 0x0201);
    // Registered by the host's class list; a test program registers it itself.
    const auto& info = platform::reflect::Register<Converter>();
    // The width decides the result: taken as a 32-bit integer, 1 becomes 0x01000000, whereas a
    // 16-bit version would give 0x0100.
    const Value args[] = {Value(1)};
    // No object is passed, as the method is static.
    const auto swapped = info.Call(nullptr, "GetBigEndian", args);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped.Get(), Value(0x01000000));
}

}  // namespace
}  // namespace Corvix::test
