/*
 * Simulates a parsed netlist sample by sample. The linear elements are solved once for unit
 * sources, which gives a table from sources and device port currents to port voltages and outputs;
 * what remains is a small Newton iteration over the ports of the nonlinear devices.
 * Circuit::create builds the topology, a transient and a DC table and the work arrays, then
 * settles at the operating point and resets to it. Each step fills the sources, solves the ports,
 * and renews the charge, state and delay histories that the next step reads. Changes of resistors
 * or laws drop the kept factorisation and mark the rest values as stale.
 */
#include "ondrel-spice/solver.hpp"

#include "ondrel-spice/linalg.hpp"
#include "ondrel-spice/micro.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

namespace ondrel::spice {

namespace {

constexpr double two_pi = 6.283185307179586;
// After this many solves in a row that converge at their first evaluation, a circuit's first
// guesses are no longer refined by the last miss: there is nothing left to gain.
constexpr std::uint64_t quiet_run = 64;

// For broken rules inside the solver, which end the process. What a netlist can get wrong is
// returned as a SpiceResult instead.
[[noreturn]] void fault(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::abort();
}

// Ground has no row in the system: node 0 gives an empty unknown, node 3 gives row 2. The Assembly
// methods skip empty unknowns, so callers need no test for ground.
Unknown unknown_of(std::size_t node) {
    if (node == 0) return std::nullopt;
    return node - 1;
}

// Row-major W × W matrix and W × L right-hand sides of one assembly.
struct Assembly {
    std::size_t w;
    std::size_t l;
    std::vector<double> a;
    std::vector<double> b;
    double& at(std::size_t i, std::size_t j) { return a[i * w + j]; }
    double& rhs(std::size_t i, std::size_t c) { return b[i * l + c]; }
    // With one end on ground the diagonal term of the other end is all that remains. If both ends
    // are the same unknown, the four terms cancel up to rounding, as a resistor across one node
    // should.
    void conductance(Unknown x, Unknown y, double g) {
        if (x) at(*x, *x) += g;
        if (y) at(*y, *y) += g;
        if (x && y) {
            at(*x, *y) -= g;
            at(*y, *x) -= g;
        }
    }
    // Ties the branch current k to its two nodes: column k carries the current into the node
    // balances, and row k states v(x) − v(y) = right-hand side. Callers add the other terms of row
    // k themselves.
    void incidence(std::size_t k, Unknown x, Unknown y) {
        if (x) {
            at(*x, k) += 1;
            at(k, *x) += 1;
        }
        if (y) {
            at(*y, k) -= 1;
            at(k, *y) -= 1;
        }
    }
    // A term with ground on either side is dropped: ground has no balance to write, and its
    // voltage is 0.
    void add(Unknown i, Unknown j, double v) {
        if (i && j) at(*i, *j) += v;
    }
    void add_rhs(Unknown i, std::size_t c, double v) {
        if (i) rhs(*i, c) += v;
    }
};

// The phase is in cycles, from 0 up to 1. Any wave but the sine is a trapezoid whose rise, width
// and fall are fractions of a cycle: with low 0, high 1, rise 0.2, width 0.3 and fall 0.2, phase
// 0.1 gives 0.5, phase 0.6 gives 0.5 again and phase 0.8 gives 0. A rise or fall of 0 is not
// divided by, since its branch is then not taken.
double oscillator_value(const Oscillator& o, double phase) {
    const auto& w = o.values;
    if (o.wave == SourceWave::sin) return w[0] + w[1] * std::sin(two_pi * (phase + w[2]));
    const double low = w[0], high = w[1], rise = w[2], width = w[3], fall = w[4];
    if (phase < rise) return low + phase * (high - low) / rise;
    if (phase < rise + width) return high;
    if (phase < rise + width + fall) return high - (high - low) * (phase - rise - width) / fall;
    return low;
}

// Maps a control position to the share of the track below the wiper. The clamp keeps both legs
// above zero resistance. The log taper is two straight pieces: 0.5 gives 0.1 and 0.75 gives 0.1 +
// 1.8 × 0.25 = 0.55; the antilog one is its mirror image, so 0.25 gives 1 − 0.55 = 0.45.
double taper_fraction(Taper taper, double p) {
    const double q = std::clamp(p, 0.001, 0.999);
    auto g = [](double x) { return x <= 0.5 ? 0.2 * x : 0.1 + 1.8 * (x - 0.5); };
    switch (taper) {
        case Taper::lin: return q;
        case Taper::log: return g(q);
        case Taper::antilog: return 1 - g(1 - q);
    }
    return q;
}

// The two legs add up to the whole resistance: 10000 at fraction 0.25 gives 1/2500 for the true
// side and 1/7500 for the other. The fraction must lie strictly between 0 and 1, which
// taper_fraction sees to.
double leg_conductance(double resistance, double fraction, bool side) {
    return side ? 1 / (resistance * fraction) : 1 / (resistance * (1 - fraction));
}

// Geometric, so equal moves give equal ratios: from 20 to 2000, position 0.5 gives 200. Both ends
// must be nonzero and of one sign.
double sweep(double min, double max, double p) { return min * std::pow(max / min, p); }

}  // namespace

// ---- linear system ----------------------------------------------------------------------------

SpiceResult<LinearSystem> LinearSystem::assemble(const Netlist& netlist, const Topology& topology, bool transient,
                                                 double factor, std::span<const double> conductances) {
    // The right-hand sides are unit sources, one to a column, so a single factorisation answers
    // for all of them. The order is states (transient only), input, constant, delays, oscillators,
    // ports, variable resistors. With S = 2, D = 1, O = 1, P = 2 and V = 1, the transient N is 6,
    // ports take columns 6 and 7, the resistor column 8, and L is 9; at DC N is 4 and L is 7.
    // Circuit::create and settle fill their source vectors in this same order.
    const std::size_t S = topology.states.size();
    const std::size_t D = topology.delay_inputs.size();
    const std::size_t O = topology.wave_sources.size();
    const std::size_t P = topology.ports.size();
    const std::size_t V = topology.resistors.size();
    const std::size_t M = topology.modulations.size();
    const std::size_t state_columns = transient ? S : 0;
    const std::size_t N = state_columns + 2 + D + O;
    const std::size_t input_column = state_columns;
    const std::size_t constant_column = state_columns + 1;
    const std::size_t delay_column = state_columns + 2;
    const std::size_t oscillator_column = state_columns + 2 + D;
    const std::size_t W = topology.unknown_count;
    const std::size_t L = N + P + V;
    const double a = factor;

    Assembly s{W, L, std::vector<double>(W * W, 0.0), std::vector<double>(W * L, 0.0)};
    // Running numbers of the state, delay and wave source columns. They must advance for the same
    // elements, in the same order, as build_topology appends to states, delay_inputs and
    // wave_sources, or columns and sources no longer match.
    std::size_t k = 0, j = 0, o = 0;
    const auto& elements = netlist.elements;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const Element& el = elements[e];
        auto node = [&](std::size_t i) { return unknown_of(el.nodes[i]); };
        const Unknown branch = topology.branch_of[e];
        if (const auto* r = std::get_if<Resistor>(&el.kind)) {
            s.conductance(node(0), node(1), 1 / r->resistance);
        } else if (const auto* c = std::get_if<Capacitor>(&el.kind)) {
            if (transient) {
                // The trapezoidal model: a conductance of factor × C beside a current source that
                // holds the history of the last step. At 48000 Hz, 1e-7 F becomes 96000 × 1e-7 =
                // 0.0096 S.
                s.conductance(node(0), node(1), a * c->capacitance);
                s.add_rhs(node(0), k, 1);
                s.add_rhs(node(1), k, -1);
            } else {
                // At DC a capacitor is open. The tiny conductance keeps the row of a node that
                // only capacitors reach from being empty.
                s.conductance(node(0), node(1), 1e-12);
            }
            ++k;
        } else if (const auto* l = std::get_if<Inductor>(&el.kind)) {
            s.incidence(*branch, node(0), node(1));
            if (transient) {
                // The row reads v(0) − v(1) − factor × L × i = −history, the counterpart of the
                // capacitor with the current as the state.
                s.at(*branch, *branch) -= a * l->inductance;
                s.rhs(*branch, k) -= 1;
            } else {
                // At DC an inductor is nearly a short: the term acts as a series resistance of
                // 1e-6 ohm, which keeps the rows apart when inductors form a loop or lie across a
                // voltage source.
                s.at(*branch, *branch) -= 1e-6;
            }
            ++k;
        } else if (const auto* v = std::get_if<VoltageSource>(&el.kind)) {
            s.incidence(*branch, node(0), node(1));
            // A plain source puts its value in the constant column, whose source is 1 while the
            // circuit runs. A wave puts 1 in a column of its own, since its value changes with
            // each sample. The input source gets its unit column on top, so its dc value remains
            // as a bias under the signal.
            if (!v->wave) {
                s.rhs(*branch, constant_column) += v->dc;
            } else {
                s.rhs(*branch, oscillator_column + o) += 1;
                ++o;
            }
            if (e == netlist.input) s.rhs(*branch, input_column) += 1;
        } else if (const auto* i = std::get_if<CurrentSource>(&el.kind)) {
            if (!i->wave) {
                // Positive current leaves node 0 through the source and enters node 1.
                s.add_rhs(node(0), constant_column, -i->dc);
                s.add_rhs(node(1), constant_column, i->dc);
            } else {
                s.add_rhs(node(0), oscillator_column + o, -1);
                s.add_rhs(node(1), oscillator_column + o, 1);
                ++o;
            }
        } else if (const auto* g = std::get_if<Vccs>(&el.kind)) {
            // The current gain × (v(2) − v(3)) leaves node 0 and enters node 1; being a matrix
            // term, it needs no extra unknown.
            s.add(node(0), node(2), g->gain);
            s.add(node(0), node(3), -g->gain);
            s.add(node(1), node(2), -g->gain);
            s.add(node(1), node(3), g->gain);
        } else if (const auto* ev = std::get_if<Vcvs>(&el.kind)) {
            s.incidence(*branch, node(0), node(1));
            s.add(branch, node(2), -ev->gain);
            s.add(branch, node(3), ev->gain);
        } else if (const auto* f = std::get_if<Cccs>(&el.kind)) {
            // The current of the sensed source is already an unknown, so the gain goes straight
            // into its column. The optional is read without a test: source must have been bound,
            // as parse_netlist does before it returns.
            const Unknown sensed = topology.branch_of[*f->source];
            s.add(node(0), sensed, f->gain);
            s.add(node(1), sensed, -f->gain);
        } else if (const auto* d = std::get_if<Diode>(&el.kind)) {
            // The exponential part of a junction is not in the matrix: it enters through the port
            // columns. What is stamped here and for the transistors below is a tiny leak across
            // each junction, which gives inner nodes a path, and the series resistances. A
            // resistance of 0 is passed over rather than divided by.
            s.conductance(node(1), node(2), 1e-12);
            if (d->model.rs > 0) s.conductance(node(2), node(0), 1 / d->model.rs);
        } else if (const auto* q = std::get_if<Bjt>(&el.kind)) {
            s.conductance(node(5), node(4), 1e-12);
            s.conductance(node(3), node(4), 1e-12);
            if (q->model.rc > 0) s.conductance(node(0), node(3), 1 / q->model.rc);
            if (q->model.re > 0) s.conductance(node(2), node(5), 1 / q->model.re);
            if (q->model.rb > 0) s.conductance(node(4), node(1), 1 / q->model.rb);
        } else if (std::holds_alternative<Jfet>(el.kind)) {
            s.conductance(node(2), node(1), 1e-12);
            s.conductance(node(0), node(1), 1e-12);
        } else if (std::holds_alternative<Mosfet>(el.kind)) {
            s.conductance(node(2), node(3), 1e-12);
            s.conductance(node(0), node(3), 1e-12);
        } else if (std::holds_alternative<Delay>(el.kind)) {
            s.incidence(*branch, node(0), node(1));
            // While running, the output voltage is whatever the line holds, given as a source. At
            // DC the line is full of one settled value, so the output simply equals the input:
            // v(0) − v(1) = v(2) − v(3).
            if (transient) {
                s.rhs(*branch, delay_column + j) += 1;
            } else {
                s.add(branch, node(2), -1);
                s.add(branch, node(3), 1);
            }
            ++j;
        }
    }
    // Variable resistors are stamped at their nominal conductance. Later positions do not touch
    // this matrix; refactor corrects the result for them.
    for (std::size_t v = 0; v < V; ++v) {
        s.conductance(topology.resistors[v].a, topology.resistors[v].b, conductances[v]);
    }
    // One ampere through the device from plus to minus: it leaves the balance of plus and enters
    // that of minus. The solved column is then the voltage change for each ampere of port current.
    for (std::size_t p = 0; p < P; ++p) {
        s.add_rhs(topology.ports[p].plus, N + p, -1);
        s.add_rhs(topology.ports[p].minus, N + p, 1);
    }
    // The same unit current across each variable resistor, from which refactor works out what a
    // changed conductance does.
    for (std::size_t v = 0; v < V; ++v) {
        s.add_rhs(topology.resistors[v].a, N + P + v, -1);
        s.add_rhs(topology.resistors[v].b, N + P + v, 1);
    }

