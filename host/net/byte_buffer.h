#pragma once
// A sequential binary writer or reader over bytes in memory, for scripts that build or parse messages.
//
// Wire format: integers little-endian (byte, unsigned 16-bit, signed 32-bit, signed 64-bit); floats and
// doubles IEEE 754 with the most significant byte first; strings as an unsigned 16-bit byte count and
// the UTF-8 bytes; byte arrays as a signed 32-bit count and the bytes.
//
// A buffer is in one mode for its whole life: write mode when made without data, read mode over the
// given bytes. Misuse (a write in read mode, a read in write mode, a read past the end, any use after
// Close, a string longer than 65535 bytes) throws std::runtime_error naming the operation; called from
// Lua through the binding, that becomes a Lua error with the same message. Nothing is changed by a call
// that throws.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "platform/reflect/fwd.h"

namespace Corvix {

class ByteBuffer final : public platform::Object {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Write mode, empty.
    ByteBuffer() = default;
    // Read mode over a copy of `data`; write mode when there is none.
    explicit ByteBuffer(std::optional<Bytes> data);

    static void Describe(platform::reflect::ClassBuilder<ByteBuffer>& c);

    void WriteByte(std::uint8_t v);
    void WriteShort(std::uint16_t v);
    void WriteInt(std::int32_t v);
    void WriteLong(std::int64_t v);
    void WriteFloat(float v);
    void WriteDouble(double v);
    void WriteString(std::string_view v);
    void WriteBytes(const Bytes& v);
    // The same image as WriteBytes, for a script's byte string.
    void WriteBuffer(const Bytes& strBuffer);

    std::uint8_t ReadByte();
    std::uint16_t ReadShort();
    std::int32_t ReadInt();
    std::int64_t ReadLong();
    float ReadFloat();
    double ReadDouble();
    std::string ReadString();
    Bytes ReadBytes();
    // The same as ReadBytes, as a script's byte string.
    Bytes ReadBuffer();

    // Everything written so far (write mode).
    Bytes ToBytes() const;
    // Nothing is held back in memory, so flushing only checks the mode (write mode).
    void Flush() const;
    // Drops the bytes; every later call throws. Closing again does nothing.
    void Close();

private:
    enum class Mode { Write, Read, Closed };

    void NeedWrite(std::string_view operation) const;
    // The next `count` bytes, advancing past them.
    const std::uint8_t* Take(std::string_view operation, std::size_t count);
    // A byte count of `size` bytes (unsigned 16-bit for 2, signed 32-bit for 4) and the bytes it
    // announces; a read that fails consumes nothing.
    std::span<const std::uint8_t> TakeCounted(std::string_view operation, int size);
    void PutLittle(std::uint64_t v, int size);
    std::uint64_t TakeLittle(std::string_view operation, int size);
    void PutBig(std::uint64_t v, int size);
    std::uint64_t TakeBig(std::string_view operation, int size);

    Mode mode = Mode::Write;
    Bytes stream;
    std::size_t position = 0;  // read mode: bytes consumed
};

}  // namespace Corvix
