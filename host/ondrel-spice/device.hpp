#pragma once
// The nonlinear devices of a built circuit and their laws: port currents with their exact
// Jacobians, junction charges with their capacitances, and the per-port limiting of a Newton
// update. Every law is written for n-type polarity; construction orients p-type ports. Nothing
// here allocates or fails: exponentials are limited and powers of non-positive bases are 0.
#include "ondrel-spice/elementary.hpp"
#include "ondrel-spice/model.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string_view>

namespace ondrel::spice {

// kT/q at 27 °C, the one thermal voltage of every law.
inline constexpr double thermal_voltage = 0.025864925786328753;

enum class DeviceKind : std::uint8_t { diode, diode_pair, bjt, jfet, mosfet, triode, pentode };

// "diode", "diode-pair", "bjt", "jfet", "mosfet", "triode", "pentode".
std::string_view device_kind_name(DeviceKind kind);

// One pn junction of a diode as construction derives it from the card.
struct Junction {
    double is = 1e-14;
    double emission = thermal_voltage;  // n × Vt
    double inv_emission = 1 / thermal_voltage;
    double critical = 0;                // n Vt × ln(n Vt / (√2 IS))
    double breakdown = 0;               // effective breakdown voltage of the law; +∞ without breakdown
    double bv = 0;                      // the card's bv, +∞ without breakdown (limiting, transit charge)
    double tt = 0, cjo = 0, vj = 1, m = 0.5, fc = 0.5;

    bool stores_charge() const { return cjo > 0 || tt > 0; }
    static Junction from_model(const DiodeModel& model);
};

// Depletion plus transit-time charge of one junction and its capacitance.
struct JunctionCharge {
    double charge;
    double capacitance;
};

// The depletion charge of one junction with the constants of its forward linear extension, which
// depend on the card only, worked out once.
struct DepletionLaw {
    double cjo = 0, vj = 1, m = 0.5, fc = 0.5;
    double f1 = 1, f2 = 1, f3 = 0;  // (1 − fc)^(1 + m), (1 − fc)^(1 − m), 1 − fc (1 + m)
    // 1 / vj, the corner fc vj, cjo vj / (1 − m), and the forward extension's charge
    // c0 + c1 (v² − corner²) + c2 (v − corner)
    double inv_vj = 1, corner = 0.5, scale = 0, c0 = 0, c1 = 0, c2 = 0;
    // The coefficients of (1 + u)^−m = 1 + Σ binomial[k − 1] u^k, k = 1 … 8, and the reach: for
    // |u| below it the first term left out is below 1e-17, so that the series carries the power at
    // one base to a base within a relative u of it to full double accuracy.
    std::array<double, 8> binomial{};
    double ratio_reach = 0;
    // A charge below the corner takes the general power: not the square root of an abrupt
    // junction, and not a junction without charge.
    bool general_power = false;
    [[gnu::always_inline]] double power_ratio(double u) const { return binomial_series(u, binomial.data()); }
    // The series for a value type T (a double, or two lanes at once), its coefficients as T.
    template <typename T>
    [[gnu::always_inline]] static T binomial_series(T u, const T* b) {
        // Estrin's scheme: four short chains joined by the powers u², u⁴.
        const T u2 = u * u, u4 = u2 * u2;
        const T q0 = (1.0 + u * b[0]) + u2 * (b[1] + u * b[2]);
        const T q1 = (b[3] + u * b[4]) + u2 * (b[5] + u * b[6]);
        return q0 + u4 * (q1 + u4 * b[7]);
    }

    static DepletionLaw make(double cjo, double vj, double m, double fc);
    // `power`, when given, is base^−m worked out beforehand for this v (the caller's batch).
    [[gnu::always_inline]] JunctionCharge at(double v, const double* power = nullptr) const {
        if (cjo == 0) return {0, 0};
        const double d = corner;
        if (v < d) {
            // The grading m = 1/2 of an abrupt junction (the default) is a square root, much
            // cheaper than the general power.
            const double base = 1 - v * inv_vj;
            const double f = m == 0.5 ? 1 / std::sqrt(base) : power ? *power : power_of(base, -m);
            return {scale * (1 - base * f), cjo * f};
        }
        const double q = c0 + (v * v - d * d) * c1 + (v - d) * c2;
        return {q, c2 + 2 * c1 * v};
    }
};

// The constants of a BJT's transport law: reciprocals of the gains and of the emission voltages
// n × Vt of its four junction currents.
struct BjtConstants {
    double inv_bf = 1, inv_br = 1;
    double forward = thermal_voltage, reverse = thermal_voltage, leak_be = thermal_voltage, leak_bc = thermal_voltage;
    double inv_forward = 1 / thermal_voltage, inv_reverse = 1 / thermal_voltage;
    double inv_leak_be = 1 / thermal_voltage, inv_leak_bc = 1 / thermal_voltage;

