/*
 * Packs numbers, text and byte arrays into one byte vector, or unpacks them from it through a
 * moving position. A buffer built from data reads and cannot write; Close ends either use. No type
 * marks are stored, so reads must follow the order and types of the writes. Integers and counts
 * are little-endian, while floats and doubles are big-endian, and both sides must keep to that.
 * Misuse and short data throw std::runtime_error naming the operation.
 */
#include "host/net/byte_buffer.h"

#include "platform/reflect/registry.h"

#include <bit>
#include <limits>
#include <stdexcept>

namespace Corvix {

namespace {

// Being noreturn lets functions with a result, such as TakeCounted, end in a failure call without
// a return statement.
[[noreturn]] void Fail(std::string_view operation, std::string_view why) {
    throw std::runtime_error("ByteBuffer." + std::string(operation) + ": " + std::string(why));
}

[[noreturn]] void FailPastEnd(std::string_view operation, std::uint64_t wanted, std::size_t left) {
    Fail(operation, "read past the end (" + std::to_string(wanted) + " bytes wanted, " +
                        std::to_string(left) + " left)");
}

}  // namespace

// Present but empty data still makes a read buffer, whose first read fails; only an absent value
// leaves the mode at its default.
ByteBuffer::ByteBuffer(std::optional<Bytes> data) {
    if (!data) return;
    mode = Mode::Read;
    stream = std::move(*data);
}

// Called before any byte is appended, so a refused write leaves the stream unchanged.
void ByteBuffer::NeedWrite(std::string_view operation) const {
    if (mode == Mode::Read) Fail(operation, "the buffer is in read mode");
    if (mode == Mode::Closed) Fail(operation, "the buffer is closed");
}

// Every read passes through here. The position moves only after all checks succeed, and the
// returned pointer aims into the stream, so it must be used before Close releases the bytes.
const std::uint8_t* ByteBuffer::Take(std::string_view operation, std::size_t count) {
    if (mode == Mode::Write) Fail(operation, "the buffer is in write mode");
    if (mode == Mode::Closed) Fail(operation, "the buffer is closed");
    // The position never passes the stream's size, so this cannot wrap; comparing count with the
    // remainder also avoids an overflow that position + count could have.
    const std::size_t left = stream.size() - position;
    if (count > left)
        Fail(operation, "read past the end (" + std::to_string(count) + " bytes wanted, " +
                            std::to_string(left) + " left)");
    const std::uint8_t* at = stream.data() + position;
    position += count;
    return at;
}

// Reads a 2- or 4-byte count and then that many bytes, returned as a view into the stream that
// callers copy.
std::span<const std::uint8_t> ByteBuffer::TakeCounted(std::string_view operation, int size) {
    const std::size_t start = position;
    const std::uint64_t raw = TakeLittle(operation, size);
    // A 2-byte count is unsigned, 0 to 65535. A 4-byte one is signed, so FF FF FF FF becomes -1
    // and is refused as negative.
    const std::int64_t count = size == 2 ? std::int64_t(raw) : std::int64_t(std::int32_t(std::uint32_t(raw)));
    const std::size_t left = stream.size() - position;
    if (count >= 0 && std::uint64_t(count) <= left)
        return {Take(operation, std::size_t(count)), std::size_t(count)};
    // Goes back to before the count, so a failed read consumes nothing. For 05 00 61 62 as text,
    // the count is 5 with 2 bytes left: the position returns to 0 and the error says 5 wanted, 2
    // left.
    position = start;
    if (count < 0) Fail(operation, "negative byte count " + std::to_string(count));
    FailPastEnd(operation, std::uint64_t(count), left);
}

// Lowest byte first: 0x0102 with size 2 is stored as 02 01.
void ByteBuffer::PutLittle(std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) stream.push_back(std::uint8_t(v >> (8 * i)));
}

std::uint64_t ByteBuffer::TakeLittle(std::string_view operation, int size) {
    const std::uint8_t* at = Take(operation, std::size_t(size));
    std::uint64_t v = 0;
    // Each byte is widened before the shift, since shifting a plain int by 32 or more is
    // undefined.
    for (int i = 0; i < size; ++i) v |= std::uint64_t(at[i]) << (8 * i);
    return v;
}

// Highest byte first: 1.0f has the bits 0x3F800000 and is stored as 3F 80 00 00.
void ByteBuffer::PutBig(std::uint64_t v, int size) {
    for (int i = size - 1; i >= 0; --i) stream.push_back(std::uint8_t(v >> (8 * i)));
}

std::uint64_t ByteBuffer::TakeBig(std::string_view operation, int size) {
    const std::uint8_t* at = Take(operation, std::size_t(size));
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | at[i];
    return v;
}

// --- writing

void ByteBuffer::WriteByte(std::uint8_t v) {
    NeedWrite("WriteByte");
    stream.push_back(v);
}

void ByteBuffer::WriteShort(std::uint16_t v) {
    NeedWrite("WriteShort");
    PutLittle(v, 2);
}

// Negative values travel as two's complement: -2 is stored as FE FF FF FF, and ReadInt's casts
// turn it back into -2.
void ByteBuffer::WriteInt(std::int32_t v) {
    NeedWrite("WriteInt");
    PutLittle(std::uint32_t(v), 4);
}

