// A typical script message (header, a few numbers, a name, a payload) written and read back through the
// byte buffer, beside the baseline of the same bytes packed by hand with memcpy into a reserved vector.

#include <benchmark/benchmark.h>

#include <cstring>

#include "host/net/byte_buffer.h"

namespace {

using Bytes = Corvix::ByteBuffer::Bytes;

const Bytes kPayload(64, 0x5A);
constexpr std::string_view kName = "player-name";

void ThroughByteBuffer(benchmark::State& state) {
    for (auto _ : state) {
        Corvix::ByteBuffer out;
        out.WriteShort(1001);
        out.WriteInt(42);
        out.WriteLong(1234567890123);
        out.WriteDouble(2.5);
        out.WriteString(kName);
        out.WriteBytes(kPayload);
        Corvix::ByteBuffer in(out.ToBytes());
        benchmark::DoNotOptimize(in.ReadShort() + in.ReadInt() + in.ReadLong() + in.ReadDouble());
        benchmark::DoNotOptimize(in.ReadString().size() + in.ReadBytes().size());
    }
}
BENCHMARK(ThroughByteBuffer);

// The baseline: the same image (native order, no checks), copied once and read back by memcpy.
void Baseline(benchmark::State& state) {
    for (auto _ : state) {
        Bytes out;
        out.reserve(128);
        const auto put = [&](const void* p, std::size_t n) {
            const auto* b = static_cast<const std::uint8_t*>(p);
            out.insert(out.end(), b, b + n);
        };
        const std::uint16_t cmd = 1001, nameSize = std::uint16_t(kName.size());
        const std::int32_t i = 42, payloadSize = std::int32_t(kPayload.size());
        const std::int64_t l = 1234567890123;
        const double d = 2.5;
        put(&cmd, 2), put(&i, 4), put(&l, 8), put(&d, 8), put(&nameSize, 2), put(kName.data(), kName.size());
        put(&payloadSize, 4), put(kPayload.data(), kPayload.size());
        const Bytes in = out;
        std::int64_t sum = 0;
        std::int64_t read = 0;
        std::memcpy(&read, in.data() + 6, 8);
        sum += read;
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(in.data() + 24), kName.size()));
        benchmark::DoNotOptimize(Bytes(in.end() - std::ptrdiff_t(kPayload.size()), in.end()));
    }
}
BENCHMARK(Baseline);

}  // namespace