    static BjtConstants make(const BjtModel& model, double inv_bf, double inv_br);
};

using PortValues = std::array<double, 3>;
using PortMatrix = std::array<std::array<double, 3>, 3>;  // [row = value][column = voltage]

struct Device {
    DeviceKind kind = DeviceKind::diode;
    std::size_t first_port = 0;
    std::size_t port_count = 1;
    bool stores_charge = false;
    // diode, diode pair (second junction sees −v − offset)
    Junction first, second;
    double offset = 0;
    // bjt, jfet, mosfet: the junction critical voltage Vt × ln(Vt / (√2 IS))
    double critical = 0;
    BjtModel bjt{};
    JfetModel jfet{};
    MosfetModel mosfet{};
    bool bulk_separate = false;
    TriodeModel triode{};
    PentodeModel pentode{};
    // The depletion laws of the charged ports (first and second junction of a diode or diode
    // pair; base–emitter and base–collector of a BJT; gate–source and gate–drain of a JFET), set
    // by prepare_charges once the device's fields are final. Without them the charges are worked
    // out from the fields on every call, with the same results.
    std::array<DepletionLaw, 2> depletion{};
    bool charges_prepared = false;
    // The transport constants of a BJT, set by prepare_charges with the depletion laws; without
    // them they are worked out on every call, with the same results.
    BjtConstants transport{};
};

// Fills the device's depletion laws and transport constants from its fields (construction, main
// thread).
void prepare_charges(Device& device);

// Limited junction current I = S(E(v / E) − 1) with its slope, reverse form below −3E, no
// breakdown (the transport core's junction law).
struct JunctionCurrent {
    double current;
    double slope;
};
JunctionCurrent junction_current(double s, double emission, double v);

JunctionCharge junction_charge(const Junction& junction, double v);

// Gummel–Poon transport at 27 °C.
struct BjtTransport {
    double dibe_dvbe, dibe_dvbc;  // d(Ibe + Ict)
    double dibc_dvbe, dibc_dvbc;  // d(Ibc − Ict)
    double ibe, ibc;              // Ibe + Ict, Ibc − Ict
    double forward, dforward;     // If, dIf/dvbe
    double qb, dqb_dvbe, dqb_dvbc;
    double base;                  // Ib = Ibe + Ibc
    double gbe, gbc;
    double reverse, dreverse;     // Ir, dIr/dvbc (for the charge law)
};
BjtTransport bjt_transport(const BjtModel& model, double inv_bf, double inv_br, double vbe, double vbc);

// The junction law of junction_current with the emission voltage's reciprocal given, so that it
// multiplies where it would divide.
// `given`, when not null, is e^(v / emission) worked out beforehand (the caller's batch).
[[gnu::always_inline]] inline JunctionCurrent junction_scaled(double s, double emission, double inv_emission, double v,
                                                              const double* given = nullptr) {
    if (v >= -3 * emission) {
        const double a = v * inv_emission;
        if (a > 80) return {s * ((a + 1 - 80) * 5.54062238439351e34 - 1), s * 5.54062238439351e34 * inv_emission};
        const double ex = given ? *given : exp_of(a);
        return {s * (ex - 1), s * ex * inv_emission};
    }
    const double inv_v = 1 / v;
    const double r = 3 * emission * inv_v * (1 / 2.718281828459045);
    const double k = r * r * r;
    return {-s * (1 + k), 3 * s * k * inv_v};
}

// A diode junction's law with its breakdown region (inline: the stamp of a diode takes it without
// a call).
[[gnu::always_inline]] inline JunctionCurrent diode_current(const Junction& j, double v) {
    const double e = j.emission;
    if (v >= -3 * e) return junction_scaled(j.is, e, j.inv_emission, v);
    if (v >= -j.breakdown) {
        const double r = 3 * e / (v * std::numbers::e);
        const double a = r * r * r;
        return {-j.is * (1 + a), 3 * j.is * a / v};
    }
    const double x = std::min(-(v + j.breakdown) / e, 80.0);
    const double ex = std::exp(x);
    return {-j.is * ex, j.is * ex / e};
}

// The transport with the device's constants worked out at build (inline: the stamp keeps only
// what it uses).
// `given`, when not null, holds the exponentials of the forward and reverse currents worked out
// beforehand (the caller's batch).
[[gnu::always_inline]] inline BjtTransport bjt_transport(const BjtModel& b, const BjtConstants& k, double vbe,
                                                          double vbc, const double* given = nullptr) {
    const double inv_bf = k.inv_bf, inv_br = k.inv_br;
    const JunctionCurrent f = junction_scaled(b.is, k.forward, k.inv_forward, vbe, given);
    const JunctionCurrent r = junction_scaled(b.is, k.reverse, k.inv_reverse, vbc, given ? given + 1 : nullptr);
    const JunctionCurrent e2 = b.ise > 0 ? junction_scaled(b.ise, k.leak_be, k.inv_leak_be, vbe) : JunctionCurrent{0, 0};
    const JunctionCurrent c2 = b.isc > 0 ? junction_scaled(b.isc, k.leak_bc, k.inv_leak_bc, vbc) : JunctionCurrent{0, 0};
    const double q1 = 1 / (1 - vbc * b.inv_vaf - vbe * b.inv_var);
    const double q2 = f.current * b.inv_ikf + r.current * b.inv_ikr;
    // Without high-injection knees q2 is 0 and the root is 1.
    double s = 1, inv_s = 1;
    if (q2 != 0) {
        const double arg = 1 + 4 * q2;
        s = arg > 0 ? std::sqrt(arg) : 1.0;
        inv_s = 1 / s;
    }
    const double qb = q1 * (1 + s) / 2;
    const double inv_qb = 1 / qb;
    const double dqb_dvbe = q1 * (f.slope * b.inv_ikf * inv_s + qb * b.inv_var);
    const double dqb_dvbc = q1 * (r.slope * b.inv_ikr * inv_s + qb * b.inv_vaf);
    const double ict = (f.current - r.current) * inv_qb;
    const double dict_dvbe = (f.slope - ict * dqb_dvbe) * inv_qb;
    const double dict_dvbc = (-r.slope - ict * dqb_dvbc) * inv_qb;
    const double ibe = f.current * inv_bf + e2.current;
    const double gbe = f.slope * inv_bf + e2.slope;
    const double ibc = r.current * inv_br + c2.current;
    const double gbc = r.slope * inv_br + c2.slope;
    BjtTransport t{};
    t.dibe_dvbe = gbe + dict_dvbe;
    t.dibe_dvbc = dict_dvbc;
    t.dibc_dvbe = -dict_dvbe;
    t.dibc_dvbc = gbc - dict_dvbc;
    t.ibe = ibe + ict;
    t.ibc = ibc - ict;
    t.forward = f.current;
    t.dforward = f.slope;
    t.qb = qb;
    t.dqb_dvbe = dqb_dvbe;
    t.dqb_dvbc = dqb_dvbc;
    t.base = ibe + ibc;
    t.gbe = gbe;
    t.gbc = gbc;
    t.reverse = r.current;
    t.dreverse = r.slope;
    return t;
}

// Port currents of a device and J[r][c] = ∂i[r]/∂v[c]; entries of missing ports are 0.
void device_law(const Device& device, const double* v, PortValues& currents, PortMatrix& jacobian);
// Charges of the charged ports and their derivatives; gives the number of charged ports (0 for a
// device that stores none).
std::size_t device_charges(const Device& device, const double* v, PortValues& charges, PortMatrix& capacitance);
// Number of charged ports of a device kind that stores charge.
std::size_t charged_ports(const Device& device);

// How far one Newton update may move a junction voltage.
inline double junction_limit(double next, double old, double vt, double vcrit) {
    if (next > vcrit && std::fabs(next - old) > 2 * vt) {
        if (old > 0) {
            const double a = 1 + (next - old) / vt;
            return a > 0 ? old + vt * std::log(a) : vcrit;
        }
        return vt * std::log(next / vt);
    }
    return next;
}
// Limits every port of the device from old to next in place.
void limit_ports(const Device& device, const double* old, double* next);

}  // namespace ondrel::spice
