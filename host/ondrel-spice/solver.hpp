#pragma once
// The running form of a circuit block: a netlist reduced once, by modified nodal analysis with
// trapezoidal companions, to a small system over the device ports, its DC operating point, and
// the per-sample step that solves the ports by Newton's method with chord reuse and a
// source-stepping fallback. A device may carry a learned law that stands in for its own inside
// the law's trusted port range. Everything the step touches is allocated when the circuit is
// built; step(), set_control() and set_learned() allocate nothing.
#include "ondrel-spice/device.hpp"
#include "ondrel-spice/error.hpp"
#include "ondrel-spice/netlist.hpp"
#include "ondrel-spice/surrogate.hpp"
#include "ondrel-spice/tables.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace ondrel::spice {

using Unknown = std::optional<std::size_t>;  // none for ground

struct DevicePort {
    Unknown plus;
    Unknown minus;
};

struct VariableResistor {
    Unknown a;
    Unknown b;
};

struct PendingDiode {
    std::size_t device;
    std::size_t anode;    // node numbers, not unknowns
    std::size_t cathode;
};

struct DelayInput {
    std::size_t element;
    Unknown plus;
    Unknown minus;
};

struct Modulation {
    std::size_t delay;
    Unknown node;
};

// The construction-time layout handed to the linear-system builder.
struct Topology {
    Unknown output_plus;
    Unknown output_minus;
    std::vector<Unknown> branch_of;  // per element
    std::vector<Device> devices;
    std::vector<DevicePort> ports;
    std::vector<PendingDiode> pending_diodes;
    std::vector<ReactiveState> states;
    std::vector<VariableResistor> resistors;
    std::vector<DelayInput> delay_inputs;
    std::vector<Modulation> modulations;
    std::vector<std::size_t> wave_sources;
    std::vector<ElementTarget> element_targets;
    std::size_t unknown_count = 0;
};

// The linear part of a circuit in one form (transient or DC), reduced to the response of every
// output row (port voltages, states, output, delay inputs, modulations) to each source, port
// current and pot-leg current.
struct LinearSystem {
    std::vector<double> base;        // (m + V) × (N + P + V), row-major
    std::vector<double> rows;        // m × (N + P), row-major, pot changes folded in
    std::vector<double> columns;     // the same, column-major (leading dimension m)
    std::vector<double> coupling;    // V × V, factorised
    std::vector<std::size_t> pivots; // V
    std::vector<double> scratch;     // V
    std::vector<double> correction;  // V × (N + P)
    std::vector<double> port_block;  // P × P, column-major: the port voltages' response to the port currents
    std::size_t port_count = 0;      // P
    std::size_t source_count = 0;    // N
    std::size_t row_count = 0;       // m
    std::size_t column_count = 0;    // N + P
    std::size_t leg_count = 0;       // V

    static SpiceResult<LinearSystem> assemble(const Netlist& netlist, const Topology& topology, bool transient,
                                              double factor, std::span<const double> conductances);
    // Folds the V conductance changes into rows and columns; false (nothing changed) when the
    // update is singular.
    bool refactor(std::span<const double> changes);
    // out[r − first_row] = Σ over [first_column, last_column) of columns[r, c] × vector[c − first_column].
    void product(std::size_t first_row, std::size_t last_row, std::size_t first_column, std::size_t last_column,
                 const double* vector, double* out) const;
};

// A device's learned law: none, or a network with the switch that says whether the stamp uses it
// (a law switched off stays installed for a later switch).
struct LawSlot {
    std::optional<MicroNetwork> network;
    bool in_use = false;
};