    std::vector<std::size_t> pivots(W);
    std::vector<double> scales(W);
    // The factorisation names the column without a usable pivot, and the order of the unknowns
    // turns it into words: with three nodes besides ground, column 1 is nodes[2] and column 3 is
    // the first branch current, whose owner is looked up in branch_of.
    if (const std::optional<std::size_t> column = lu_factor_scaled(s.a.data(), W, pivots.data(), scales.data())) {
        const std::size_t c = *column;
        const std::size_t node_unknowns = netlist.nodes.size() - 1;
        std::string what;
        if (c < node_unknowns) {
            what = fmt::format("node `{}`", netlist.nodes[c + 1]);
        } else {
            const auto owner = std::find(topology.branch_of.begin(), topology.branch_of.end(), Unknown{c});
            if (owner != topology.branch_of.end()) {
                what = fmt::format("the current through `{}`",
                                   elements[static_cast<std::size_t>(owner - topology.branch_of.begin())].name);
            } else {
                what = fmt::format("unknown {}", c);
            }
        }
        return SpiceError::singular(
            fmt::format("{} is not determined{}", what, transient ? "" : " at DC (is there a DC path to ground?)"));
    }
    // From here on b holds solutions: entry (i, c) is unknown i for source c at one unit and the
    // others at zero.
    lu_solve_many(s.a.data(), W, pivots.data(), s.b.data(), L);

    // Output rows as pairs of unknowns.
    std::vector<DevicePort> out;
    // This order is a contract with settle and step_ports: ports, states, the output, delay
    // inputs, modulations. The rows of the variable resistors come after m, as refactor alone
    // reads them.
    for (const DevicePort& p : topology.ports) out.push_back(p);
    for (const ReactiveState& st : topology.states) out.push_back({st.plus, st.minus});
    out.push_back({topology.output_plus, topology.output_minus});
    for (const DelayInput& d : topology.delay_inputs) out.push_back({d.plus, d.minus});
    for (const Modulation& m : topology.modulations) out.push_back({m.node, std::nullopt});
    const std::size_t m = out.size();
    for (const VariableResistor& r : topology.resistors) out.push_back({r.a, r.b});

    LinearSystem sys;
    sys.port_count = P;
    sys.source_count = N;
    sys.row_count = m;
    sys.column_count = N + P;
    sys.leg_count = V;
    sys.base.assign((m + V) * L, 0.0);
    for (std::size_t r = 0; r < m + V; ++r) {
        for (std::size_t c = 0; c < L; ++c) {
            double value = 0;
            if (out[r].plus) value += s.b[*out[r].plus * L + c];
            if (out[r].minus) value -= s.b[*out[r].minus * L + c];
            sys.base[r * L + c] = value;
        }
    }
    (void)M;
    sys.rows.assign(m * (N + P), 0.0);
    sys.columns.assign(m * (N + P), 0.0);
    sys.coupling.assign(V * V, 0.0);
    sys.pivots.assign(V, 0);
    sys.scratch.assign(V, 0.0);
    sys.correction.assign(V * (N + P), 0.0);
    sys.port_block.assign(P * P, 0.0);
    const std::vector<double> zero(V, 0.0);
    // With no changes the coupling matrix is the identity, so this only copies base into rows,
    // columns and port_block.
    sys.refactor(zero);
    return sys;
}

// Corrects the table for changed conductances without solving the whole circuit again. The
// voltages across the V variable resistors satisfy a V × V system, and each row then gets what
// their extra currents add. Changes count from the conductances given to assemble, not from the
// last call. Example with one resistor: a base term of −100 and a change of 0.01 S give 1 + 1 = 2,
// so the voltage across it halves.
bool LinearSystem::refactor(std::span<const double> changes) {
    const std::size_t V = leg_count, C = column_count, m = row_count;
    const std::size_t L = C + V;
    if (V == 0) {
        for (std::size_t r = 0; r < m; ++r) std::copy_n(base.begin() + r * L, C, rows.begin() + r * C);
    } else {
        for (std::size_t i = 0; i < V; ++i) {
            for (std::size_t j = 0; j < V; ++j) {
                coupling[i * V + j] = (i == j ? 1.0 : 0.0) - base[(m + i) * L + C + j] * changes[j];
            }
            std::copy_n(base.begin() + (m + i) * L, C, correction.begin() + i * C);
        }
        if (lu_factor_scaled(coupling.data(), V, pivots.data(), scratch.data())) {
            // Leave rows and columns as they were; the next refactor rebuilds coupling whole.
            return false;
        }
        lu_solve_many(coupling.data(), V, pivots.data(), correction.data(), C);
        for (std::size_t r = 0; r < m; ++r) {
            double* row = rows.data() + r * C;
            std::copy_n(base.begin() + r * L, C, row);
            for (std::size_t i = 0; i < V; ++i) {
                // A resistor at its nominal value has a change of 0 and is skipped, as is one that
                // has no effect on this row.
                const double coefficient = base[r * L + C + i] * changes[i];
                if (coefficient == 0) continue;
                const double* z = correction.data() + i * C;
                for (std::size_t c = 0; c < C; ++c) row[c] = std::fma(coefficient, z[c], row[c]);
            }
        }
    }
    // The same table again by columns, since the products add up one source at a time and so run
    // through adjacent memory.
    for (std::size_t r = 0; r < m; ++r) {
        for (std::size_t c = 0; c < C; ++c) columns[c * m + r] = rows[r * C + c];
    }
    // The port voltages for each port current, packed without the output rows between them: entry
    // c × P + r is port r for current c, the layout newton_ports indexes.
    const std::size_t P = port_count, N = source_count;
    for (std::size_t c = 0; c < P; ++c) {
        std::copy_n(columns.begin() + (N + c) * m, P, port_block.begin() + c * P);
    }
    return true;
}

// Overwrites out with the chosen block times vector. vector[0] belongs to first_column, not to
// column 0: settling port currents passes currents itself with first column N.
ONDREL_SPICE_FMA_CLONES void LinearSystem::product(std::size_t first_row, std::size_t last_row, std::size_t first_column,
                           std::size_t last_column, const double* vector, double* out) const {
    const std::size_t count = last_row - first_row;
    std::fill_n(out, count, 0.0);
    for (std::size_t c = first_column; c < last_column; ++c) {
        const double v = vector[c - first_column];
        const double* column = columns.data() + c * row_count + first_row;
        for (std::size_t r = 0; r < count; ++r) out[r] = std::fma(column[r], v, out[r]);
    }
}

// ---- construction -----------------------------------------------------------------------------

namespace {

// Node voltages fixed by chains of DC sources from ground; used only by the diode series merge.
std::vector<std::optional<double>> pin_nodes(const Netlist& netlist) {
    std::vector<std::optional<double>> pinned(netlist.nodes.size());
    pinned[0] = 0.0;
    const std::vector<std::size_t> sensed = sensed_sources(netlist.elements);
    // A source may be listed before the one that pins its lower end, so the sweep repeats. With a
    // 5 V source from a to b ahead of a 9 V source from ground to a, the first sweep finds a = 9
    // and the second b = 14. It ends because each change pins one more node.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t e = 0; e < netlist.elements.size(); ++e) {
            const Element& el = netlist.elements[e];
            const auto* v = std::get_if<VoltageSource>(&el.kind);
            // The input and waves have no constant voltage to pin with. Sources whose current is
            // sensed are left out as well: a series merge books the current of the second diode at
            // the wrong pinned node, which that node's source absorbs, but a sensed current would
            // show it.
            if (!v || v->wave || e == netlist.input) continue;
            if (std::find(sensed.begin(), sensed.end(), e) != sensed.end()) continue;
            auto& p = pinned[el.nodes[0]];
            auto& n = pinned[el.nodes[1]];
            if (p && !n) {
                n = *p - v->dc;
                changed = true;
            } else if (n && !p) {
                p = *n + v->dc;
                changed = true;
            }
        }
    }
    return pinned;
}

// The ports of a device stand side by side in t.ports, so x + first_port addresses them all. The
// device is taken by value because its two port fields are filled in here.
void add_device(Topology& t, Device device, std::initializer_list<DevicePort> ports) {
    device.first_port = t.ports.size();
    device.port_count = ports.size();
    for (const DevicePort& p : ports) t.ports.push_back(p);
    t.devices.push_back(device);
}

// Folds the diode into an earlier single one where it can, so that two junctions share one port
// and the Newton system is one smaller. pending_diodes lists the diodes that are still single; a
// paired one leaves the list, so a device holds at most two junctions. The antiparallel fit is
// tried before the series one, and failing both the diode gets a device of its own.
void add_diode(Topology& t, const std::vector<std::optional<double>>& pinned, const DiodeModel& model,
               std::size_t anode, std::size_t cathode) {
    const Junction j = Junction::from_model(model);
    // Anti-parallel: a single diode across the same nodes the other way round.
    for (const PendingDiode& pd : t.pending_diodes) {
        if (pd.anode == cathode && pd.cathode == anode) {
            Device& d = t.devices[pd.device];
            if (d.kind != DeviceKind::diode) fault("only single diodes are paired");
            d.kind = DeviceKind::diode_pair;
            d.second = j;
            d.offset = 0;
            d.stores_charge = d.first.stores_charge() || j.stores_charge();
            // Removal swaps the last entry into this place, which alters what pd refers to, so the
            // function has to return without another turn of the loop.
            const std::size_t index = static_cast<std::size_t>(&pd - t.pending_diodes.data());
            t.pending_diodes[index] = t.pending_diodes.back();
            t.pending_diodes.pop_back();
            return;
        }
    }
    // Series: end to end with a single diode, both outer nodes pinned.
    for (std::size_t i = 0; i < t.pending_diodes.size(); ++i) {
        const PendingDiode pd = t.pending_diodes[i];
        std::optional<std::pair<std::size_t, std::size_t>> ends;  // (anode end, cathode end)
        if (cathode == pd.anode) ends = std::pair{anode, pd.cathode};
        else if (anode == pd.cathode) ends = std::pair{pd.anode, cathode};
        if (!ends || ends->first == ends->second) continue;
        if (!pinned[ends->first] || !pinned[ends->second]) continue;
        Device& d = t.devices[pd.device];
        if (d.kind != DeviceKind::diode) fault("only single diodes are paired");
        d.kind = DeviceKind::diode_pair;
        d.second = j;
        // The second junction is evaluated at −v − offset. Take a first diode from a middle node
        // to a 9 V rail and a second from ground to that node: offset is 9, and with the middle at
        // 5 V, v is −4 and the second sees 4 − 9 = −5, which is 0 − 5. Both outer nodes must be
        // fixed for one port voltage to give both.
        d.offset = *pinned[ends->second] - *pinned[ends->first];
        d.stores_charge = d.first.stores_charge() || j.stores_charge();
        t.pending_diodes[i] = t.pending_diodes.back();
        t.pending_diodes.pop_back();
        return;
    }
    Device d;
    d.kind = DeviceKind::diode;
    d.first = j;
    d.stores_charge = j.stores_charge();
    // Noted before add_device, while t.devices.size() is still the index the new device will get.
    t.pending_diodes.push_back({t.devices.size(), anode, cathode});
    add_device(t, d, {{unknown_of(anode), unknown_of(cathode)}});
}

