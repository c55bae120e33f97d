/*
 * Reads a text set of small neural networks that give a device's port currents from its port
 * voltages, and evaluates them with their derivatives. MicroNetworkSet::parse walks the lines in a
 * fixed order, read_network fills a draft, and check_micro_network tests it before pack_layer lays
 * out the weights. The evaluation does no checks of its own: its fixed arrays and divisions depend
 * on the limits tested there. law_weight then tells how far to use a network at given voltages,
 * and blend_laws mixes its currents and Jacobian into those of another law.
 */
#include "ondrel-spice/surrogate.hpp"

#include "ondrel-spice/linalg.hpp"
#include "ondrel-spice/text.hpp"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <utility>

namespace ondrel::spice {
namespace {

SpiceError file_error(std::string detail) { return SpiceError::unsupported("micro network file: " + detail); }
SpiceError network_error(std::string detail) { return SpiceError::unsupported("micro network: " + detail); }

// Byte length of the Unicode white-space character at pos, or 0 when there is none.
std::size_t space_length(std::string_view t, std::size_t pos) {
    // Reading past the end gives 0, which matches none of the bytes below, so a sequence cut off
    // at the end is not taken for white space. The cast keeps bytes above 0x7F from turning
    // negative.
    const auto at = [&](std::size_t i) { return i < t.size() ? static_cast<unsigned char>(t[i]) : 0u; };
    const unsigned c = at(pos);
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
    // These are UTF-8 sequences: C2 A0, for instance, is the no-break space U+00A0 and takes two
    // bytes.
    if (c == 0xC2 && (at(pos + 1) == 0x85 || at(pos + 1) == 0xA0)) return 2;
    if (c == 0xE1 && at(pos + 1) == 0x9A && at(pos + 2) == 0x80) return 3;
    if (c == 0xE2 && at(pos + 1) == 0x80) {
        const unsigned d = at(pos + 2);
        if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;
    }
    if (c == 0xE2 && at(pos + 1) == 0x81 && at(pos + 2) == 0x9F) return 3;
    if (c == 0xE3 && at(pos + 1) == 0x80 && at(pos + 2) == 0x80) return 3;
    return 0;
}

// The tokens of a text separated by white space.
std::vector<std::string_view> split_white(std::string_view t) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < t.size()) {
        if (const std::size_t n = space_length(t, pos)) {
            pos += n;
            continue;
        }
        // Moving byte by byte cannot split a valid UTF-8 character, because the bytes that start a
        // white-space sequence never occur as continuation bytes. The tokens are views into t and
        // live only as long as its text.
        const std::size_t begin = pos;
        while (pos < t.size() && space_length(t, pos) == 0) ++pos;
        out.push_back(t.substr(begin, pos - begin));
    }
    return out;
}

// An optional "+", then one or more digits, within 64 bits.
std::optional<std::uint64_t> read_unsigned(std::string_view t) {
    // Only one sign is removed, so `++5` fails the digit test, as does `-1`.
    if (t.starts_with('+')) t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // Digits alone can still overflow: 18446744073709551616, one above the largest 64-bit value,
    // is refused here rather than wrapped.
    if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
    return value;
}

// Created once on first use and kept for the whole run. With it the decimal separator is a point
// whatever locale the program has set, so `1.5` reads the same everywhere.
locale_t c_locale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// A decimal number (optional sign, digits and fraction, exponent) or a spelling of infinity or
// not-a-number, rounded once to T.
template <class T>
std::optional<T> read_real(std::string_view t) {
    std::string_view body = t;
    // from_chars takes no leading plus, so it is removed here. A second sign must then be refused,
    // or `+-1` would read as -1.
    if (body.starts_with('+')) {
        body.remove_prefix(1);
        if (body.starts_with('-') || body.starts_with('+')) return std::nullopt;
    }
    if (body.empty()) return std::nullopt;
    // The probe only checks the spelling and its value is dropped. from_chars must consume the
    // whole token, which rules out things strtod would accept, such as leading spaces or `0x10`.
    // Out of range is allowed: `1e999` goes on and becomes infinity.
    double probe = 0;
    const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), probe);
    if (ptr != body.data() + body.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        return std::nullopt;
    }
    // strtod/strtof round correctly and give infinity or zero out of range.
    const std::string copy(body);
    // Going straight to float avoids rounding to double first and then again, which can end on a
    // neighbouring float. The string copy supplies the terminating zero these calls need.
    if constexpr (std::is_same_v<T, float>) {
        return strtof_l(copy.c_str(), nullptr, c_locale());
    } else {
        return strtod_l(copy.c_str(), nullptr, c_locale());
    }
}