// The Newton workspace in port space.
struct PortSystem {
    std::vector<double> linear;        // P: linear part in use
    std::vector<double> jacobian;      // P × P, column-major
    std::vector<double> step;          // P
    std::vector<double> start;         // P
    std::vector<double> factor_point;  // P
    std::vector<std::size_t> pivots;   // P
    std::vector<double> inverses;      // P: reciprocals of the kept factorisation's pivots
    std::vector<double> diagonal;      // P: ∂i[m]/∂v[m]
    std::vector<double> coupling;      // 2P: slot s of port m: ∂i[other s]/∂v[m]; 0 in an unused slot
    std::vector<std::size_t> coupling_rows;  // 2P: the other port of slot s; m itself in an unused slot
    std::vector<double> work;          // P: K·i
    std::vector<LawSlot> laws;         // one per device, all empty when the circuit is built
    std::uint64_t evaluations = 0;
    bool reuse = false;
    bool guessed = false;    // the last solve started from a linearised first guess
    double guess_scale = 0;  // the scale of the last miss for that guess
};

// Three work vectors of the fallback solve.
struct FallbackWork {
    std::vector<double> target;
    std::vector<double> start;
    std::vector<double> mixed;
};

// One solve's inputs, built by the caller for each call.
struct SolveRequest {
    const double* linear = nullptr;  // none: computed from sources
    const double* sources = nullptr;
    std::size_t source_count = 0;
    const double* charges = nullptr;  // charge histories, or none
    double factor = 0;
    std::size_t cap = 50;
    LinearSystem* system = nullptr;
    bool reuse = false;
    bool predicted = false;
    // The last step's solution and how its charge histories moved since: with a kept
    // factorisation, the first guess is the solution of the circuit linearised there.
    const double* previous = nullptr;
    const double* history_change = nullptr;
    // Where that first guess is kept (P values, with `previous`), and how it is refined: limited
    // from the last solution as a Newton update is (when a port moves more than limit_span), and
    // moved by the last guess's miss scaled by the square of this guess's step along the last one
    // (that step given divided by its squared length).
    double* guess = nullptr;
    double limit_span = std::numeric_limits<double>::infinity();  // ports that move less are not limited
    const double* last_miss = nullptr;
    const double* last_guess_step = nullptr;
    bool shift_guess = false;
};

// The longest delay a delay element may ask for; a longer one is refused at build.
inline constexpr double max_delay_seconds = 10.0;

class Circuit {
public:
    static SpiceResult<Circuit> create(const Netlist& netlist, double rate);

    double step(double input);
    bool predict();
    void update_charges();
    bool settle();
    void reset();
    // Moves control index to value (0 … 1, NaN ignored); false when a pot update is singular,
    // which keeps the old value.
    bool set_control(std::size_t index, double value);
    std::size_t control_count() const { return controls.size(); }
    // Installs a learned law for device `device`, in use, replacing one installed before. Refused,
    // with the circuit unchanged, when the device does not exist or the network's port count or
    // kind word does not fit it. The next reset settles again with the law. Main thread only.
    SpiceResult<void> set_law(std::uint64_t device, MicroNetwork network);
    // Switches every installed learned law on (the stamp uses it) or off (the device's own law).
    // Runs on the audio thread between buffers: allocates nothing.
    void set_learned(bool on) noexcept;
    // Number of devices that carry a learned law, in use or not.
    std::size_t law_count() const;

    bool newton(const SolveRequest& frame, double* x, double* currents);
    bool solve_fallback(const SolveRequest& frame, double* x, double* currents);
    void stamp(const double* x, double* currents, const double* charges);