// Swapping the ends turns the sign of the port voltage and of the current stamped for it together,
// so a pnp transistor can use the npn equations: −0.65 V from base to emitter reads as 0.65 V.
DevicePort oriented(std::size_t plus, std::size_t minus, bool flip) {
    return flip ? DevicePort{unknown_of(minus), unknown_of(plus)} : DevicePort{unknown_of(plus), unknown_of(minus)};
}

// The voltage where an exponential junction bends most sharply; beyond it Newton steps must be
// limited. With a thermal voltage near 0.0259 V and is = 1e-14 it is about 0.73 V. It needs is
// above 0.
double transistor_critical(double is) { return thermal_voltage * std::log(thermal_voltage / (std::sqrt(2.0) * is)); }

// Numbers the unknowns and lists, in element order, all that takes part in the solve. assemble
// walks the same elements with its own counters, so the order of the appends here fixes the
// meaning of its columns. delay_elements is filled in step with delay_inputs.
Topology build_topology(const Netlist& netlist, std::vector<std::size_t>& delay_elements) {
    Topology t;
    const auto pinned = pin_nodes(netlist);
    const std::size_t node_count = netlist.nodes.size();
    // Branch currents follow the node voltages: with four nodes, ground included, unknowns 0 to 2
    // are nodes and the first branch is 3.
    std::size_t next = node_count - 1;
    t.output_plus = unknown_of(netlist.output.positive);
    t.output_minus = unknown_of(netlist.output.negative);
    t.branch_of.assign(netlist.elements.size(), std::nullopt);
    t.element_targets.assign(netlist.elements.size(), std::monostate{});
    for (std::size_t e = 0; e < netlist.elements.size(); ++e) {
        const Element& el = netlist.elements[e];
        const auto& n = el.nodes;
        std::visit(
            [&](const auto& kind) {
                using K = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<K, Inductor>) {
                    t.branch_of[e] = next++;
                    // The state of an inductor is its current, one unknown with nothing to
                    // subtract; that of a capacitor is the voltage between two nodes.
                    t.states.push_back({e, t.branch_of[e], std::nullopt});
                } else if constexpr (std::is_same_v<K, Capacitor>) {
                    t.states.push_back({e, unknown_of(n[0]), unknown_of(n[1])});
                } else if constexpr (std::is_same_v<K, VoltageSource> || std::is_same_v<K, Vcvs>) {
                    t.branch_of[e] = next++;
                } else if constexpr (std::is_same_v<K, Delay>) {
                    t.branch_of[e] = next++;
                    // Taken before the push, so it is the index this line is about to get; the
                    // control target and the modulation both refer to it.
                    const std::size_t d = t.delay_inputs.size();
                    if (kind.variable) t.element_targets[e] = DelayLineIndex{d};
                    if (kind.variable && kind.swept) t.modulations.push_back({d, unknown_of(n[4])});
                    t.delay_inputs.push_back({e, unknown_of(n[2]), unknown_of(n[3])});
                    delay_elements.push_back(e);
                } else if constexpr (std::is_same_v<K, Diode>) {
                    // The junction lies between n[2] and n[1]; assemble puts the series resistance
                    // between n[2] and n[0].
                    add_diode(t, pinned, kind.model, n[2], n[1]);
                } else if constexpr (std::is_same_v<K, Bjt>) {
                    Device d;
                    d.kind = DeviceKind::bjt;
                    d.bjt = kind.model;
                    d.critical = transistor_critical(kind.model.is);
                    const BjtModel& b = kind.model;
                    d.stores_charge = b.tf > 0 || b.tr > 0 || b.cje > 0 || b.cjc > 0;
                    const bool pnp = b.polarity == Polarity::pnp;
                    // A base resistance that varies with the current is nonlinear and needs a
                    // third port, from n[1] to n[4]. A constant one is covered by the conductance
                    // assemble stamps, and the transistor stays at two ports, which
                    // plain_transistor asks for.
                    if (b.rb > 0 && b.rbm != b.rb) {
                        add_device(t, d, {oriented(n[4], n[5], pnp), oriented(n[4], n[3], pnp), oriented(n[1], n[4], pnp)});
                    } else {
                        add_device(t, d, {oriented(n[4], n[5], pnp), oriented(n[4], n[3], pnp)});
                    }
                } else if constexpr (std::is_same_v<K, Jfet>) {
                    Device d;
                    d.kind = DeviceKind::jfet;
                    d.jfet = kind.model;
                    d.critical = transistor_critical(kind.model.is);
                    d.stores_charge = kind.model.gate_source.capacitance > 0 || kind.model.gate_drain.capacitance > 0;
                    const bool p = kind.model.p_channel;
                    add_device(t, d, {oriented(n[1], n[2], p), oriented(n[1], n[0], p)});
                } else if constexpr (std::is_same_v<K, Mosfet>) {
                    Device d;
                    d.kind = DeviceKind::mosfet;
                    d.mosfet = kind.model;
                    d.critical = transistor_critical(kind.model.is);
                    // With n[3] and n[2] on one node the third port would join a node to itself,
                    // so it is left out.
                    d.bulk_separate = n[3] != n[2];
                    const bool p = kind.model.p_channel;
                    if (d.bulk_separate) {
                        add_device(t, d, {oriented(n[1], n[2], p), oriented(n[0], n[2], p), oriented(n[3], n[2], p)});
                    } else {
                        add_device(t, d, {oriented(n[1], n[2], p), oriented(n[0], n[2], p)});
                    }
                } else if constexpr (std::is_same_v<K, Triode>) {
                    Device d;
                    d.kind = DeviceKind::triode;
                    d.triode = kind.model;
                    add_device(t, d, {oriented(n[1], n[2], false), oriented(n[0], n[2], false)});
                } else if constexpr (std::is_same_v<K, Pentode>) {
                    Device d;
                    d.kind = DeviceKind::pentode;
                    d.pentode = kind.model;
                    add_device(t, d,
                               {oriented(n[1], n[3], false), oriented(n[2], n[3], false), oriented(n[0], n[3], false)});
                } else if constexpr (std::is_same_v<K, Potentiometer>) {
                    std::vector<ResistorSide> sides;
                    // A leg whose two ends share a node carries no current and gets no resistor,
                    // as when the wiper is tied to one end. The stored index also serves for
                    // resistor_nominal and resistor_delta.
                    if (n[2] != n[1]) {
                        sides.push_back({t.resistors.size(), true});
                        t.resistors.push_back({unknown_of(n[2]), unknown_of(n[1])});
                    }
                    if (n[0] != n[1]) {
                        sides.push_back({t.resistors.size(), false});
                        t.resistors.push_back({unknown_of(n[0]), unknown_of(n[1])});
                    }
                    t.element_targets[e] = std::move(sides);
                }
            },
            el.kind);
        if (const Source* src = source_of(el); src && src->wave) {
            // The size before the push is the number this wave source is about to get among the
            // oscillators.
            if (src->ranged) t.element_targets[e] = OscillatorIndex{t.wave_sources.size()};
            t.wave_sources.push_back(e);
        }
    }
    t.unknown_count = next;
    return t;
}

}  // namespace