bool blank(std::string_view line) { return trim(line).empty(); }

// The lines of a text, split at line feeds, a carriage return before a line feed dropped.
class LineCursor {
public:
    // The lines are views, so the text must outlive the cursor. A text that ends in a line feed
    // gives one last empty line, which next() skips.
    explicit LineCursor(std::string_view text) {
        std::size_t pos = 0;
        while (true) {
            const std::size_t end = text.find('\n', pos);
            std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
            if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
            lines_.push_back(line);
            if (end == std::string_view::npos) break;
            pos = end + 1;
        }
    }

    // The next non-blank line, or nothing at the end of the text.
    std::optional<std::string_view> next() {
        // at_ moves past a line before it is returned, so no line comes out twice and readers must
        // ask for the keys in the order of the file.
        while (at_ < lines_.size()) {
            const std::string_view line = lines_[at_++];
            if (!blank(line)) return line;
        }
        return std::nullopt;
    }

private:
    std::vector<std::string_view> lines_;
    std::size_t at_ = 0;
};

// Uses up a line even if the key does not match. The key must start in the first column, as the
// line is not trimmed before the comparison. What follows the key is returned trimmed, as an owned
// string.
SpiceResult<std::string> expect_key(LineCursor& cursor, std::string_view key) {
    const auto line = cursor.next();
    if (!line) return file_error("ends early");
    if (!line->starts_with(key)) return file_error(fmt::format("expected `{}`", key));
    return std::string(trim(line->substr(key.size())));
}

SpiceResult<std::uint64_t> read_count(std::string_view value) {
    if (const auto count = read_unsigned(value)) return *count;
    return file_error("a count is not a number");
}

template <class T>
SpiceResult<std::vector<T>> read_list(std::string_view value) {
    std::vector<T> out;
    // A value without tokens gives an empty list, not an error; the lengths are compared with the
    // ports and layer sizes later, in check_micro_network.
    for (const std::string_view token : split_white(value)) {
        const auto number = read_real<T>(token);
        if (!number) return file_error("a value is not a number");
        out.push_back(*number);
    }
    return out;
}

template <class T>
SpiceResult<std::vector<T>> keyed_list(LineCursor& cursor, std::string_view key) {
    auto value = expect_key(cursor, key);
    if (!value) return std::move(value).error();
    return read_list<T>(*value);
}

SpiceResult<std::uint64_t> keyed_count(LineCursor& cursor, std::string_view key) {
    auto value = expect_key(cursor, key);
    if (!value) return std::move(value).error();
    return read_count(*value);
}