    std::vector<Device> devices;
    LinearSystem system;
    LinearSystem dc_system;
    std::vector<double> sources;
    std::vector<DelayLine> delays;
    std::vector<std::size_t> modulated_delays;
    std::vector<Oscillator> oscillators;
    std::vector<double> dc_sources;
    std::vector<double> delay_rest;
    std::vector<double> modulation_rest;
    std::vector<double> charge_history;
    std::vector<double> history_change;  // P: the last update_charges' change of charge_history
    std::vector<double> state_conductance;
    std::vector<double> ports;
    std::vector<double> port_currents;
    std::vector<double> outputs;
    std::vector<double> port_history;
    PortSystem port_system;
    FallbackWork fallback_work;
    std::vector<CircuitControl> controls;
    std::vector<double> resistor_nominal;
    std::vector<double> resistor_delta;
    std::vector<double> sources_rest;
    std::vector<double> state_rest;
    std::vector<double> ports_rest;
    std::vector<double> port_currents_rest;
    double rate = 0;
    std::size_t port_count = 0;
    std::size_t input_index = 0;
    double smoothing = 0;
    double factor = 0;
    std::uint64_t failures = 0;
    bool has_parasitics = false;
    bool history_valid = false;
    bool extrapolate = true;
    bool settled = false;
    // The first guess of a step refined (limited like a Newton update and moved by the last
    // guess's miss while that brings it nearer); off, the plain linearised guess (tests compare the
    // two). The last guess, its miss (solution − guess) and its step (guess − last solution, kept
    // divided by its squared length).
    bool refined_guess = true;
    std::vector<double> guess;
    std::vector<double> guess_miss;
    std::vector<double> guess_step;
    double guess_limit_span = 0;
    std::uint64_t quiet_solves = 0;  // solves in a row that converged at their first evaluation
    bool miss_valid = false;
    bool shift_guess = true;

    // Every device once: the plain transistors first (the stamp writes them straight into the port
    // system), then the rest, each group in device order. Sorted at build and again whenever a
    // learned law is installed or switched, in place, so that sorting allocates nothing.
    std::vector<std::size_t> device_order;
    std::size_t plain_count = 0;
    // Every device is a plain transistor: the step's solve and charge update take them without a
    // call, in loops of a length known at compile time.
    bool transistors_only = false;
    // Two per device, one per depletion charge of a transistor: the base at which its power was
    // last worked out afresh, that base's reciprocal (NaN before the first) and the power. The
    // power at a base nearby is carried from there by the power of the bases' ratio.
    std::vector<double> anchor_base;
    std::vector<double> anchor_inverse;
    std::vector<double> anchor_power;
    // Eight per device: the binomial coefficients of its two depletion laws side by side, as the
    // two-lane series takes them.
    std::vector<Pair> binomial_pairs;

private:
    SolveRequest step_request();
    // The step and its prediction for a port count known at compile time (fixed; 0: port_count),
    // so that the loops over the ports are unrolled.
    template <std::size_t fixed>
    double step_ports(double input);
    template <std::size_t fixed>
    bool predict_ports();
    // A transistor the stamp writes straight into the port system (no transit times, no learned
    // law in use).
    bool plain_transistor(std::size_t device) const;
    void sort_devices();
    // The stamp of the plain transistors, and the depletion charges update_charges keeps for a
    // transistor without transit times.
    void stamp_transistors(const double* x, double* currents, const double* charges);
    // The stamp of `count` plain transistors from device_order[first] on.
    template <std::size_t count>
    void stamp_transistor_batch(std::size_t first, const double* x, double* currents, const double* charges);
    // The stamp of a circuit of n ports: in place for transistors only, else stamp().
    template <std::size_t n>
    void stamp_ports(const double* x, double* currents, const double* charges);
    void update_depletion_charges(std::size_t device);
    // Its body, inlined into the step for transistors only.
    void depletion_charge_update(std::size_t device);
    // The depletion powers of transistor `device`'s two junctions at its port voltages v, for the
    // junctions whose charge takes the general power (the other lane's value means nothing).
    Pair depletion_powers(std::size_t device, const double* v);
    // Newton's method for a port count known at compile time (the small systems of most circuits).
    template <std::size_t n>
    bool newton_ports(const SolveRequest& frame, double* x, double* currents);
    // The two output products for `outs` output rows and `fixed` ports (0: port_count).
    template <std::size_t outs, std::size_t fixed>
    void output_products(double* y) const;
};

}  // namespace ondrel::spice