SpiceResult<Circuit> Circuit::create(const Netlist& netlist, double rate) {
    // Written as a negated test so that a NaN is refused along with zero, negative and infinite
    // rates.
    if (!(rate > 0 && std::isfinite(rate))) return SpiceError::invalid_sample_rate(rate);
    Circuit c;
    c.rate = rate;
    // The 2 / T of the trapezoidal rule: 48000 Hz gives 96000.
    c.factor = 2 * rate;
    std::vector<std::size_t> delay_elements;
    Topology topology = build_topology(netlist, delay_elements);
    // A delay line holds its longest delay in memory at the running rate: ten seconds is the most
    // a circuit may ask for, so that a netlist cannot make the build allocate without bound.
    for (const std::size_t e : delay_elements) {
        const auto* delay = std::get_if<Delay>(&netlist.elements[e].kind);
        const double longest = delay ? (delay->variable ? delay->max_time : delay->time) : 0.0;
        // The negated comparison also turns away a NaN. The check has to come before
        // build_delay_lines, which makes the buffers.
        if (!(longest * rate <= max_delay_seconds * rate)) {
            return unsupported_error("delay `{}` is longer than {} s", netlist.elements[e].name, max_delay_seconds);
        }
    }
    c.delays = build_delay_lines(delay_elements, netlist.elements, rate);
    for (const Modulation& m : topology.modulations) c.modulated_delays.push_back(m.delay);
    c.oscillators = build_oscillators(topology.wave_sources, netlist.elements, rate);

    // Controls and their initial mapping.
    c.controls = collect_controls(netlist.elements);
    // The conductances for the initial positions must be known before assemble, which stamps them.
    // Delay lines and oscillators are built earlier for the same loop, since their targets are
    // indices into them.
    c.resistor_nominal.assign(topology.resistors.size(), 0.0);
    for (CircuitControl& control : c.controls) {
        control.targets = control_targets(control.elements, netlist.elements, topology.element_targets);
        const double p = std::clamp(control.value, 0.0, 1.0);
        for (const ControlTarget& target : control.targets) {
            if (const auto* line = std::get_if<DelayLineIndex>(&target.target)) {
                DelayLine& d = c.delays[line->index];
                // delay starts at its target, so the first samples do not glide. An oscillator's
                // increment below is in cycles a sample: 2 Hz at 48000 Hz is 1/24000.
                d.delay = d.target = d.clamp(sweep(target.min, target.max, p) * rate);
            } else if (const auto* osc = std::get_if<OscillatorIndex>(&target.target)) {
                c.oscillators[osc->index].increment = sweep(target.min, target.max, p) / rate;
            } else if (const auto* sides = std::get_if<std::vector<ResistorSide>>(&target.target)) {
                const double t = taper_fraction(target.taper, p);
                for (const ResistorSide& s : *sides) c.resistor_nominal[s.resistor] = leg_conductance(target.min, t, s.side);
            }
        }
    }

    // Both tables start from the same nominal conductances, so one resistor_delta describes the
    // present position for either of them.
    SpiceResult<LinearSystem> transient = LinearSystem::assemble(netlist, topology, true, c.factor, c.resistor_nominal);
    if (!transient) return std::move(transient).error();
    SpiceResult<LinearSystem> dc = LinearSystem::assemble(netlist, topology, false, c.factor, c.resistor_nominal);
    if (!dc) return std::move(dc).error();
    c.system = std::move(transient).value();
    c.dc_system = std::move(dc).value();
    c.state_conductance = state_coefficients(topology.states, netlist.elements, c.factor);

    const std::size_t S = topology.states.size(), D = c.delays.size(), O = c.oscillators.size();
    const std::size_t P = topology.ports.size();
    // Laid out as the transient columns of assemble: S histories, the input at S, the constant 1
    // at S + 1, then delays and oscillators.
    c.sources.assign(S + 2 + D + O, 0.0);
    c.sources[S + 1] = 1.0;
    c.sources_rest = c.sources;
    c.input_index = S;
    c.dc_sources.assign(D + O + 2, 0.0);
    c.resistor_delta.assign(topology.resistors.size(), 0.0);
    c.devices = std::move(topology.devices);
    // Has to precede sort_devices, because plain_transistor asks whether the charge constants are
    // ready.
    for (Device& d : c.devices) prepare_charges(d);
    for (const Device& d : c.devices) c.has_parasitics = c.has_parasitics || d.stores_charge;

    c.port_count = P;
    PortSystem& w = c.port_system;
    for (auto* v : {&w.linear, &w.step, &w.start, &w.factor_point, &w.diagonal, &w.work}) v->assign(P, 0.0);
    w.jacobian.assign(P * P, 0.0);
    w.pivots.assign(P, 0);
    w.inverses.assign(P, 0.0);
    w.coupling.assign(2 * P, 0.0);
    w.coupling_rows.assign(2 * P, 0);
    w.laws.resize(c.devices.size());
    for (const Device& d : c.devices) {
        // For each port, the other ports of its device whose currents its voltage moves; there are
        // at most two. A device with three ports from 4 on gives port 5 the rows 4 and 6. Free
        // slots name the port itself, so that adding their coefficient of 0 lands on a valid row.
        for (std::size_t k = 0; k < d.port_count; ++k) {
            const std::size_t m = d.first_port + k;
            std::size_t slot = 0;
            for (std::size_t j = 0; j < d.port_count; ++j) {
                if (j == k) continue;
                w.coupling_rows[2 * m + slot++] = d.first_port + j;
            }
            for (; slot < 2; ++slot) w.coupling_rows[2 * m + slot] = m;
        }
    }
    for (auto* v : {&c.charge_history, &c.history_change, &c.ports, &c.port_currents, &c.ports_rest, &c.port_currents_rest,
                    &c.fallback_work.target, &c.fallback_work.start, &c.fallback_work.mixed}) {
        v->assign(P, 0.0);
    }
    // Two points of history: the first P values are the solution before the running step, the next
    // P the one before that.
    c.port_history.assign(2 * P, 0.0);
    c.guess.assign(P, 0.0);
    c.guess_miss.assign(P, 0.0);
    c.guess_step.assign(P, 0.0);
    // Below twice the smallest emission voltage no junction limit acts; a pentode's screen
    // crossing zero is limited at any size.
    c.guess_limit_span = 2 * thermal_voltage;
    for (const Device& d : c.devices) {
        if (d.kind == DeviceKind::diode || d.kind == DeviceKind::diode_pair) {
            c.guess_limit_span = std::min({c.guess_limit_span, 2 * d.first.emission, 2 * d.second.emission});
        }
        // No distance is below −1, so the test in newton_ports then sends every guess through the
        // limits.
        if (d.kind == DeviceKind::pentode) c.guess_limit_span = -1;
    }
    c.anchor_base.assign(2 * c.devices.size(), 0.0);
    // A NaN makes the ratio in depletion_powers fail its nearness test, so the first use of each
    // anchor works out a real power.
    c.anchor_inverse.assign(2 * c.devices.size(), std::numeric_limits<double>::quiet_NaN());
    c.anchor_power.assign(2 * c.devices.size(), 0.0);
    c.binomial_pairs.assign(8 * c.devices.size(), Pair{0.0, 0.0});
    for (std::size_t n = 0; n < c.devices.size(); ++n) {
        // Coefficient k of both junctions side by side, so that one pair operation advances both
        // series.
        for (std::size_t k = 0; k < 8; ++k) {
            const auto& laws = c.devices[n].depletion;
            c.binomial_pairs[8 * n + k] = Pair{laws[0].binomial[k], laws[1].binomial[k]};
        }
    }
    c.device_order.assign(c.devices.size(), 0);
    // Needs the law slots sized above, since a transistor with a network in use does not count as
    // plain.
    c.sort_devices();
    c.state_rest.assign(S, 0.0);
    // Room for two sums: step_ports uses the second half as scratch when there are more than eight
    // output rows.
    c.outputs.assign(2 * (c.system.row_count - P), 0.0);
    c.delay_rest.assign(D, 0.0);
    c.modulation_rest.assign(c.modulated_delays.size(), 0.0);
    // A one-pole glide with a time constant of 0.05 s: at 48000 Hz the factor is about 0.000417,
    // and after 2400 samples a delay has gone some 63 % of the way to its target.
    c.smoothing = 1 - std::exp(-1 / (0.05 * rate));
    if (!c.settle()) return SpiceError::no_dc_operating_point();
    c.reset();
    c.port_system.evaluations = 0;
    return c;
}

// ---- operating point and reset ----------------------------------------------------------------

bool Circuit::settle() {
    // set_control refactors the transient table only; the DC one catches up here, when an
    // operating point is asked for. A singular update leaves settled as it was.
    if (!dc_system.refactor(resistor_delta)) return false;
    const std::size_t S = state_conductance.size(), D = delays.size(), O = oscillators.size();
    const std::size_t P = port_count;
    // g scales the constant and all oscillators, taken at phase 0 because reset starts them there.
    // The input stays at 0, so the circuit rests under its bias alone.
    auto fill_sources = [&](double g) {
        std::fill(dc_sources.begin(), dc_sources.end(), 0.0);
        dc_sources[1] = g;
        for (std::size_t o = 0; o < O; ++o) dc_sources[2 + D + o] = g * oscillator_value(oscillators[o], 0);
    };
    SolveRequest frame;
    frame.sources = dc_sources.data();
    frame.source_count = dc_sources.size();
    frame.cap = 200;
    frame.system = &dc_system;
    std::fill(ports_rest.begin(), ports_rest.end(), 0.0);
    const std::uint64_t evaluations = port_system.evaluations;
    fill_sources(1.0);
    if (!newton(frame, ports_rest.data(), port_currents_rest.data())) {
        // The direct solve from zero has failed, so the sources are raised in 50 steps of 2 %. A
        // converged newton leaves its solution in ports_rest, which is the start for the next,
        // slightly higher level; one level that fails ends the attempt.
        std::fill(ports_rest.begin(), ports_rest.end(), 0.0);
        for (int i = 1; i <= 50; ++i) {
            fill_sources(i / 50.0);
            if (!newton(frame, ports_rest.data(), port_currents_rest.data())) {
                port_system.evaluations = evaluations;
                port_system.reuse = false;
                return false;
            }
        }
    }
    // Settling is not counted among the evaluations. The factorisation that newton kept belongs to
    // the DC table, so the next step must not start with it.
    port_system.evaluations = evaluations;
    port_system.reuse = false;
    // Rest values of the states, delay inputs and modulations.
    const std::size_t m = dc_system.row_count, N = dc_system.source_count;
    // The non-port rows at rest. With S = 2 and D = 1, k = 0 and 1 are states, 2 is the output,
    // which needs no rest value, 3 is the delay input and 4 onwards are modulations.
    for (std::size_t r = P; r < m; ++r) {
        double value = 0;
        for (std::size_t c = 0; c < N; ++c) value = std::fma(dc_system.rows[r * (N + P) + c], dc_sources[c], value);
        for (std::size_t c = 0; c < P; ++c) {
            value = std::fma(dc_system.rows[r * (N + P) + N + c], port_currents_rest[c], value);
        }
        const std::size_t k = r - P;
        if (k < S) {
            state_rest[k] = value;
            // At rest a capacitor carries no current and an inductor has no voltage, so the
            // trapezoidal history is the conductance times the state alone.
            sources_rest[k] = value * state_conductance[k];
        } else if (k >= S + 1 && k < S + 1 + D) {
            delay_rest[k - S - 1] = value;
            sources_rest[S + 2 + (k - S - 1)] = value;
        } else if (k >= S + 1 + D) {
            modulation_rest[k - S - 1 - D] = value;
        }
    }
    settled = true;
    return true;
}

void Circuit::reset() {
    // Settles again only after a change of resistors or laws has marked the rest values stale. If
    // that fails it is counted, and the reset goes on with what the rest copies hold.
    if (!settled && !settle()) ++failures;
    sources = sources_rest;
    for (std::size_t j = 0; j < delays.size(); ++j) {
        // The whole buffer holds the settled input, so any length of delay reads the same value at
        // first.
        std::fill(delays[j].buffer.begin(), delays[j].buffer.end(), delay_rest[j]);
        delays[j].delay = delays[j].target;
    }
    for (std::size_t e = 0; e < modulated_delays.size(); ++e) {
        DelayLine& line = delays[modulated_delays[e]];
        // The modulation moves the delay geometrically: 0 gives a ratio of 1, and 1 gives the full
        // ratio of longest to shortest delay.
        line.ratio = std::pow(line.max_delay / line.min_delay, modulation_rest[e]);
    }
    for (Oscillator& o : oscillators) o.phase = 0;
    history_valid = false;
    miss_valid = false;
    shift_guess = true;
    quiet_solves = 0;
    ports = ports_rest;
    port_currents = port_currents_rest;
    if (has_parasitics) {
        // The history of a charge at rest is factor × q, as no charging current flows. It has to
        // follow the copy of ports, where the charges are taken.
        for (const Device& d : devices) {
            if (!d.stores_charge) continue;
            PortValues q;
            PortMatrix cap;
            const std::size_t n = device_charges(d, ports.data() + d.first_port, q, cap);
            for (std::size_t k = 0; k < n; ++k) charge_history[d.first_port + k] = factor * q[k];
        }
    }
}

// ---- controls ---------------------------------------------------------------------------------

bool Circuit::set_control(std::size_t index, double value) {
    // An unknown index or a NaN changes nothing and still gives true; false is kept for a resistor
    // change that would make the circuit singular. Values outside 0 to 1 are clamped.
    if (index >= controls.size() || std::isnan(value)) return true;
    CircuitControl& control = controls[index];
    const double p = std::clamp(value, 0.0, 1.0);
    if (p == control.value) return true;
    bool resistors = false;
    for (const ControlTarget& target : control.targets) {
        if (const auto* sides = std::get_if<std::vector<ResistorSide>>(&target.target)) {
            resistors = resistors || !sides->empty();
        }
    }
    if (resistors) {
        // Stage the new deltas, refactor, and undo them when the update is singular.
        for (const ControlTarget& target : control.targets) {
            const auto* sides = std::get_if<std::vector<ResistorSide>>(&target.target);
            if (!sides) continue;
            const double fraction = taper_fraction(target.taper, p);
            for (const ResistorSide& s : *sides) {
                // Measured from the conductance assemble stamped, so repeated moves do not pile up
                // rounding: nominal 0.0004 and a new 0.0001 give −0.0003 whatever stood before.
                resistor_delta[s.resistor] = leg_conductance(target.min, fraction, s.side) - resistor_nominal[s.resistor];
            }
        }
        if (!system.refactor(resistor_delta)) {
            // The failed refactor has left the tables at the old position, so the deltas are
            // worked out again from control.value to agree with them.
            const double old = std::clamp(control.value, 0.0, 1.0);
            for (const ControlTarget& target : control.targets) {
                const auto* sides = std::get_if<std::vector<ResistorSide>>(&target.target);
                if (!sides) continue;
                const double fraction = taper_fraction(target.taper, old);
                for (const ResistorSide& s : *sides) {
                    resistor_delta[s.resistor] = leg_conductance(target.min, fraction, s.side) - resistor_nominal[s.resistor];
                }
            }
            return false;
        }
        // The tables have changed: the kept factorisation was made with the old port block, and
        // the operating point with the old resistors. The running state is left alone, so the
        // sound goes on until a reset.
        settled = false;
        port_system.reuse = false;
    }
    // Reached only once the resistors have been accepted, so a refused position moves no delay or
    // oscillator either. Delays get a new target and glide to it; oscillators change speed at once
    // and keep their phase.
    for (const ControlTarget& target : control.targets) {
        if (const auto* line = std::get_if<DelayLineIndex>(&target.target)) {
            DelayLine& d = delays[line->index];
            d.target = d.clamp(sweep(target.min, target.max, p) * rate);
        } else if (const auto* osc = std::get_if<OscillatorIndex>(&target.target)) {
            oscillators[osc->index].increment = sweep(target.min, target.max, p) / rate;
        }
    }
    control.value = p;
    return true;
}