void ByteBuffer::WriteLong(std::int64_t v) {
    NeedWrite("WriteLong");
    PutLittle(std::uint64_t(v), 8);
}

void ByteBuffer::WriteFloat(float v) {
    NeedWrite("WriteFloat");
    PutBig(std::bit_cast<std::uint32_t>(v), 4);
}

void ByteBuffer::WriteDouble(double v) {
    NeedWrite("WriteDouble");
    PutBig(std::bit_cast<std::uint64_t>(v), 8);
}

void ByteBuffer::WriteString(std::string_view v) {
    NeedWrite("WriteString");
    // A longer text would wrap its 16-bit count and corrupt everything read after it.
    if (v.size() > std::numeric_limits<std::uint16_t>::max())
        Fail("WriteString", "text of " + std::to_string(v.size()) + " bytes exceeds 65535");
    // The count is in bytes, not characters, and no terminator follows: "ab" is stored as 02 00 61
    // 62.
    PutLittle(v.size(), 2);
    stream.insert(stream.end(), v.begin(), v.end());
}

void ByteBuffer::WriteBytes(const Bytes& v) {
    NeedWrite("WriteBytes");
    // TakeCounted reads this count as signed, so a larger one would come back negative.
    if (v.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
        Fail("WriteBytes", "more bytes than a 32-bit count holds");
    PutLittle(v.size(), 4);
    stream.insert(stream.end(), v.begin(), v.end());
}

// Same layout as WriteBytes, so ReadBytes and ReadBuffer can each read it; errors carry the name
// WriteBytes.
void ByteBuffer::WriteBuffer(const Bytes& strBuffer) {
    WriteBytes(strBuffer);
}

// --- reading

std::uint8_t ByteBuffer::ReadByte() {
    return *Take("ReadByte", 1);
}

std::uint16_t ByteBuffer::ReadShort() {
    return std::uint16_t(TakeLittle("ReadShort", 2));
}

std::int32_t ByteBuffer::ReadInt() {
    return std::int32_t(std::uint32_t(TakeLittle("ReadInt", 4)));
}

std::int64_t ByteBuffer::ReadLong() {
    return std::int64_t(TakeLittle("ReadLong", 8));
}

float ByteBuffer::ReadFloat() {
    return std::bit_cast<float>(std::uint32_t(TakeBig("ReadFloat", 4)));
}

double ByteBuffer::ReadDouble() {
    return std::bit_cast<double>(TakeBig("ReadDouble", 8));
}

std::string ByteBuffer::ReadString() {
    const auto bytes = TakeCounted("ReadString", 2);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

ByteBuffer::Bytes ByteBuffer::ReadBytes() {
    const auto bytes = TakeCounted("ReadBytes", 4);
    return Bytes(bytes.begin(), bytes.end());
}

ByteBuffer::Bytes ByteBuffer::ReadBuffer() {
    return ReadBytes();
}

// --- the whole buffer

ByteBuffer::Bytes ByteBuffer::ToBytes() const {
    NeedWrite("ToBytes");
    return stream;
}

// Written bytes are already in the stream, so only the mode check remains.
void ByteBuffer::Flush() const {
    NeedWrite("Flush");
}

void ByteBuffer::Close() {
    mode = Mode::Closed;
    // Swapping with an empty temporary gives the memory back, which clear() need not do.
    Bytes().swap(stream);
    position = 0;
}

// The constructor's argument defaults to an absent value, so a script reads by passing data and
// omits it otherwise.
void ByteBuffer::Describe(platform::reflect::ClassBuilder<ByteBuffer>& c) {
    c.Name("Corvix.ByteBuffer")
        .Constructor<std::optional<Bytes>>(platform::reflect::Defaults(std::optional<Bytes>()))
        .Method("WriteByte", &ByteBuffer::WriteByte)
        .Method("WriteShort", &ByteBuffer::WriteShort)
        .Method("WriteInt", &ByteBuffer::WriteInt)
        .Method("WriteLong", &ByteBuffer::WriteLong)
        .Method("WriteFloat", &ByteBuffer::WriteFloat)
        .Method("WriteDouble", &ByteBuffer::WriteDouble)
        .Method("WriteString", &ByteBuffer::WriteString)
        .Method("WriteBytes", &ByteBuffer::WriteBytes)
        .Method("WriteBuffer", &ByteBuffer::WriteBuffer)
        .Method("ReadByte", &ByteBuffer::ReadByte)
        .Method("ReadShort", &ByteBuffer::ReadShort)
        .Method("ReadInt", &ByteBuffer::ReadInt)
        .Method("ReadLong", &ByteBuffer::ReadLong)
        .Method("ReadFloat", &ByteBuffer::ReadFloat)
        .Method("ReadDouble", &ByteBuffer::ReadDouble)
        .Method("ReadString", &ByteBuffer::ReadString)
        .Method("ReadBytes", &ByteBuffer::ReadBytes)
        .Method("ReadBuffer", &ByteBuffer::ReadBuffer)
        .Method("ToBytes", &ByteBuffer::ToBytes)
        .Method("Flush", &ByteBuffer::Flush)
        .Method("Close", &ByteBuffer::Close);
}

}  // namespace Corvix
