#include "ondrel-studio/block_factory.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <memory>
#include <span>

#include <fmt/format.h>

#include "ondrel-studio/bank.hpp"
#include "ondrel-studio/block_controls.hpp"
#include "ondrel-studio/cabinet.hpp"
#include "ondrel-studio/engine.hpp"
#include "ondrel-studio/humbucker.hpp"
#include "ondrel-studio/looper.hpp"
#include "ondrel-studio/p90.hpp"
#include "ondrel-studio/shifter.hpp"
#include "ondrel-studio/slot.hpp"
#if ONDREL_WITH_SPICE
#include "ondrel-spice-schematic/schematic.hpp"
#include "ondrel-spice/netlist.hpp"
#include "ondrel-spice/solver.hpp"
#include "ondrel-spice/surrogate.hpp"
#endif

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

constexpr std::array<ControlDefault, 2> capture_controls{{{"Gain", 0.5f}, {"Volume", 0.5f}}};

BuildOutcome build_capture(const BuildInput& input, double rate, std::optional<float> input_dbu) {
#if ONDREL_WITH_NAM
    nam::NamResult<nam::NamModel> loaded = nam::load_capture(input.text);
    if (!loaded) return failed(loaded.error().text());
    nam::NamModel& model = *loaded;
    if (std::abs(static_cast<double>(model.sample_rate()) - rate) > 0.5) {
        return failed(fmt::format("captured at {} Hz, and the rig runs at {} Hz", plain_number(model.sample_rate()),
                                  plain_number(rate)));
    }
    const nam::NamMetadata& meta = model.metadata();
    double w = 1;
    if (meta.loudness && (!meta.gear_type || meta.gear_type->find("amp") != std::string::npos)) {
        w = std::pow(10.0, (-static_cast<double>(*meta.loudness) - 18.0) / 20.0);
    }
    const double c = calibration_factor(input_dbu);
    double m = 1;
    if (input_dbu) m = meta.input_level_dbu ? calibration_factor(*meta.input_level_dbu) : c;
    std::vector<p::Control> controls = merged(capture_controls, input);
    auto capture = std::make_unique<CaptureProcessor>(CaptureProcessor{std::move(model)});
    capture->gain_now = capture->gain_target = capture_gain(controls[0].value);
    capture->volume_now = capture->volume_target = capture_gain(controls[1].value);
    capture->input_scale = static_cast<float>(1 / m);
    capture->output_scale = static_cast<float>(w * c);
    capture->glide = static_cast<float>(1 - std::exp(-1 / (0.005 * rate)));
    return built(std::move(capture), std::move(controls));
#else
    (void)input;
    (void)rate;
    (void)input_dbu;
    return failed("capture blocks are not available yet");
#endif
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

// Calls `each` with every line of the text: cut at line feeds, a carriage return before one dropped.
template <class Each>
void for_each_line(std::string_view text, Each each) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (each(line)) return;
        start = end + 1;
    }
}

#if ONDREL_WITH_SPICE
// 1/sqrt(2 P Z) from the first fitting "* rated: P W into Z ohms" line, so that the peak voltage of
// the rated power into that load becomes full scale; 1 without one.
double rated_gain(std::string_view text) {
    double gain = 1;
    for_each_line(text, [&](std::string_view line) {
        constexpr std::string_view prefix = "* rated: ";
        if (!starts_with(line, prefix)) return false;
        const std::vector<std::string_view> w = words(line.substr(prefix.size()));
        if (w.size() < 5 || w[1] != "W" || w[2] != "into" || (w[4] != "ohms" && w[4] != "ohm")) return false;
        const std::optional<float> power = read_float(w[0]);
        const std::optional<float> load = read_float(w[3]);
        if (!power || !load || !(*power > 0) || !(*load > 0)) return false;
        gain = 1 / std::sqrt(2.0 * static_cast<double>(*power) * static_cast<double>(*load));
        return true;
    });
    return gain;
}

