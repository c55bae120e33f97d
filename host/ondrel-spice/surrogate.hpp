#pragma once
// Learned device laws: the "laws" text that carries a set of small networks, one per device, its
// reader with every check, and the evaluation that gives port currents and their derivatives.
//
// Reading runs on the main thread while a block is built and may allocate. MicroNetwork::eval
// runs on the audio thread inside every Newton iteration: it allocates nothing and cannot fail.
#include "ondrel-spice/error.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::spice {

// The widest hidden layer a network may have; the evaluation keeps every layer in arrays of
// this size.
inline constexpr std::size_t micro_max_width = 32;

struct MicroLayer {
    std::size_t inputs = 0;
    std::size_t outputs = 0;
    std::vector<float> w;  // by output: w[o * inputs + i]
    std::vector<float> b;  // outputs biases
    // The same weights by input, widened: packed[i * stride + o]; entries from outputs to
    // stride - 1 of every row are 0.
    std::vector<double> packed;
    std::size_t stride = 0;  // outputs rounded up to a multiple of 4
};

// Lays the weights out by input with rows padded to a multiple of four outputs.
MicroLayer pack_layer(std::size_t inputs, std::size_t outputs, std::vector<float> w, std::vector<float> b);

struct MicroNetwork {
    std::string signature;
    std::size_t ports = 0;  // 1 to 3
    std::vector<float> input_mean;
    std::vector<float> input_scale;
    std::vector<float> output_scale;
    std::vector<double> low;
    std::vector<double> high;
    std::vector<MicroLayer> layers;

    // The first word of the signature: "diode", "bjt", ... (not checked here).
    std::string_view kind_word() const;
    // The device index after the last "#" (the whole signature without one), or nothing.
    std::optional<std::uint64_t> device_number() const;

    // Port currents and their 3 by 3 derivatives J[3 * k + j] = d current k / d voltage j from
    // the port voltages. Reads voltages[0..ports), writes currents[0..ports) and the ports by
    // ports corner of J only. Allocates nothing; never fails (NaN in gives NaN out).
    void eval(const double* voltages, double* currents, double* jacobian) const noexcept;
};

// The values of one network as read, before the checks.
struct MicroNetworkDraft {
    std::string signature;
    std::uint64_t ports = 0;
    std::vector<float> input_mean;
    std::vector<float> input_scale;
    std::vector<float> output_scale;
    std::vector<double> low;
    std::vector<double> high;
    struct Layer {
        std::uint64_t inputs = 0;
        std::uint64_t outputs = 0;
        std::vector<float> w;
        std::vector<float> b;
    };
    std::vector<Layer> layers;
};

// Runs the checks in their order and packs every layer.
SpiceResult<MicroNetwork> check_micro_network(MicroNetworkDraft draft);

struct MicroNetworkSet {
    std::vector<MicroNetwork> networks;  // in file order

    // Reads a whole "laws" text; every failure is an unsupported-circuit error whose text starts
    // "micro network file: " (form) or "micro network: " (checks). Nothing partial survives.
    static SpiceResult<MicroNetworkSet> parse(std::string_view text);
};

// How far a learned law is trusted at the given port voltages: weight 1 well inside every port's
// low/high range, 0 on or outside a bound, a smooth step across the band (a tenth of the range)
// next to each bound. dweight[k] is the derivative of the weight by voltage k.
struct LawWeight {
    double weight = 0;
    std::array<double, 3> dweight{};
};
LawWeight law_weight(const MicroNetwork& network, const double* voltages) noexcept;

// Blends a physical law (currents, J) with a learned one by weight w in place: currents and J
// become the weighted mean, J gaining (learned - physical current) times the weight's slope.
void blend_laws(const LawWeight& w, std::size_t ports, double* currents, double* jacobian,
                const double* learned_currents, const double* learned_jacobian) noexcept;

// The bounded rational curve of hidden layers and its slope (taken at the unlimited value).
double micro_curve(double u) noexcept;
double micro_curve_slope(double u) noexcept;

}  // namespace ondrel::spice