SpiceResult<MicroNetwork> read_network(LineCursor& cursor) {
    MicroNetworkDraft d;
    auto signature = expect_key(cursor, "signature");
    if (!signature) return std::move(signature).error();
    d.signature = std::move(*signature);
    auto ports = keyed_count(cursor, "ports");
    if (!ports) return std::move(ports).error();
    d.ports = *ports;
    // The two arrays run in parallel, and their order is also the order of the lines in the file.
    // A change to one has to be made to the other and to the format.
    std::vector<float>* floats[] = {&d.input_mean, &d.input_scale, &d.output_scale};
    const std::string_view float_keys[] = {"input_mean", "input_scale", "output_scale"};
    for (std::size_t i = 0; i < 3; ++i) {
        auto list = keyed_list<float>(cursor, float_keys[i]);
        if (!list) return std::move(list).error();
        *floats[i] = std::move(*list);
    }
    auto low = keyed_list<double>(cursor, "low");
    if (!low) return std::move(low).error();
    d.low = std::move(*low);
    auto high = keyed_list<double>(cursor, "high");
    if (!high) return std::move(high).error();
    d.high = std::move(*high);
    auto count = keyed_count(cursor, "layers");
    if (!count) return std::move(count).error();
    // Layers are taken as they are read: a huge count runs out of lines, never out of memory.
    for (std::uint64_t l = 0; l < *count; ++l) {
        auto sizes = expect_key(cursor, "layer");
        if (!sizes) return std::move(sizes).error();
        // The tokens point into the string held by sizes, which lives until the end of this pass.
        const auto tokens = split_white(*sizes);
        if (tokens.size() < 2) return file_error("a layer needs its inputs and outputs");
        const auto inputs = read_unsigned(tokens[0]);
        const auto outputs = read_unsigned(tokens[1]);
        if (!inputs || !outputs) return file_error("a size is not a number");
        // The sizes are stored as declared, before the weights are read. Nothing is allocated from
        // them until check_micro_network has found that they agree with the weight and bias
        // counts.
        MicroNetworkDraft::Layer layer{*inputs, *outputs, {}, {}};
        auto w = keyed_list<float>(cursor, "w");
        if (!w) return std::move(w).error();
        layer.w = std::move(*w);
        auto b = keyed_list<float>(cursor, "b");
        if (!b) return std::move(b).error();
        layer.b = std::move(*b);
        d.layers.push_back(std::move(layer));
    }
    return check_micro_network(std::move(d));
}

}  // namespace

// Turns weights grouped by output into weights grouped by input, padded to a multiple of four so
// that eval can work in fours. With 2 inputs and 5 outputs the stride is 8, and the weight from
// input 1 to output 4 moves from w[4 * 2 + 1] = w[9] to packed[1 * 8 + 4] = packed[12]. The
// padding stays 0 and adds nothing to the sums. w must hold inputs * outputs values.
MicroLayer pack_layer(std::size_t inputs, std::size_t outputs, std::vector<float> w, std::vector<float> b) {
    MicroLayer layer;
    layer.inputs = inputs;
    layer.outputs = outputs;
    layer.stride = (outputs + 3) / 4 * 4;
    layer.packed.assign(inputs * layer.stride, 0.0);
    for (std::size_t o = 0; o < outputs; ++o) {
        for (std::size_t i = 0; i < inputs; ++i) {
            layer.packed[i * layer.stride + o] = static_cast<double>(w[o * inputs + i]);
        }
    }
    layer.w = std::move(w);
    layer.b = std::move(b);
    return layer;
}