// ---- learned laws -----------------------------------------------------------------------------

SpiceResult<void> Circuit::set_law(std::uint64_t device, MicroNetwork network) {
    // Comes before the index is used and before anything is altered, so a network that does not
    // fit leaves the circuit as it was.
    if (auto fits = check_law_fits(devices, device, network); !fits) return fits;
    LawSlot& slot = port_system.laws[static_cast<std::size_t>(device)];
    slot.network = std::move(network);
    slot.in_use = true;
    // A transistor whose network is in use leaves the plain group, so the order and its counts are
    // made anew.
    sort_devices();
    port_system.reuse = false;
    // The rest copies hold the operating point of the laws before this one.
    settled = false;
    return {};
}

void Circuit::set_learned(bool on) noexcept {
    bool changed = false;
    for (LawSlot& slot : port_system.laws) {
        // Slots without a network have nothing to switch. Skipping those already in the wanted
        // state makes a repeated call cost nothing and keeps the factorisation.
        if (!slot.network || slot.in_use == on) continue;
        slot.in_use = on;
        changed = true;
    }
    if (!changed) return;
    sort_devices();
    // The kept Jacobian and the rest copies belong to the laws before the switch; the states run
    // on from where they are.
    port_system.reuse = false;
    settled = false;
}

// Counts installed networks, whether or not they are in use.
std::size_t Circuit::law_count() const {
    std::size_t n = 0;
    for (const LawSlot& slot : port_system.laws) n += slot.network ? 1 : 0;
    return n;
}

// ---- the step ---------------------------------------------------------------------------------

// Inlined into the step, the one caller: built in place there, the request costs a few stores.
[[gnu::always_inline]] inline SolveRequest Circuit::step_request() {
    SolveRequest frame;
    frame.sources = sources.data();
    frame.source_count = sources.size();
    // A null pointer tells the stamp to leave out charge currents, as settle does for DC.
    frame.charges = has_parasitics ? charge_history.data() : nullptr;
    frame.factor = factor;
    frame.cap = 50;
    frame.system = &system;
    frame.reuse = true;
    return frame;
}

// Keeps the last solution in port_history and, when allowed, moves ports on along the line through
// the last two: 0.60 then 0.62 gives 0.64. With fixed at 0 the port count is read at run time; any
// other value must equal it and lets the compiler unroll the loop.
template <std::size_t fixed>
[[gnu::always_inline]] inline bool Circuit::predict_ports() {
    const std::size_t P = fixed ? fixed : port_count;
    const bool extrapolating = extrapolate && history_valid;
    // One pass, not a copy and then a pass: a copy of a few values costs more as a call into the
    // library than as a loop.
    for (std::size_t i = 0; i < P; ++i) {
        const double v = ports[i];
        port_history[i] = v;
        if (extrapolating) ports[i] = 2 * v - port_history[P + i];
    }
    return extrapolating;
}

bool Circuit::predict() { return predict_ports<0>(); }

// Renews the trapezoidal histories at the solved ports, so it runs once after each solve.
// history_change keeps how far each term moved, which the guess of the next step needs. The
// shorter ways for transistors and diodes come first; the general one is left for devices with
// transit times or other kinds.
void Circuit::update_charges() {
    for (std::size_t n = 0; n < devices.size(); ++n) {
        const Device& d = devices[n];
        if (!d.stores_charge) continue;
        if (d.kind == DeviceKind::bjt && d.charges_prepared && !(d.bjt.tf > 0 || d.bjt.tr > 0)) {
            update_depletion_charges(n);
            continue;
        }
        if ((d.kind == DeviceKind::diode || d.kind == DeviceKind::diode_pair) && d.charges_prepared &&
            !(d.first.tt > 0 || d.second.tt > 0)) {
            // A diode or a pair without transit time holds its depletion charge alone: the value
            // device_charges gives, from the laws' constants, as the stamp takes it.
            const double v = ports[d.first_port];
            double q = d.depletion[0].at(v).charge;
            // The second junction faces the other way, so its charge counts against the first.
            if (d.kind == DeviceKind::diode_pair) q -= d.depletion[1].at(-v - d.offset).charge;
            double& h = charge_history[d.first_port];
            // With factor × q = 3 and an old term of 2, the new one is 4 and the change 2. At rest
            // the old term equals factor × q, and nothing moves.
            const double next = 2 * factor * q - h;
            history_change[d.first_port] = next - h;
            h = next;
            continue;
        }
        PortValues q;
        PortMatrix cap;
        const std::size_t charged = device_charges(d, ports.data() + d.first_port, q, cap);
        for (std::size_t k = 0; k < charged; ++k) {
            double& h = charge_history[d.first_port + k];
            const double next = 2 * factor * q[k] - h;
            history_change[d.first_port + k] = next - h;
            h = next;
        }
    }
}

// The step's two output products for a count of output rows known at compile time, in the order
// of LinearSystem::product: the sources' sum and the port currents' sum, then added.
template <std::size_t outs, std::size_t fixed>
[[gnu::always_inline]] inline void Circuit::output_products(double* y) const {
    // The rows are the ports' and the outputs'.
    const std::size_t P = fixed ? fixed : port_count, m = fixed ? fixed + outs : system.row_count;
    const std::size_t N = system.source_count;
    std::array<double, outs> a{}, b{};
    // Starts past the port rows, whose voltages the solve has already given, so that entry c × m +
    // r is output row r.
    const double* columns = system.columns.data() + P;
    for (std::size_t c = 0; c < N; ++c) {
        const double v = sources[c];
        const double* column = columns + c * m;
        for (std::size_t r = 0; r < outs; ++r) a[r] = std::fma(column[r], v, a[r]);
    }
    for (std::size_t c = 0; c < P; ++c) {
        const double v = port_currents[c];
        const double* column = columns + (N + c) * m;
        for (std::size_t r = 0; r < outs; ++r) b[r] = std::fma(column[r], v, b[r]);
    }
    for (std::size_t r = 0; r < outs; ++r) y[r] = a[r] + b[r];
}

// One sample. Delays and oscillators fill the sources, the ports are solved, the charge histories
// renewed, and the outputs formed from sources and port currents. Only then are the state terms in
// sources and the delay buffers overwritten, because the outputs still need the old ones. fixed is
// the port count when known at compile time, else 0.
template <std::size_t fixed>
[[gnu::always_inline]] inline double Circuit::step_ports(double input) {
    const std::size_t S = input_index, D = delays.size(), O = oscillators.size();
    const std::size_t P = fixed ? fixed : port_count;
    const std::size_t N = system.source_count, m = system.row_count;
    sources[S] = static_cast<double>(static_cast<float>(input));
    for (std::size_t j = 0; j < D; ++j) {
        DelayLine& line = delays[j];
        // The delay glides towards its target, and a modulated line is scaled by the ratio the
        // last step left, then held within the line's limits.
        line.delay += (line.target - line.delay) * smoothing;
        double d = line.delay;
        if (line.mode == DelayMode::modulated) d = std::clamp(line.delay * line.ratio, line.min_delay, line.max_delay);
        const double fl = std::floor(d);
        const std::size_t k = fl > 0 ? static_cast<std::size_t>(fl) : 0;
        const double f = d - fl;
        const std::size_t mask = line.buffer.size() - 1;
        // write is the place of the newest sample, stored at the end of the last step, so b(1) is
        // one sample old and b(2) the one before. The mask wraps the index and needs a buffer
        // length that is a power of two.
        auto b = [&](std::size_t n) { return line.buffer[(line.write - n + 1) & mask]; };
        double value;
        if (f == 0) {
            value = b(k);
        } else if (k < 2) {
            value = (1 - f) * b(k) + f * b(k + 1);
        } else {
            // Lagrange's cubic through b(k − 1) to b(k + 2), with t counted from the first of
            // them. Halfway, at t = 1.5, the weights are −0.0625, 0.5625, 0.5625 and −0.0625,
            // which add up to 1.
            const double t = f + 1;
            value = -(t - 1) * (t - 2) * (t - 3) / 6 * b(k - 1) + t * (t - 2) * (t - 3) / 2 * b(k) -
                    t * (t - 1) * (t - 3) / 2 * b(k + 1) + t * (t - 1) * (t - 2) / 6 * b(k + 2);
        }
        sources[S + 2 + j] = value;
    }
    for (std::size_t k = 0; k < O; ++k) {
        Oscillator& o = oscillators[k];
        // Read before the phase advances, so the first step after a reset uses phase 0, the value
        // the operating point was found with. Subtracting the floor also brings back an increment
        // of several cycles.
        const double value = oscillator_value(o, o.phase);
        o.phase += o.increment;
        if (o.phase >= 1) o.phase -= std::floor(o.phase);
        sources[S + 2 + D + k] = value;
    }

    const bool had_history = history_valid;
    const bool predicted = predict_ports<fixed>();
    SolveRequest frame = step_request();
    frame.predicted = predicted;
    // With a kept factorisation newton_ports replaces the start in ports by a Newton step from the
    // last solution. predicted is set even where nothing was extrapolated, so that a failure is
    // tried again from that solution. The loop for more than six ports takes no notice of previous
    // and starts from ports as they are.
    if (had_history && port_system.reuse) {
        frame.previous = port_history.data();
        frame.history_change = has_parasitics ? history_change.data() : nullptr;
        frame.predicted = true;
        if (refined_guess) {
            frame.limit_span = guess_limit_span;
            if (quiet_solves < quiet_run) frame.guess = guess.data();
            if (miss_valid && quiet_solves < quiet_run) {
                frame.last_miss = guess_miss.data();
                frame.last_guess_step = guess_step.data();
                frame.shift_guess = shift_guess;
            }
        }
    }
    // Cleared here because the loop for more than six ports does not write it, and an old value
    // would be read below.
    port_system.guessed = false;
    const std::uint64_t evaluations = port_system.evaluations;
    bool ok = newton(frame, ports.data(), port_currents.data());
    // The miss of this step's guess, and whether moving the guess by the last one would have
    // brought it nearer: the shift is used while it helps. While every solve converges at its
    // first evaluation there is nothing to gain, and the misses are not kept.
    const bool single = port_system.evaluations - evaluations == 1;
    // A run of solves that took one evaluation each; a single slower one sets it back to 0 and the
    // refinement starts again.
    quiet_solves = single ? quiet_solves + 1 : 0;
    const bool guessed = ok && port_system.guessed && quiet_solves < quiet_run;
    if (guessed) {
        // guess is the point before any shift, so the shift is judged in both cases, used or not.
        // A miss of 0.003 after a last miss of 0.002 at scale 1 would have shrunk to 0.001, so the
        // next step shifts.
        if (miss_valid) {
            double plain = 0, shifted = 0;
            for (std::size_t i = 0; i < P; ++i) {
                const double miss = ports[i] - guess[i];
                plain = std::max(plain, std::fabs(miss));
                shifted = std::max(shifted, std::fabs(miss - port_system.guess_scale * guess_miss[i]));
            }
            shift_guess = shifted < plain;
        }
        double norm = 0;
        for (std::size_t i = 0; i < P; ++i) {
            guess_miss[i] = ports[i] - guess[i];
            guess_step[i] = guess[i] - port_history[i];
            norm += guess_step[i] * guess_step[i];
        }
        // Kept divided by its squared length, so that the next guess's length along it is one
        // dot product.
        const double inverse = norm > 0 ? 1 / norm : 0.0;
        for (std::size_t i = 0; i < P; ++i) guess_step[i] *= inverse;
    }
    miss_valid = guessed;
    // A prediction that led nowhere is dropped: the solve starts again from the last solution,
    // with previous cleared so that no guess is made from it.
    if (frame.predicted && !ok) {
        std::copy_n(port_history.begin(), P, ports.begin());
        frame.predicted = false;
        frame.previous = nullptr;
        ok = newton(frame, ports.data(), port_currents.data());
    }
    // The last resort brings the sources in by degrees. If it fails too, the failure is counted
    // and the step still finishes with the ports as they were left.
    if (!ok) {
        frame.predicted = false;
        if (!solve_fallback(frame, ports.data(), port_currents.data())) ++failures;
    }
    if (had_history) {
        // Decides whether the next step extrapolates: only if the line through the last two points
        // came nearer than staying put. With 0.60, 0.62 and now 0.635, the change is 0.015 and the
        // error 0.005, so it does. The older point is overwritten after it has been used for the
        // error.
        double change = 0, error = 0;
        for (std::size_t i = 0; i < P; ++i) {
            const double c = std::fabs(ports[i] - port_history[i]);
            const double e = std::fabs(ports[i] - (2 * port_history[i] - port_history[P + i]));
            if (c > change) change = c;
            if (e > error) error = e;
            port_history[P + i] = port_history[i];
        }
        extrapolate = change > error;
    } else {
        // There was no older point in this step. Keeping the start as one lets the next step
        // extrapolate from two.
        std::copy_n(port_history.begin(), P, port_history.begin() + P);
    }
    history_valid = true;

    if (has_parasitics) {
        if (transistors_only) {
            for (std::size_t n = 0; n < devices.size(); ++n) {
                if (devices[n].stores_charge) depletion_charge_update(n);
            }
        } else {
            update_charges();
        }
    }

    const std::size_t outs = m - P;
    double* y = outputs.data();
    // Up to eight output rows run through loops of fixed length. Beyond that, the two sums are
    // formed apart, the second in the spare half of outputs, and then added in the same order.
    switch (outs) {
        case 1: output_products<1, fixed>(y); break;
        case 2: output_products<2, fixed>(y); break;
        case 3: output_products<3, fixed>(y); break;
        case 4: output_products<4, fixed>(y); break;
        case 5: output_products<5, fixed>(y); break;
        case 6: output_products<6, fixed>(y); break;
        case 7: output_products<7, fixed>(y); break;
        case 8: output_products<8, fixed>(y); break;
        default: {
            double* y2 = outputs.data() + outs;
            system.product(P, m, 0, N, sources.data(), y);
            system.product(P, m, N, N + P, port_currents.data(), y2);
            for (std::size_t r = 0; r < outs; ++r) y[r] += y2[r];
        }
    }
    // The new history terms go straight into the sources: nothing reads the old ones after this.
    for (std::size_t k = 0; k < S; ++k) sources[k] = 2 * state_conductance[k] * y[k] - sources[k];
    const double result = y[S];
    for (std::size_t j = 0; j < D; ++j) {
        DelayLine& line = delays[j];
        // Advancing before storing makes this value b(1) in the next step, so a loop through a
        // delay line takes at least one sample.
        line.write = (line.write + 1) & (line.buffer.size() - 1);
        line.buffer[line.write] = y[S + 1 + j];
    }
    for (std::size_t e = 0; e < modulated_delays.size(); ++e) {
        DelayLine& line = delays[modulated_delays[e]];
        // Used from the next step on, as the delay was already read for this one.
        if (line.mode == DelayMode::modulated) line.ratio = std::pow(line.max_delay / line.min_delay, y[S + 1 + D + e]);
    }
    const float narrow = static_cast<float>(result);
    // A NaN or infinite result goes out as 0 for this sample. The state of the circuit is not
    // changed by this.
    if (!std::isfinite(narrow)) return 0.0;
    return static_cast<double>(narrow);
}

