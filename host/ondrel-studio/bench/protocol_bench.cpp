// Reading and writing the protocol's largest lines: a 10 MB asset text, a whole rig of 128 blocks
// and the state that describes it.
#include "ondrel-studio/protocol.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace ondrel::protocol {
namespace {

std::string base64_like(std::size_t size) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(size, 'A');
    std::uint32_t x = 2463534242u;
    for (char& c : text) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = alphabet[x & 63];
    }
    return text;
}

void read_put_asset_10mb(benchmark::State& state) {
    const std::string text = base64_like(10u * 1000 * 1000);
    const std::string line = R"({"id":1,"type":"put_asset","asset":")" + asset_id(text) +
                             R"(","name":"Cabinet","form":"cabinet_4x12","format":"wav","text":")" + text + "\"}";
    for (auto _ : state) {
        auto request = parse_request(line);
        benchmark::DoNotOptimize(request);
        if (!request.ok()) state.SkipWithError(request.error().c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(read_put_asset_10mb)->Unit(benchmark::kMillisecond);

void asset_id_10mb(benchmark::State& state) {
    const std::string text = base64_like(10u * 1000 * 1000);
    for (auto _ : state) benchmark::DoNotOptimize(asset_id(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(asset_id_10mb)->Unit(benchmark::kMillisecond);

const char* control_names[] = {"Gain", "Bass", "Middle", "Treble", "Presence", "Master"};

std::string set_rig_line(int blocks) {
    std::string line = R"({"id":7,"type":"set_rig","setup":{"input_db":-3.5,"output_db":0,"blocks":[)";
    for (int b = 0; b < blocks; ++b) {
        if (b) line += ',';
        line += R"({"asset":")" + asset_id(std::to_string(b)) + R"(","bypassed":false,"oversampling":2,"controls":[)";
        for (int c = 0; c < 6; ++c) {
            if (c) line += ',';
            line += R"({"name":")" + std::string(control_names[c]) + R"(","value":0.)" + std::to_string(c + 1) + "}";
        }
        line += R"(],"laws":null,"learned":false})";
    }
    return line + "]}}";
}

void read_set_rig_128_blocks(benchmark::State& state) {
    const std::string line = set_rig_line(128);
    for (auto _ : state) {
        auto request = parse_request(line);
        benchmark::DoNotOptimize(request);
        if (!request.ok()) state.SkipWithError(request.error().c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(read_set_rig_128_blocks)->Unit(benchmark::kMicrosecond);

// The same rig with "type" last: the setup is checked first and read once the command is known.
void read_set_rig_128_blocks_type_last(benchmark::State& state) {
    std::string line = set_rig_line(128);
    const std::string type = R"("type":"set_rig",)";
    line.erase(line.find(type), type.size());
    line.insert(line.size() - 1, R"(,"type":"set_rig")");
    for (auto _ : state) {
        auto request = parse_request(line);
        benchmark::DoNotOptimize(request);
        if (!request.ok()) state.SkipWithError(request.error().c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(read_set_rig_128_blocks_type_last)->Unit(benchmark::kMicrosecond);

StateMessage state_of(int blocks) {
    StateMessage m;
    m.state.revision = 12345;
    m.state.rig.input_db = -3.5f;
    for (int b = 0; b < blocks; ++b) {
        Block block;
        block.id = static_cast<std::uint32_t>(b + 1);
        block.name = "Block " + std::to_string(b);
        block.form = Form::head;
        block.finish.color = "#202020";
        block.layout = {Place{"Gain", 0.2f, 0.5f, 1.0f, PlaceKind::knob, std::nullopt},
                        Place{"Master", 0.8f, 0.5f, 1.0f, PlaceKind::knob, std::nullopt}};
        block.format = Format::netlist;
        block.asset = asset_id(std::to_string(b));
        block.oversampling = 2;
        for (int c = 0; c < 6; ++c) block.controls.push_back(Control{control_names[c], 0.1f * static_cast<float>(c + 1)});
        block.build.latency = 12;
        m.state.rig.blocks.push_back(std::move(block));
    }
    m.state.io.input_devices = {Port{"in", "Input"}};
    m.state.io.output_devices = {Port{"out", "Output"}};
    m.state.io.sample_rates = {44100, 48000, 96000};
    m.state.io.buffer_sizes = {64, 128, 256};
    m.state.io.inputs = {Port{"1", "In 1"}, Port{"2", "In 2"}};
    return m;
}

void write_state_128_blocks(benchmark::State& state) {
    const Message message = state_of(128);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string line = to_json_line(message);
        bytes = line.size();
        benchmark::DoNotOptimize(line);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(write_state_128_blocks)->Unit(benchmark::kMicrosecond);

// The host's way: one line buffer kept from message to message.
void write_state_128_blocks_into_kept_buffer(benchmark::State& state) {
    const Message message = state_of(128);
    std::string line;
    for (auto _ : state) {
        to_json_line(message, line);
        benchmark::DoNotOptimize(line.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(write_state_128_blocks_into_kept_buffer)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ondrel::protocol
