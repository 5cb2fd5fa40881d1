// The realtime stream: frames split from a byte stream that arrives in pieces, and the parameter objects
// inside every frame read back into host values. The first byte sets the piece size and the frame limit.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/realtime/wire.h"

namespace {

namespace gp = google::protobuf;
using namespace platform::realtime;

// Reads every parameter object anywhere in the message, as the client does for the ones it delivers.
void ReadObjects(const gp::Message& message) {
    if (const auto* object = dynamic_cast<const wire::Object*>(&message)) {
        static_cast<void>(FromWire(*object));
        return;
    }
    const gp::Reflection& reflection = *message.GetReflection();
    std::vector<const gp::FieldDescriptor*> fields;
    reflection.ListFields(message, &fields);
    for (const gp::FieldDescriptor* field : fields) {
        if (field->cpp_type() != gp::FieldDescriptor::CPPTYPE_MESSAGE) continue;
        if (field->is_repeated()) {
            for (int i = 0; i < reflection.FieldSize(message, field); ++i)
                ReadObjects(reflection.GetRepeatedMessage(message, field, i));
        } else {
            ReadObjects(reflection.GetMessage(message, field));
        }
    }
}

// Every frame the reader yields, serialized again, and its final error.
std::vector<std::string> Drain(FrameReader& reader, bool read) {
    std::vector<std::string> frames;
    while (std::optional<wire::Frame> frame = reader.Next()) {
        if (read) ReadObjects(*frame);
        frames.push_back(frame->SerializeAsString());
    }
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = std::size_t(data[0] & 0x3F) + 1;
    const std::size_t limit = (data[0] & 0x40) ? 64 : kDefaultMaxFrameBytes;
    const char* stream = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;

    FrameReader whole(limit);
    whole.Append(stream, length);
    const std::vector<std::string> expected = Drain(whole, true);
    // Drained and sound: nothing whole is left waiting.
    if (whole.Error().empty() && whole.HasFrame()) std::abort();

    // The same stream in pieces yields the same frames and the same verdict.
    FrameReader pieces(limit);
    std::vector<std::string> got;
    for (std::size_t at = 0; at < length; at += piece) {
        pieces.Append(stream + at, std::min(piece, length - at));
        for (std::string& frame : Drain(pieces, false)) got.push_back(std::move(frame));
    }
    if (got != expected || pieces.Error() != whole.Error()) std::abort();
    return 0;
}