ONDREL_SPICE_FMA_CLONES double Circuit::step(double input) {
    // Small port counts get a step compiled for their size; none, or more than six, share the one
    // that reads the size at run time.
    switch (port_count) {
        case 1: return step_ports<1>(input);
        case 2: return step_ports<2>(input);
        case 3: return step_ports<3>(input);
        case 4: return step_ports<4>(input);
        case 5: return step_ports<5>(input);
        case 6: return step_ports<6>(input);
        default: return step_ports<0>(input);
    }
}

// ---- solves -----------------------------------------------------------------------------------

bool Circuit::plain_transistor(std::size_t n) const {
    // The conditions under which stamp_transistor_batch holds: two ports, so no modulated base
    // resistance, no transit times, prepared depletion constants, and no network in use. The
    // answer can change with the laws, which is why each change of them calls sort_devices.
    const Device& d = devices[n];
    const LawSlot& law = port_system.laws[n];
    return d.kind == DeviceKind::bjt && d.port_count == 2 && d.charges_prepared && !(d.bjt.tf > 0 || d.bjt.tr > 0) &&
           !(law.in_use && law.network);
}

void Circuit::sort_devices() {
    // Puts the indices of plain transistors first and the others after them, each group in its old
    // order. For a triode, a plain transistor, a diode and another plain transistor the order is
    // 1, 3, 0, 2 and plain_count is 2. The devices themselves stay in place, so ports keep their
    // numbers.
    std::size_t next = 0;
    for (std::size_t n = 0; n < devices.size(); ++n) {
        if (plain_transistor(n)) device_order[next++] = n;
    }
    plain_count = next;
    transistors_only = plain_count > 0 && plain_count == devices.size();
    for (std::size_t n = 0; n < devices.size(); ++n) {
        if (!plain_transistor(n)) device_order[next++] = n;
    }
}

namespace {

// The lanes of y inside the fast range of exp_pair, 0 elsewhere (where the caller does not use
// the result).
[[gnu::always_inline]] inline Pair exp_lanes(Pair y) {
    // A true comparison sets all bits of its lane and a false one clears them, so the mask turns
    // an outside lane into 0: (800, 0.5) goes in as (0, 0.5). A NaN compares false and becomes 0
    // too.
    const PairBits inside = (y > -700.0) & (y < 700.0);
    return exp_pair(reinterpret_cast<Pair>(reinterpret_cast<PairBits>(y) & inside));
}

// base^exponent for two lanes at once, each bit for bit power_of's.
[[gnu::always_inline]] inline Pair power_lanes(Pair bases, Pair exponents) {
    constexpr double smallest_normal = 2.2250738585072014e-308, largest = 1.7976931348623157e308;
    // Zero, negative, subnormal, infinite and NaN bases go one by one through power_of, as do
    // exponents beyond ±700 through exp_of below.
    if (!(bases[0] >= smallest_normal && bases[0] <= largest && bases[1] >= smallest_normal && bases[1] <= largest)) {
        return Pair{power_of(bases[0], exponents[0]), power_of(bases[1], exponents[1])};
    }
    const Pair y = exponents * log_pair(bases);
    if (y[0] > -700.0 && y[0] < 700.0 && y[1] > -700.0 && y[1] < 700.0) return exp_pair(y);
    return Pair{exp_of(y[0]), exp_of(y[1])};
}

// Whether a junction's depletion charge at v takes the general power (not the square root of an
// abrupt junction, not the forward extension).
[[gnu::always_inline]] inline bool takes_power(const DepletionLaw& law, double v) {
    return law.general_power && v < law.corner;
}

}  // namespace

// Gives (1 − v / vj) to the power −m for the two junctions of transistor n. A lane whose junction
// does not take the general power is not brought up to date, so its value must not be used as one.
[[gnu::always_inline]] inline Pair Circuit::depletion_powers(std::size_t n, const double* v) {
    // Carried from the anchors by the series of the bases' ratio where they are near enough, else
    // worked out afresh, and the anchor moved there. An anchor is always a power worked out
    // afresh, never a carried one, so carrying adds no error from step to step.
    const DepletionLaw& be = devices[n].depletion[0];
    const DepletionLaw& bc = devices[n].depletion[1];
    const bool take_be = takes_power(be, v[0]), take_bc = takes_power(bc, v[1]);
    if (!(take_be || take_bc)) return Pair{1.0, 1.0};
    const Pair bases{1 - v[0] * be.inv_vj, 1 - v[1] * bc.inv_vj};
    double* base = anchor_base.data() + 2 * n;
    double* inverse = anchor_inverse.data() + 2 * n;
    double* power = anchor_power.data() + 2 * n;
    // The relative distance from the anchor: anchor base 0.8 and new base 0.82 give 0.02 / 0.8 =
    // 0.025. The series in u, times the anchor's power, replaces a logarithm and an exponential.
    const Pair u = (bases - Pair{base[0], base[1]}) * Pair{inverse[0], inverse[1]};
    Pair result = Pair{power[0], power[1]} * DepletionLaw::binomial_series(u, binomial_pairs.data() + 8 * n);
    // The lanes are judged apart, so one junction can go on from its anchor while the other is
    // worked out afresh.
    const bool fresh_be = take_be && !(std::fabs(u[0]) < be.ratio_reach);
    const bool fresh_bc = take_bc && !(std::fabs(u[1]) < bc.ratio_reach);
    if (fresh_be || fresh_bc) {
        // A lane that needs no fresh power is given the base 1, which stays within the quick path
        // and so does not hold back the other.
        const Pair p = power_lanes(Pair{fresh_be ? bases[0] : 1.0, fresh_bc ? bases[1] : 1.0}, Pair{-be.m, -bc.m});
        for (std::size_t j = 0; j < 2; ++j) {
            if (!(j == 0 ? fresh_be : fresh_bc)) continue;
            result[j] = power[j] = p[j];
            base[j] = bases[j];
            inverse[j] = 1 / bases[j];
        }
    }
    return result;
}

[[gnu::always_inline]] inline void Circuit::depletion_charge_update(std::size_t n) {
    // Depletion charges only: the values device_charges gives, from the laws' constants.
    const Device& d = devices[n];
    const double* v = ports.data() + d.first_port;
    const DepletionLaw& be = d.depletion[0];
    const DepletionLaw& bc = d.depletion[1];
    const Pair p = depletion_powers(n, v);
    const double power[2] = {p[0], p[1]};
    double* h = charge_history.data() + d.first_port;
    double* change = history_change.data() + d.first_port;
    // The rule of update_charges, next = 2 × factor × q − h, for both junctions. The changes are
    // taken before h is overwritten.
    const double h0 = 2 * factor * be.at(v[0], power).charge - h[0];
    const double h1 = 2 * factor * bc.at(v[1], power + 1).charge - h[1];
    change[0] = h0 - h[0];
    change[1] = h1 - h[1];
    h[0] = h0;
    h[1] = h1;
}

ONDREL_SPICE_FMA_CLONES void Circuit::update_depletion_charges(std::size_t n) { depletion_charge_update(n); }

// The transistors' kernels are built twice (linalg.hpp): inlined into the solve and the step, which
// take them without a call in a circuit of transistors only, and as stamp_transistors and
// update_depletion_charges. The stamp and update_charges around those two are not, since every
// call into a function built twice goes through the loader's choice, which circuits without
// transistors would pay for nothing.
template <std::size_t count>
[[gnu::always_inline]] inline void Circuit::stamp_transistor_batch(std::size_t o, const double* x, double* currents,
                                                                   const double* charges) {
    // The common transistor (no transit times, no modulated base resistance) written straight
    // into the port system: the values of device_law and device_charges. Each transistor's values
    // depend on its own ports only, so that the batches' sizes change nothing.
    PortSystem& w = port_system;
    std::array<Pair, count> ex, pw;
    for (std::size_t j = 0; j < count; ++j) {
        const Device& d = devices[device_order[o + j]];
        const double* v = x + d.first_port;
        ex[j] = exp_lanes(Pair{v[0] * d.transport.inv_forward, v[1] * d.transport.inv_reverse});
    }
    for (std::size_t j = 0; j < count; ++j) {
        const std::size_t n = device_order[o + j];
        const Device& d = devices[n];
        pw[j] = charges && d.stores_charge ? depletion_powers(n, x + d.first_port) : Pair{1.0, 1.0};
    }
    for (std::size_t j = 0; j < count; ++j) {
        const Device& d = devices[device_order[o + j]];
        const std::size_t first = d.first_port;
        const double* v = x + first;
        const double given[2] = {ex[j][0], ex[j][1]};
        const BjtTransport t = bjt_transport(d.bjt, d.transport, v[0], v[1], given);
        double i0 = t.ibe, i1 = t.ibc, g0 = t.dibe_dvbe, g1 = t.dibc_dvbc;
        if (charges && d.stores_charge) {
            const double power[2] = {pw[j][0], pw[j][1]};
            const JunctionCharge e = d.depletion[0].at(v[0], power);
            const JunctionCharge c = d.depletion[1].at(v[1], power + 1);
            // The charging current is factor × q less the history, and its slope factor ×
            // capacitance; both add to those of the junction.
            i0 += factor * e.charge - charges[first];
            i1 += factor * c.charge - charges[first + 1];
            g0 += factor * e.capacitance;
            g1 += factor * c.capacitance;
        }
        currents[first] = i0;
        currents[first + 1] = i1;
        w.diagonal[first] = g0;
        w.diagonal[first + 1] = g1;
        // The slots belong to the port whose voltage varies: the first is the second port's
        // current by the first port's voltage, the other the reverse. The second slot of each port
        // is not written and keeps its 0.
        w.coupling[2 * first] = t.dibc_dvbe;
        w.coupling[2 * first + 2] = t.dibe_dvbc;
    }
}