SpiceResult<MicroNetwork> check_micro_network(MicroNetworkDraft d) {
    // Comes first because the port count sizes everything after it. Three is also the number of
    // derivative rows in eval and the row length of the Jacobian.
    if (d.ports < 1 || d.ports > 3 || d.layers.empty()) return network_error("a device has one to three ports");
    const std::size_t ports = static_cast<std::size_t>(d.ports);
    if (d.input_mean.size() != ports || d.input_scale.size() != ports || d.output_scale.size() != ports ||
        d.low.size() != ports || d.high.size() != ports) {
        return network_error("a mean, a scale or a range does not match the ports");
    }
    const auto bad_range = [] { return network_error("a scale is zero, a range is empty or a number is not finite"); };
    for (const auto* scales : {&d.input_scale, &d.output_scale}) {
        for (const float s : *scales) {
            // eval divides by the input scales, so zero must not get through.
            if (!std::isfinite(s) || !(s > 0.0f)) return bad_range();
        }
    }
    for (const float m : d.input_mean) {
        if (!std::isfinite(m)) return bad_range();
    }
    for (std::size_t k = 0; k < ports; ++k) {
        // A strict low < high gives law_weight a band above zero to divide by.
        if (!std::isfinite(d.low[k]) || !std::isfinite(d.high[k]) || !(d.low[k] < d.high[k])) return bad_range();
    }

    MicroNetwork net;
    // width carries the outputs of one layer to the inputs of the next, starting from the ports.
    // For 2 ports and a hidden layer of 16, the first layer needs 2 * 16 = 32 weights and 16
    // biases, and the second must declare 16 inputs.
    std::size_t width = ports;
    for (std::size_t l = 0; l < d.layers.size(); ++l) {
        auto& layer = d.layers[l];
        const bool last = l + 1 == d.layers.size();
        // width is at most 32 here, so the weight count is checked without overflow.
        const bool fits = layer.inputs == width && layer.outputs >= 1 && layer.w.size() % width == 0 &&
                          layer.w.size() / width == layer.outputs && layer.b.size() == layer.outputs;
        if (!fits) return network_error("a layer does not fit the one before it");
        // eval keeps a layer's values in arrays of micro_max_width entries. The last layer is left
        // out here because its outputs must equal the ports, which is tested after the loop.
        if (!last && layer.outputs > micro_max_width) return network_error("a hidden layer is too wide");
        for (const auto* values : {&layer.w, &layer.b}) {
            for (const float v : *values) {
                if (!std::isfinite(v)) return network_error("a weight is not finite");
            }
        }
        const auto outputs = static_cast<std::size_t>(layer.outputs);
        net.layers.push_back(pack_layer(width, outputs, std::move(layer.w), std::move(layer.b)));
        width = outputs;
    }
    if (width != ports) return network_error("the last layer does not give one current per port");

    net.signature = std::move(d.signature);
    net.ports = ports;
    net.input_mean = std::move(d.input_mean);
    net.input_scale = std::move(d.input_scale);
    net.output_scale = std::move(d.output_scale);
    net.low = std::move(d.low);
    net.high = std::move(d.high);
    return net;
}

SpiceResult<MicroNetworkSet> MicroNetworkSet::parse(std::string_view text) {
    LineCursor cursor(text);
    const auto header = cursor.next();
    if (!header || trim(*header) != "ondrel-spice micro 1") {
        return file_error("not a ondrel-spice micro network set, version 1");
    }
    const auto count_line = cursor.next();
    // Stays empty when the line is missing, has another key or holds no valid number, so one test
    // below covers all three.
    std::optional<std::uint64_t> count;
    if (count_line && count_line->starts_with("nets ")) count = read_unsigned(trim(count_line->substr(5)));
    if (!count) return file_error("expected `nets <count>`");

    MicroNetworkSet set;
    // The set grows with the networks actually read and reserves nothing from the count. One bad
    // network fails the whole set.
    for (std::uint64_t n = 0; n < *count; ++n) {
        auto network = read_network(cursor);
        if (!network) return std::move(network).error();
        set.networks.push_back(std::move(*network));
    }
    return set;
}

// The result is a view into signature, so it holds only while the network exists and its signature
// is unchanged. An empty or blank signature gives an empty view.
std::string_view MicroNetwork::kind_word() const {
    const auto words = split_white(signature);
    return words.empty() ? std::string_view() : words.front();
}

// Reads what follows the last `#`, so a signature ending in `#12` gives 12. Without a `#` the
// whole signature has to be a number, otherwise there is no result.
std::optional<std::uint64_t> MicroNetwork::device_number() const {
    std::string_view tail = signature;
    if (const std::size_t hash = tail.rfind('#'); hash != std::string_view::npos) tail = tail.substr(hash + 1);
    return read_unsigned(trim(tail));
}

