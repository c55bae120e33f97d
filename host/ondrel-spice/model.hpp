#pragma once
// Device model cards: the ".model" types, their parameter tables with defaults and range checks,
// and the DeviceModel record a card becomes. Only parameters are read, checked and kept here; the
// device laws that use them live with the solver.
#include "ondrel-spice/error.hpp"
#include "ondrel-spice/text.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

namespace ondrel::spice {

struct NetlistBuilder;

enum class Polarity : std::uint8_t { npn, pnp };
enum class TriodeLaw : std::uint8_t { dempwolf_zolzer, three_halves };
enum class ModelKind : std::uint8_t { diode, bjt, jfet, mosfet, triode, pentode };

struct DiodeModel {
    double is, n, tt, cjo, vj, m, fc, rs, bv, ibv;
};

// Gummel–Poon parameters. vaf, var, ikf and ikr are kept as reciprocals (0 for "none"), vtf as
// 1 / (1.44 vtf) (0 for "none").
struct BjtModel {
    Polarity polarity;
    double is, bf, br, nf, nr, ise, ne, isc, nc;
    double inv_vaf, inv_var, inv_ikf, inv_ikr;
    double tf, tr, xtf, inv_vtf, itf;
    double cje, vje, mje, cjc, vjc, mjc, fc;
    double rb, irb, rbm, re, rc;
};

struct GateJunction {
    double capacitance;
    double potential;
    double grading;  // fixed at 0.5
    double fc;
};

struct JfetModel {
    bool p_channel;
    double vto, beta, lambda, is;
    GateJunction gate_source, gate_drain;
};

// Level 1. kp_half is the transconductance factor KP / 2.
struct MosfetModel {
    bool p_channel;
    double vto, kp_half, lambda, is;
};

// The Dempwolf–Zölzer law reads mu, g, gamma, c, gg, xi, cg and ig0; the three-halves law mu and k.
// The fields of the other law are 0.
struct TriodeModel {
    TriodeLaw law;
    double mu;
    double g, gamma, c, gg, xi, cg, ig0;
    double k;
};

struct PentodeModel {
    double mu, ex, kg1, kg2, kp, kvb, rgk, vg, kn;
};

using DeviceModel = std::variant<DiodeModel, BjtModel, JfetModel, MosfetModel, TriodeModel, PentodeModel>;

ModelKind model_kind(const DeviceModel& model);

enum class ParameterCheck : std::uint8_t { positive, not_negative, any };

struct ModelParameter {
    std::string_view name;  // lower case
    double default_value;   // NaN for "not given" (rbm)
    ParameterCheck check;
};

// The value of a parameter in a type's parallel tables of names and values. Every name asked for
// is in the table; asking for another is a programming fault and aborts.
double model_parameter(std::span<const ModelParameter> table, std::span<const double> values, std::string_view name);

// The parameter table of a model type ("d", "npn", ..., lower case), empty for an unknown type.
std::span<const ModelParameter> model_parameters(std::string_view type);

// Reads one ".model" card and stores its DeviceModel in the builder under the lower-case name,
// replacing an earlier one; may add the ignored-parameters warning.
SpiceResult<void> read_model_card(const NetlistLine& card, NetlistBuilder& builder);

}  // namespace ondrel::spice
