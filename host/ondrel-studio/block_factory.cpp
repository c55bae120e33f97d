#include "ondrel-studio/block_factory.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <memory>
#include <span>

#include "ondrel-studio/bank.hpp"
#include "ondrel-studio/block_controls.hpp"
#include "ondrel-studio/cabinet.hpp"
#include "ondrel-studio/humbucker.hpp"
#include "ondrel-studio/looper.hpp"
#include "ondrel-studio/p90.hpp"
#include "ondrel-studio/shifter.hpp"
#include "ondrel-studio/slot.hpp"

namespace ondrel::engine {

namespace p = ondrel::protocol;

namespace {

BuildOutcome failed(std::string error, std::optional<std::vector<p::Control>> controls = std::vector<p::Control>{}) {
    BuildOutcome out;
    out.build.error = std::move(error);
    out.controls = std::move(controls);
    return out;
}

std::vector<p::Control> merged(std::span<const ControlDefault> table, const BuildInput& input) {
    static const std::vector<p::Control> none;
    return default_controls(table, input.stored ? *input.stored : none);
}

constexpr std::array<ControlDefault, 8> looper_controls{{
    {"Level 1", 1.0f},
    {"Feedback 1", 1.0f},
    {"Level 2", 1.0f},
    {"Feedback 2", 1.0f},
    {"Level 3", 1.0f},
    {"Feedback 3", 1.0f},
    {"Level 4", 1.0f},
    {"Feedback 4", 1.0f},
}};

BuildOutcome built(BlockProcessor::State state, std::vector<p::Control> controls, bool stereo = false,
                   std::uint32_t latency = 0) {
    BuildOutcome out;
    out.build.stereo = stereo;
    out.build.latency = latency;
    out.controls = std::move(controls);
    out.slot = make_slot(BlockProcessor(std::move(state)));
    return out;
}

BuildOutcome build_cabinet(const BuildInput& input, double rate) {
    Result<CabinetResponse> response = load_cabinet(input.text, rate);
    if (!response) return failed(response.error());
    CabinetResponse& r = *response;
    BuildOutcome out;
    if (r.right) {
        auto pair = std::make_unique<CabinetPair>();
        pair->left.prepare(r.left);
        pair->right.prepare(*r.right);
        out = built(std::move(pair), {}, true, 64);
    } else {
        auto one = std::make_unique<Convolver>();
        one->prepare(r.left);
        out = built(std::move(one), {}, false, 64);
    }
    out.build.warnings = std::move(r.warnings);
    return out;
}

template <class Pickup>
BuildOutcome build_pickup(const BuildInput& input, double rate) {
    std::vector<p::Control> controls = merged(pickup_controls, input);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        controls[i].value = round_pickup_control(static_cast<std::uint32_t>(i), controls[i].value);
    }
    auto pickup = std::make_unique<Pickup>();
    const std::array<float, 2> defaults{pickup_controls[0].value, pickup_controls[1].value};
    pickup->prepare(rate, defaults);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        pickup->set_control(static_cast<std::uint32_t>(i), controls[i].value);
    }
    return built(std::move(pickup), std::move(controls));
}

bool starts_with(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

std::optional<float> read_float(std::string_view word) {
    float v = 0;
    const char* end = word.data() + word.size();
    auto [at, ec] = std::from_chars(word.data(), end, v);
    if (ec != std::errc{} || at != end) return std::nullopt;
    return v;
}

}  // namespace

double calibration_factor(std::optional<float> input_dbu) {
    return input_dbu ? std::pow(10.0, *input_dbu / 20.0) * 0.775 * std::sqrt(2.0) : 1.0;
}

std::optional<float> netlist_loudness(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        constexpr std::string_view prefix = "* loudness: ";
        if (starts_with(line, prefix)) {
            const std::vector<std::string_view> w = words(line.substr(prefix.size()));
            if (w.size() >= 2 && w[1] == "dB") {
                if (auto l = read_float(w[0]); l && std::isfinite(*l)) return l;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> oversampling_note(p::Format format, std::uint32_t factor) {
    if (factor == 1) return std::nullopt;
    switch (format) {
        case p::Format::netlist:
        case p::Format::schematic: return std::nullopt;
        case p::Format::nam: return "a capture runs at the rate it was made at";
        case p::Format::wav: return "a cabinet runs at the rig's rate: its response is brought to it";
        case p::Format::laws: return "learned laws are not a block";
        default: return "this block runs at the rig's rate";
    }
}

BuildOutcome build_block(const BuildInput& input, double rate, std::optional<float> /*input_dbu*/) {
    switch (input.format) {
        case p::Format::netlist:
        case p::Format::schematic:
            // Circuits need the circuit simulator, which this engine is not built with yet.
            return failed("circuit blocks are not available yet", std::nullopt);
        case p::Format::nam: return failed("capture blocks are not available yet");
        case p::Format::wav: return build_cabinet(input, rate);
        case p::Format::looper: {
            auto looper = std::make_unique<Looper>();
            looper->prepare(rate);
            std::vector<p::Control> controls = default_controls(std::span<const ControlDefault>(looper_controls),
                                                                std::vector<p::Control>{});
            return built(std::move(looper), std::move(controls));
        }
        case p::Format::octaver: {
            std::vector<p::Control> controls = merged(octaver_controls, input);
            auto octaver = std::make_unique<Octaver>();
            octaver->prepare(rate);
            for (std::size_t i = 0; i < octaver_controls.size(); ++i) octaver->set_control(i, octaver_controls[i].value);
            for (std::size_t i = 0; i < controls.size(); ++i) octaver->set_control(i, controls[i].value);
            return built(std::move(octaver), std::move(controls), true);
        }
        case p::Format::harmonizer: {
            std::vector<p::Control> controls = merged(harmonizer_controls, input);
            auto harmonizer = std::make_unique<Harmonizer>();
            harmonizer->prepare(rate);
            for (std::size_t i = 0; i < controls.size(); ++i) harmonizer->set_control(i, controls[i].value);
            return built(std::move(harmonizer), std::move(controls), true);
        }
        case p::Format::humbucker: return build_pickup<Humbucker>(input, rate);
        case p::Format::p90: return build_pickup<P90>(input, rate);
        case p::Format::laws: return failed(std::string(laws_not_a_block));
    }
    return failed("unknown format");
}

}  // namespace ondrel::engine