// Gives the share of the network's law at the voltages v, with its derivative for each port
// voltage. The share is 1 well inside the range, falls smoothly over the outer tenth at either
// end, and is the product over the ports, so one port near its bound is enough to lower it.
LawWeight law_weight(const MicroNetwork& network, const double* v) noexcept {
    std::array<double, 3> w{1.0, 1.0, 1.0};
    std::array<double, 3> d{};
    LawWeight out;
    for (std::size_t k = 0; k < network.ports; ++k) {
        const double low = network.low[k];
        const double high = network.high[k];
        const double to_low = v[k] - low;
        const double to_high = high - v[k];
        const double margin = std::fmin(to_low, to_high);
        if (!(margin > 0.0)) return out;  // on or beyond a bound (or NaN): not used
        // For a range of 0 to 10 the band is 1. At 0.5 volts s is 0.5, giving a weight of 0.25 * 2
        // = 0.5 and a slope of 6 * 0.5 * 0.5 / 1 = 1.5; at 9.5 volts the slope is -1.5, because
        // the margin shrinks as the voltage rises.
        const double band = 0.1 * (high - low);
        if (margin < band) {
            const double s = margin / band;
            // This cubic has zero slope at s = 0 and s = 1, so neither the weight nor its
            // derivative jumps where the band begins or ends.
            w[k] = s * s * (3.0 - 2.0 * s);
            const double slope = 6.0 * s * (1.0 - s) / band;
            d[k] = to_low <= to_high ? slope : -slope;
        }
    }
    out.weight = 1.0;
    for (std::size_t k = 0; k < network.ports; ++k) out.weight *= w[k];
    for (std::size_t k = 0; k < network.ports; ++k) {
        // Product rule: the derivative for port k is its own slope times the weights of the other
        // ports.
        double others = 1.0;
        for (std::size_t j = 0; j < network.ports; ++j) {
            if (j != k) others *= w[j];
        }
        out.dweight[k] = d[k] * others;
    }
    return out;
}

// Mixes the learned law into currents and jacobian in place, as (1 - W) * old + W * learned. Rows
// of both Jacobians are three entries apart even with fewer ports.
void blend_laws(const LawWeight& w, std::size_t ports, double* currents, double* jacobian,
                const double* learned_currents, const double* learned_jacobian) noexcept {
    const double W = w.weight;
    for (std::size_t k = 0; k < ports; ++k) {
        // Taken before currents[k] is overwritten. W itself varies with the voltages, so the
        // Jacobian needs this difference times dweight. With currents 2 and 4, slopes 1 and 3, W
        // 0.25 and dweight 1.5, the entry is 0.75 + 0.75 + 2 * 1.5 = 4.5 and the current 2.5.
        const double difference = learned_currents[k] - currents[k];
        for (std::size_t j = 0; j < ports; ++j) {
            double& entry = jacobian[3 * k + j];
            entry = W * learned_jacobian[3 * k + j] + (1.0 - W) * entry + difference * w.dweight[j];
        }
        currents[k] = (1.0 - W) * currents[k] + W * learned_currents[k];
    }
}

// A rational approximation of tanh, used between layers. At 3 it gives 3 * 36 / 108 = 1, so
// clamping the input there holds the result within -1 and 1 without a step.
double micro_curve(double u) noexcept {
    const double c = u < -3.0 ? -3.0 : (u > 3.0 ? 3.0 : u);  // NaN stays NaN
    const double c2 = c * c;
    return c * (27.0 + c2) / (27.0 + 9.0 * c2);
}

double micro_curve_slope(double u) noexcept {
    // Matches the clamp in micro_curve, which is flat from 3 outwards. The formula below also
    // reaches 0 at 3, as 54 * 108 - 162 * 36 = 0, so the slope has no jump. Not-a-number is passed
    // on instead of becoming 0.
    if (!(std::fabs(u) < 3.0)) return std::isnan(u) ? u : 0.0;
    const double u2 = u * u;
    const double denominator = 27.0 + 9.0 * u2;
    return ((27.0 + 3.0 * u2) * (27.0 + 9.0 * u2) - 18.0 * u2 * (27.0 + u2)) / (denominator * denominator);
}