// Installs each network of the laws text in the device its signature numbers, then switches them
// all to the block's learned flag: a block on its devices' own laws keeps them ready for a later
// switch. Every network that cannot be installed is one warning; gives the number installed.
std::uint32_t install_laws(spice::Circuit& circuit, const LearnedLaws& laws, std::vector<std::string>& warnings) {
    spice::SpiceResult<spice::MicroNetworkSet> set = spice::MicroNetworkSet::parse(laws.text);
    if (!set) {
        warnings.push_back(fmt::format("learned laws not read: {}", set.error().display()));
        return 0;
    }
    std::uint32_t installed = 0;
    for (spice::MicroNetwork& network : set->networks) {
        const std::optional<std::uint64_t> device = network.device_number();
        if (!device) {
            warnings.push_back(fmt::format("learned law `{}` names no component", network.signature));
            continue;
        }
        std::string signature = network.signature;
        if (spice::SpiceResult<void> r = circuit.set_law(*device, std::move(network)); !r) {
            warnings.push_back(fmt::format("learned law `{}` left out: {}", signature, r.error().display()));
            continue;
        }
        ++installed;
    }
    circuit.set_learned(laws.learned);
    return installed;
}

BuildOutcome build_circuit(const BuildInput& input, double rate, std::optional<float> input_dbu) {
    std::string converted;
    std::string_view text = input.text;
    if (input.format == p::Format::schematic) {
        Result<spice::Schematic> schematic = spice::Schematic::parse(input.text);
        if (!schematic) return failed(schematic.error(), std::nullopt);
        Result<std::string> netlist_text = schematic->to_netlist("schematic");
        if (!netlist_text) return failed(netlist_text.error(), std::nullopt);
        converted = std::move(netlist_text).value();
        text = converted;
    }
    spice::SpiceResult<spice::Netlist> netlist = spice::Netlist::parse(text);
    if (!netlist) return failed(netlist.error().display(), std::nullopt);

    // The circuit's declared controls are its table.
    std::vector<ControlDefault> table;
    table.reserve(netlist->controls.size());
    for (const spice::CircuitControl& declared : netlist->controls) {
        table.push_back({declared.name, static_cast<float>(declared.value)});
    }
    std::vector<p::Control> controls = merged(table, input);

    Oversampler oversampler;
    oversampler.prepare(input.oversampling);
    const double circuit_rate = rate * static_cast<double>(1u << oversampler.stages());
    spice::SpiceResult<spice::Circuit> circuit = spice::Circuit::create(*netlist, circuit_rate);
    if (!circuit) return failed(circuit.error().display(), std::move(controls));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        (void)circuit->set_control(i, static_cast<double>(controls[i].value));
    }
    std::vector<std::string> warnings = std::move(netlist->warnings);
    const std::uint32_t learned = input.laws ? install_laws(*circuit, *input.laws, warnings) : 0;
    circuit->reset();

    const std::optional<float> loudness = netlist_loudness(text);
    double gain = rated_gain(text);
    if (loudness) gain *= std::pow(10.0, (-18.0 - static_cast<double>(*loudness)) / 20.0) * calibration_factor(input_dbu);

    const std::uint32_t latency = oversampler.latency();
    auto run = std::make_unique<CircuitProcessor>(std::move(circuit).value(), std::move(oversampler), rate,
                                                  static_cast<float>(gain));
    BuildOutcome out = built(std::move(run), std::move(controls), false, latency);
    out.build.warnings = std::move(warnings);
    out.build.learned = learned;
    return out;
}
#endif

}  // namespace

double calibration_factor(std::optional<float> input_dbu) {
    return input_dbu ? std::pow(10.0, *input_dbu / 20.0) * 0.775 * std::sqrt(2.0) : 1.0;
}

std::optional<float> netlist_loudness(std::string_view text) {
    std::optional<float> loudness;
    for_each_line(text, [&](std::string_view line) {
        constexpr std::string_view prefix = "* loudness: ";
        if (!starts_with(line, prefix)) return false;
        const std::vector<std::string_view> w = words(line.substr(prefix.size()));
        if (w.size() < 2 || w[1] != "dB") return false;
        const std::optional<float> l = read_float(w[0]);
        if (!l || !std::isfinite(*l)) return false;
        loudness = l;
        return true;
    });
    return loudness;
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

BuildOutcome build_block(const BuildInput& input, double rate, std::optional<float> input_dbu) {
    switch (input.format) {
        case p::Format::netlist:
        case p::Format::schematic:
#if ONDREL_WITH_SPICE
            return build_circuit(input, rate, input_dbu);
#else
            // An engine built without the circuit simulator cannot run circuits.
            return failed("circuit blocks are not available yet", std::nullopt);
#endif
        case p::Format::nam: return build_capture(input, rate, input_dbu);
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