ONDREL_SPICE_FMA_CLONES void Circuit::stamp_transistors(const double* x, double* currents, const double* charges) {
    // In batches of four: the exponentials and powers of every transistor of a batch first, chains
    // the processor runs side by side, then the laws that use them.
    constexpr std::size_t batch = 4;
    std::size_t o = 0;
    // Ten plain transistors run as 4 + 4, and the switch takes the last 2.
    for (; o + batch <= plain_count; o += batch) stamp_transistor_batch<batch>(o, x, currents, charges);
    switch (plain_count - o) {
        case 1: stamp_transistor_batch<1>(o, x, currents, charges); break;
        case 2: stamp_transistor_batch<2>(o, x, currents, charges); break;
        case 3: stamp_transistor_batch<3>(o, x, currents, charges); break;
        default: break;
    }
}

// Fills currents and their derivatives, diagonal and coupling, for port voltages x. A device
// writes the entries of its own ports only, so the order of devices does not affect the values.
void Circuit::stamp(const double* x, double* currents, const double* charges) {
    PortSystem& w = port_system;
    if (plain_count > 0) stamp_transistors(x, currents, charges);
    for (std::size_t o = plain_count; o < device_order.size(); ++o) {
        const std::size_t n = device_order[o];
        const Device& d = devices[n];
        const std::size_t p = d.port_count, first = d.first_port;
        const LawSlot& law = w.laws[n];
        if ((d.kind == DeviceKind::diode || d.kind == DeviceKind::diode_pair) && d.charges_prepared &&
            !(d.first.tt > 0 || d.second.tt > 0) && !(law.in_use && law.network)) {
            // A diode or a pair without transit time, written straight into the port system
            // too: the values of device_law and device_charges.
            const double v = x[first];
            const JunctionCurrent a = diode_current(d.first, v);
            double i0 = a.current, g0 = a.slope;
            if (d.kind == DeviceKind::diode_pair) {
                // The second current flows against the first and is subtracted, yet the slopes
                // add: its voltage falls as v rises, which turns the sign once more.
                const JunctionCurrent b = diode_current(d.second, -v - d.offset);
                i0 = a.current - b.current;
                g0 = a.slope + b.slope;
            }
            if (charges && d.stores_charge) {
                const JunctionCharge qa = d.depletion[0].at(v);
                double q = qa.charge, c = qa.capacitance;
                if (d.kind == DeviceKind::diode_pair) {
                    const JunctionCharge qb = d.depletion[1].at(-v - d.offset);
                    q = qa.charge - qb.charge;
                    c = qa.capacitance + qb.capacitance;
                }
                i0 += factor * q - charges[first];
                g0 += factor * c;
            }
            currents[first] = i0;
            w.diagonal[first] = g0;
            continue;
        }
        PortValues i{};
        PortMatrix J{};
        LawWeight trust;
        if (law.in_use && law.network) trust = law_weight(*law.network, x + first);
        // Outside the network's reach the weight is 0 and the device's own law stands alone; at 1
        // the network does. In between both are worked out and blended, slopes included, so that
        // the Jacobian fits the current in use.
        if (trust.weight > 0) {
            // The network's ports are the device's (checked when it was installed).
            std::array<double, 3> learned{};
            std::array<double, 9> slope{};
            law.network->eval(x + first, learned.data(), slope.data());
            if (trust.weight >= 1) {
                for (std::size_t k = 0; k < p; ++k) {
                    i[k] = learned[k];
                    // The network's slopes come in rows of three whatever p is: for two ports,
                    // entries 0, 1, 3 and 4 are used.
                    for (std::size_t j = 0; j < p; ++j) J[k][j] = slope[3 * k + j];
                }
            } else {
                device_law(d, x + first, i, J);
                std::array<double, 9> mixed{};
                for (std::size_t k = 0; k < p; ++k) {
                    for (std::size_t j = 0; j < p; ++j) mixed[3 * k + j] = J[k][j];
                }
                blend_laws(trust, p, i.data(), mixed.data(), learned.data(), slope.data());
                for (std::size_t k = 0; k < p; ++k) {
                    for (std::size_t j = 0; j < p; ++j) J[k][j] = mixed[3 * k + j];
                }
            }
        } else {
            device_law(d, x + first, i, J);
        }
        if (charges && d.stores_charge) {
            PortValues q;
            PortMatrix C;
            const std::size_t n = device_charges(d, x + first, q, C);
            // The charged ports are the first n of the device, while a charge may depend on all p
            // port voltages.
            for (std::size_t k = 0; k < n; ++k) {
                i[k] += factor * q[k] - charges[first + k];
                for (std::size_t j = 0; j < p; ++j) J[k][j] += factor * C[k][j];
            }
        }
        for (std::size_t k = 0; k < p; ++k) {
            currents[first + k] = i[k];
            w.diagonal[first + k] = J[k][k];
            // Skips the diagonal in rising order of j, just as create did for coupling_rows, so
            // slot and row agree. J[j][k] is the current of port j by the voltage of port k.
            std::size_t slot = 0;
            for (std::size_t j = 0; j < p; ++j) {
                if (j == k) continue;
                w.coupling[2 * (first + k) + slot++] = J[j][k];
            }
        }
    }
}

namespace {

// A step made with the Jacobian of the point it starts from converges quadratically: the point it
// reaches misses the solution by about |i''/i'| × step² / 2, which for a junction (|i''/i'| = 1 / nVt,
// at most 39 / V) and a step below 1e-5 V is under 2e-9 V. A step of a kept factorisation
// converges only linearly and must be below 1e-6 V.
constexpr double fresh_tolerance = 1e-5;

}  // namespace

// A circuit of plain transistors only is stamped in place, without a call.
template <std::size_t n>
[[gnu::always_inline]] inline void Circuit::stamp_ports(const double* x, double* currents, const double* charges) {
    // Plain transistors have two ports each, so n ports make n / 2 of them and an odd n cannot
    // consist of them alone.
    if constexpr (n % 2 == 0) {
        if (transistors_only) return stamp_transistor_batch<n / 2>(0, x, currents, charges);
    }
    stamp(x, currents, charges);
}