// Cloned for processors with FMA: the results are the same, only std::fma's speed differs.
ONDREL_SPICE_FMA_CLONES void MicroNetwork::eval(const double* voltages, double* currents, double* jacobian) const noexcept {
    // Left uninitialised on purpose: every layer reads only the entries the one before wrote
    // (its inputs, at most the previous stride), and the inputs are written below.
    std::array<double, micro_max_width> x;
    // x holds the inputs of the current layer and acc collects its outputs, so inputs are not
    // overwritten while still needed. dx[k][i] is the derivative of x[i] with respect to voltage
    // k, and dacc collects the same for the outputs.
    std::array<double, micro_max_width> acc;
    std::array<std::array<double, micro_max_width>, 3> dx;
    std::array<std::array<double, micro_max_width>, 3> dacc;

    for (std::size_t k = 0; k < ports; ++k) {
        const double scale = static_cast<double>(input_scale[k]);
        x[k] = (voltages[k] - static_cast<double>(input_mean[k])) / scale;
        for (std::size_t j = 0; j < ports; ++j) dx[k][j] = j == k ? 1.0 / scale : 0.0;
    }
    for (std::size_t l = 0; l < layers.size(); ++l) {
        const MicroLayer& layer = layers[l];
        const std::size_t s = layer.stride;
        // Runs over the whole stride, padding included, because the loops in fours below read and
        // write those entries as well. With 5 outputs, 8 entries are set.
        for (std::size_t o = 0; o < s; ++o) {
            acc[o] = o < layer.outputs ? static_cast<double>(layer.b[o]) : 0.0;
            for (std::size_t k = 0; k < ports; ++k) dacc[k][o] = 0.0;
        }
        for (std::size_t i = 0; i < layer.inputs; ++i) {
            const double* row = layer.packed.data() + i * s;
            const double xi = x[i];
            for (std::size_t o = 0; o < s; o += 4) {
                acc[o] = std::fma(row[o], xi, acc[o]);
                acc[o + 1] = std::fma(row[o + 1], xi, acc[o + 1]);
                acc[o + 2] = std::fma(row[o + 2], xi, acc[o + 2]);
                acc[o + 3] = std::fma(row[o + 3], xi, acc[o + 3]);
            }
            // The derivatives pass through the same weights as the values. The bias is a constant,
            // so dacc started from 0 and not from b.
            for (std::size_t k = 0; k < ports; ++k) {
                const double di = dx[k][i];
                auto& d = dacc[k];
                for (std::size_t o = 0; o < s; o += 4) {
                    d[o] = std::fma(row[o], di, d[o]);
                    d[o + 1] = std::fma(row[o + 1], di, d[o + 1]);
                    d[o + 2] = std::fma(row[o + 2], di, d[o + 2]);
                    d[o + 3] = std::fma(row[o + 3], di, d[o + 3]);
                }
            }
        }
        const bool last = l + 1 == layers.size();
        for (std::size_t o = 0; o < s; ++o) {
            // The last layer stays linear, so its outputs are not held within -1 and 1 before the
            // final exponential step.
            if (last) {
                x[o] = acc[o];
                for (std::size_t k = 0; k < ports; ++k) dx[k][o] = dacc[k][o];
            } else {
                // The chain rule needs the slope at the sum before the curve, which is why it is
                // taken from acc and not from the new x.
                const double slope = micro_curve_slope(acc[o]);
                x[o] = micro_curve(acc[o]);
                for (std::size_t k = 0; k < ports; ++k) dx[k][o] = slope * dacc[k][o];
            }
        }
    }
    for (std::size_t k = 0; k < ports; ++k) {
        // The output is scale * sinh(x) and the slope scale * cosh(x), both from a single exp. It
        // is near linear around 0 and exponential further out: x = 0 gives no current and a slope
        // of scale, and e = 2 gives 0.75 * scale and 1.25 * scale.
        const double e = std::exp(x[k]);
        const double scale = static_cast<double>(output_scale[k]);
        currents[k] = scale * 0.5 * (e - 1.0 / e);
        const double slope = scale * 0.5 * (e + 1.0 / e);
        // dx is indexed by voltage first and the Jacobian by current first, hence the swapped j
        // and k. With fewer than three ports the unused entries of the 3 by 3 layout are left
        // untouched.
        for (std::size_t j = 0; j < ports; ++j) jacobian[3 * k + j] = slope * dx[j][k];
    }
}

}  // namespace ondrel::spice
