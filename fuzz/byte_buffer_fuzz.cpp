// The script-facing byte buffer in read mode. The first byte says how many of the next bytes are
// operations (each picks a read); the rest is the message. Reads that succeed are written back into a
// new buffer: that must give exactly the bytes they consumed, since a read that fails consumes nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "host/net/byte_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Corvix::ByteBuffer;
    if (size == 0) return 0;
    const std::size_t count = std::min<std::size_t>(data[0] & 0x3F, size - 1);
    const std::uint8_t* ops = data + 1;
    const ByteBuffer::Bytes message(data + 1 + count, data + size);

    ByteBuffer reader(message);
    ByteBuffer writer;
    for (std::size_t i = 0; i < count; ++i) {
        try {
            switch (ops[i] % 9) {
                case 0:
                    writer.WriteByte(reader.ReadByte());
                    break;
                case 1:
                    writer.WriteShort(reader.ReadShort());
                    break;
                case 2:
                    writer.WriteInt(reader.ReadInt());
                    break;
                case 3:
                    writer.WriteLong(reader.ReadLong());
                    break;
                case 4:
                    writer.WriteFloat(reader.ReadFloat());
                    break;
                case 5:
                    writer.WriteDouble(reader.ReadDouble());
                    break;
                case 6:
                    writer.WriteString(reader.ReadString());
                    break;
                case 7:
                    writer.WriteBytes(reader.ReadBytes());
                    break;
                case 8:
                    writer.WriteBuffer(reader.ReadBuffer());
                    break;
            }
        } catch (const std::runtime_error&) {
            // Past the end: documented, and the position stays.
        }
    }
    const ByteBuffer::Bytes written = writer.ToBytes();
    if (written.size() > message.size() || !std::equal(written.begin(), written.end(), message.begin()))
        std::abort();
    reader.Close();
    try {
        reader.ReadByte();
        std::abort();  // closed buffers refuse every call
    } catch (const std::runtime_error&) {
    }
    return 0;
}
