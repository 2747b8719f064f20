// Packing and unpacking a request against copying the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "common/messaging/message_packet.h"
#include "common/text/system_texts.h"

namespace {

using vellora::messaging::MessagePacket;

// A typical request: the kind, a title and an address of the given length.
MessagePacket request(size_t addressLength) {
    MessagePacket p;
    p.append(vellora::text::systemTexts().songRequest);
    p.append("\xC7\xE7\xCC\xEC - \xD6\xDC\xBD\xDC\xC2\xD7");
    p.append(std::string(addressLength, 'u'));
    return p;
}

void BM_Pack(benchmark::State& state) {
    MessagePacket p = request(static_cast<size_t>(state.range(0)));
    size_t bytes = p.pack().size();
    for (auto _ : state) {
        std::string packed = p.pack();
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void BM_Unpack(benchmark::State& state) {
    std::string packed = request(static_cast<size_t>(state.range(0))).pack();
    MessagePacket p;
    for (auto _ : state) {
        p.unpack(packed);
        benchmark::DoNotOptimize(p.count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(packed.size()));
}

// The floor: copying the packed bytes into a fresh string.
void BM_Memcpy(benchmark::State& state) {
    std::string packed = request(static_cast<size_t>(state.range(0))).pack();
    for (auto _ : state) {
        std::string copy(packed.size(), '\0');
        std::memcpy(copy.data(), packed.data(), packed.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(packed.size()));
}

BENCHMARK(BM_Pack)->Arg(60)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Unpack)->Arg(60)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Memcpy)->Arg(60)->Arg(4096)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