// The same iteration as Circuit::newton, with every port loop of a fixed length and the port block
// of K stored compactly, so that the compiler unrolls the loops and keeps the work vectors in
// registers.
template <std::size_t n>
[[gnu::always_inline]] inline bool Circuit::newton_ports(const SolveRequest& frame, double* x, double* currents) {
    PortSystem& w = port_system;
    const LinearSystem& sys = *frame.system;
    const std::size_t N = sys.source_count, m = sys.row_count;
    std::array<double, n> linear{}, start, step;
    // The port voltages the sources alone would give. solve_fallback hands in a blend of its own
    // instead.
    if (frame.linear) {
        for (std::size_t k = 0; k < n; ++k) linear[k] = frame.linear[k];
    } else {
        for (std::size_t c = 0; c < N; ++c) {
            const double v = frame.sources[c];
            const double* column = sys.columns.data() + c * m;
            for (std::size_t r = 0; r < n; ++r) linear[r] = std::fma(column[r], v, linear[r]);
        }
    }
    // The flag is taken down at once and put up only on convergence, so no way of failing leaves a
    // factorisation that the next call would use.
    bool may_reuse = w.reuse && frame.reuse;
    w.reuse = false;
    w.guessed = false;
    const double* K = sys.port_block.data();  // column p: K[p] over the port-voltage outputs
    // The factorisation is worked on in locals (registers) and kept in the port system for the
    // next call's chord steps.
    std::array<double, n * n> J;
    std::array<std::size_t, n> pivots;
    std::array<double, n> inverses, point;
    if (may_reuse) {
        std::copy_n(w.jacobian.data(), n * n, J.begin());
        std::copy_n(w.pivots.data(), n, pivots.begin());
        std::copy_n(w.inverses.data(), n, inverses.begin());
        std::copy_n(w.factor_point.data(), n, point.begin());
        if (frame.previous) {
            // One Newton step from the last solution with its kept factorisation and its
            // currents, against this step's sources and charge histories.
            std::array<double, n> work{}, guess;
            for (std::size_t c = 0; c < n; ++c) {
                // A port current contains minus its charge history, so when the history has grown
                // by this much the current at the same voltage is smaller by it.
                const double i = currents[c] - (frame.history_change ? frame.history_change[c] : 0.0);
                for (std::size_t r = 0; r < n; ++r) work[r] = std::fma(K[c * n + r], i, work[r]);
            }
            for (std::size_t k = 0; k < n; ++k) guess[k] = -(frame.previous[k] - linear[k] - work[k]);
            lu_solve_small<n>(J, pivots, inverses, guess);
            for (std::size_t k = 0; k < n; ++k) x[k] = frame.previous[k] + guess[k];
            if (frame.guess) {
                for (std::size_t k = 0; k < n; ++k) frame.guess[k] = x[k];
                w.guessed = true;
            }
            if (frame.last_miss) {
                // The miss of a guess grows with the square of the step it predicts (the
                // curvature the linearisation leaves out): the last miss, scaled by the square of
                // this step's size along the last one.
                double c = 0;
                for (std::size_t k = 0; k < n; ++k) c += guess[k] * frame.last_guess_step[k];
                // A step half as long as the last in the same direction gives c = 0.5 and a scale
                // of 0.25. The cap of 4 is reached at twice the length, and a c that is not finite
                // switches the shift off.
                w.guess_scale = std::isfinite(c) ? std::min(c * c, 4.0) : 0.0;
                // Without a branch: whether the shift helps changes from step to step.
                const double applied = frame.shift_guess ? w.guess_scale : 0.0;
                for (std::size_t k = 0; k < n; ++k) x[k] += applied * frame.last_miss[k];
            }
            bool far = false;
            // Negated so that a NaN counts as far and goes to the limits too.
            for (std::size_t k = 0; k < n; ++k) far = far || !(std::fabs(x[k] - frame.previous[k]) <= frame.limit_span);
            if (far) {
                // A guess far up a junction's exponential would cost Newton about one thermal
                // voltage an iteration to come down from: it is limited from the last solution as
                // a Newton update is.
                for (const Device& d : devices) {
                    const std::size_t f = d.first_port;
                    if (d.kind == DeviceKind::bjt) {
                        x[f] = junction_limit(x[f], frame.previous[f], thermal_voltage, d.critical);
                        x[f + 1] = junction_limit(x[f + 1], frame.previous[f + 1], thermal_voltage, d.critical);
                        continue;
                    }
                    limit_ports(d, frame.previous + f, x + f);
                }
            }
        }
    }
    // Taken after the guess, so a failed solve goes back to the guessed point and not to the
    // values passed in.
    for (std::size_t k = 0; k < n; ++k) start[k] = x[k];
    const double* diagonal = w.diagonal.data();
    const double* coupling = w.coupling.data();
    const std::size_t* coupling_rows = w.coupling_rows.data();
    bool have_factors = may_reuse;
    for (std::size_t t = 0; t < frame.cap; ++t) {
        ++w.evaluations;
        stamp_ports<n>(x, currents, frame.charges);
        std::array<double, n> work{};
        for (std::size_t c = 0; c < n; ++c) {
            const double i = currents[c];
            for (std::size_t r = 0; r < n; ++r) work[r] = std::fma(K[c * n + r], i, work[r]);
        }
        // The ports must satisfy x = linear + K × i(x); this is the negative of what is left over,
        // the right-hand side of the Newton step.
        for (std::size_t k = 0; k < n; ++k) step[k] = -(x[k] - linear[k] - work[k]);
        bool near = may_reuse && have_factors;
        if (near) {
            for (std::size_t k = 0; k < n; ++k) {
                if (std::fabs(x[k] - point[k]) > 1e-6) near = false;
            }
        }
        const bool fresh = !near;
        if (fresh) {
            // Column c of the Jacobian is the identity's column less K times the derivatives of
            // the currents by port voltage c: its own slope and up to two coupled ones.
            for (std::size_t c = 0; c < n; ++c) {
                const double* kc = K + c * n;
                const double g = diagonal[c];
                // Both slots, as the update of the currents takes them: an unused slot's
                // coefficient is never written after the build, so it stays 0 and adds nothing.
                const double* k0 = K + coupling_rows[2 * c] * n;
                const double* k1 = K + coupling_rows[2 * c + 1] * n;
                const double c0 = coupling[2 * c], c1 = coupling[2 * c + 1];
                // The identity's column: 0 off the diagonal, then the one 1 on it, each entry the
                // same operations as one loop over (r == c ? 1 : 0) would do, without the choice.
                for (std::size_t r = 0; r < n; ++r) J[c * n + r] = std::fma(-c1, k1[r], std::fma(-c0, k0[r], 0.0 - g * kc[r]));
                J[c * n + c] = std::fma(-c1, k1[c], std::fma(-c0, k0[c], 1.0 - g * kc[c]));
            }
            if (!lu_factor_small<n>(J, pivots, inverses)) {
                have_factors = false;
                break;
            }
            have_factors = true;
            for (std::size_t k = 0; k < n; ++k) point[k] = x[k];
            std::copy_n(J.begin(), n * n, w.jacobian.data());
            std::copy_n(pivots.begin(), n, w.pivots.data());
            std::copy_n(inverses.begin(), n, w.inverses.data());
            std::copy_n(point.begin(), n, w.factor_point.data());
        }
        lu_solve_small<n>(J, pivots, inverses, step);
        double size = 0;
        bool finite = true;
        for (std::size_t k = 0; k < n; ++k) {
            const double a = std::fabs(step[k]);
            if (!std::isfinite(a)) finite = false;
            if (a > size) size = a;
        }
        // Leaves for the restoring code below rather than carry an infinite or NaN step into x.
        if (!finite) break;
        if (size < (fresh ? fresh_tolerance : 1e-6)) {
            // The currents follow the last step along their slopes instead of being stamped again,
            // which saves an evaluation and still keeps them in step with x for the outputs.
            for (std::size_t c = 0; c < n; ++c) {
                const double dx = step[c];
                currents[c] += diagonal[c] * dx;
                currents[coupling_rows[2 * c]] += coupling[2 * c] * dx;
                currents[coupling_rows[2 * c + 1]] += coupling[2 * c + 1] * dx;
            }
            for (std::size_t k = 0; k < n; ++k) x[k] += step[k];
            w.reuse = true;
            return true;
        }
        // The limits compare the proposed point with the old one, so x is replaced only after all
        // devices have been through.
        for (std::size_t k = 0; k < n; ++k) step[k] += x[k];  // step now holds the new point
        for (const Device& d : devices) {
            if (d.kind == DeviceKind::bjt) {
                // The transistor's two junctions, as limit_ports does it.
                const std::size_t f = d.first_port;
                step[f] = junction_limit(step[f], x[f], thermal_voltage, d.critical);
                step[f + 1] = junction_limit(step[f + 1], x[f + 1], thermal_voltage, d.critical);
                continue;
            }
            limit_ports(d, x + d.first_port, step.data() + d.first_port);
        }
        for (std::size_t k = 0; k < n; ++k) x[k] = step[k];
        // From the second evaluation on, a factorisation made within this call may serve again,
        // even if the caller did not allow the kept one.
        may_reuse = true;
    }
    // Back to the start, with currents and slopes stamped for it, so that the caller does not find
    // the remains of a diverged iteration.
    for (std::size_t k = 0; k < n; ++k) x[k] = start[k];
    stamp_ports<n>(x, currents, frame.charges);
    return false;
}

// Solves the ports for the given sources. x is the start on entry and the solution on success;
// false means the start was put back. Without ports there is nothing to solve, up to six ports
// have compiled loops of their own, and larger circuits run the loop below on the vectors of
// port_system.
ONDREL_SPICE_FMA_CLONES bool Circuit::newton(const SolveRequest& frame, double* x, double* currents) {
    const std::size_t n = port_count;
    switch (n) {
        case 0: return true;
        case 1: return newton_ports<1>(frame, x, currents);
        case 2: return newton_ports<2>(frame, x, currents);
        case 3: return newton_ports<3>(frame, x, currents);
        case 4: return newton_ports<4>(frame, x, currents);
        case 5: return newton_ports<5>(frame, x, currents);
        case 6: return newton_ports<6>(frame, x, currents);
        default: break;
    }
    PortSystem& w = port_system;
    const LinearSystem& sys = *frame.system;
    const std::size_t N = sys.source_count, m = sys.row_count;
    if (frame.linear) {
        std::copy_n(frame.linear, n, w.linear.begin());
    } else {
        sys.product(0, n, 0, N, frame.sources, w.linear.data());
    }
    std::copy_n(x, n, w.start.begin());
    bool may_reuse = w.reuse && frame.reuse;
    w.reuse = false;
    // The rows of K over the port-voltage outputs: column N + p of the system, first n entries.
    auto K = [&](std::size_t p) { return sys.columns.data() + (N + p) * m; };
    // The present factorisation is valid in w.jacobian only while have_factors holds.
    bool have_factors = may_reuse;
    for (std::size_t t = 0; t < frame.cap; ++t) {
        ++w.evaluations;
        stamp(x, currents, frame.charges);
        sys.product(0, n, N, N + n, currents, w.work.data());
        for (std::size_t k = 0; k < n; ++k) w.step[k] = -(x[k] - w.linear[k] - w.work[k]);
        // The kept factorisation serves only at (within 1e-6 of) the point it was made at; anywhere
        // else, an extrapolated start included, the Jacobian is made afresh, so that every step
        // tested for convergence is a Newton step with an exact Jacobian.
        bool near = may_reuse && have_factors;
        if (near) {
            for (std::size_t k = 0; k < n; ++k) {
                if (std::fabs(x[k] - w.factor_point[k]) > 1e-6) {
                    near = false;
                    break;
                }
            }
        }
        const bool fresh = !near;
        if (fresh) {
            // Built and factored in place, in the storage that later calls reuse, so unlike in
            // newton_ports a failed factorisation destroys the kept one; the flags already say so.
            double* J = w.jacobian.data();
            for (std::size_t c = 0; c < n; ++c) {
                double* col = J + c * n;
                const double* kc = K(c);
                const double g = w.diagonal[c];
                for (std::size_t r = 0; r < n; ++r) col[r] = (r == c ? 1.0 : 0.0) - g * kc[r];
                // Both slots, as in newton_ports: an unused slot's coefficient stays 0.
                const double* k0 = K(w.coupling_rows[2 * c]);
                const double* k1 = K(w.coupling_rows[2 * c + 1]);
                const double c0 = w.coupling[2 * c], c1 = w.coupling[2 * c + 1];
                for (std::size_t r = 0; r < n; ++r) col[r] = std::fma(-c1, k1[r], std::fma(-c0, k0[r], col[r]));
            }
            if (!lu_factor(J, n, w.pivots.data())) {
                have_factors = false;
                break;
            }
            have_factors = true;
            std::copy_n(x, n, w.factor_point.begin());
        }
        lu_solve(w.jacobian.data(), n, w.pivots.data(), w.step.data());
        double size = 0;
        bool finite = true;
        for (std::size_t k = 0; k < n; ++k) {
            const double a = std::fabs(w.step[k]);
            if (!std::isfinite(a)) finite = false;
            if (a > size) size = a;
        }
        if (!finite) break;
        if (size < (fresh ? fresh_tolerance : 1e-6)) {
            // As in newton_ports, the currents are carried to the final point by their slopes.
            for (std::size_t c = 0; c < n; ++c) {
                const double dx = w.step[c];
                currents[c] += w.diagonal[c] * dx;
                currents[w.coupling_rows[2 * c]] += w.coupling[2 * c] * dx;
                currents[w.coupling_rows[2 * c + 1]] += w.coupling[2 * c + 1] * dx;
            }
            for (std::size_t k = 0; k < n; ++k) x[k] += w.step[k];
            w.reuse = true;
            return true;
        }
        for (std::size_t k = 0; k < n; ++k) w.step[k] += x[k];  // step now holds the new point
        for (const Device& d : devices) {
            limit_ports(d, x + d.first_port, w.step.data() + d.first_port);
        }
        std::copy_n(w.step.begin(), n, x);
        may_reuse = true;
    }
    std::copy_n(w.start.begin(), n, x);
    stamp(x, currents, frame.charges);
    return false;
}

// Reaches the solution through a chain of easier problems. The source term for which the present x
// is already exact is moved by degrees to the real one, and each level starts from the solution of
// the last. Gives true once the full sources have been solved.
bool Circuit::solve_fallback(const SolveRequest& frame, double* x, double* currents) {
    const std::size_t n = port_count;
    if (n == 0) return true;
    PortSystem& w = port_system;
    FallbackWork& f = fallback_work;
    const LinearSystem& sys = *frame.system;
    const std::size_t N = sys.source_count;
    stamp(x, currents, frame.charges);
    sys.product(0, n, 0, std::min(N, frame.source_count), frame.sources, f.target.data());
    sys.product(0, n, N, N + n, currents, f.start.data());
    // The start term is x − K × i(x): put in as linear, it makes the present point satisfy the
    // port equation at level 0.
    for (std::size_t k = 0; k < n; ++k) f.start[k] = x[k] - f.start[k];
    const std::uint64_t budget = w.evaluations + 400;
    double step = 0.25, level = 0;
    SolveRequest mixed = frame;
    mixed.linear = f.mixed.data();
    mixed.cap = 50;
    // Each level makes its Jacobian afresh at its start, since a kept one may stem from a level
    // that failed.
    mixed.reuse = false;
    mixed.predicted = false;
    for (;;) {
        // The stride doubles after success and halves after failure: without failures the levels
        // are 0.25, 0.75 and 1.
        const double h = std::min(level + step, 1.0);
        for (std::size_t k = 0; k < n; ++k) {
            // At the end the target is used as it is, so that no rounding of the blend remains in
            // the final solution.
            f.mixed[k] = h < 1 ? f.start[k] + h * (f.target[k] - f.start[k]) : f.target[k];
        }
        if (newton(mixed, x, currents)) {
            if (h >= 1) return true;
            step *= 2;
            level = h;
        } else {
            // newton has put x back to the last level that held, so a shorter stride starts from
            // there. From 0.25, the seventh failure in a row falls below 1/256 and ends the
            // attempt.
            step /= 2;
            if (step < 1.0 / 256) return false;
        }
        // Looked at between levels, so the last solve may run past the budget. x then holds an
        // intermediate level, not the solution, and the result is false.
        if (w.evaluations >= budget) return false;
    }
}

}  // namespace ondrel::spice
