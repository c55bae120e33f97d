#pragma once
// The nonlinear devices of a built circuit and their laws: port currents with their exact
// Jacobians, junction charges with their capacitances, and the per-port limiting of a Newton
// update. Every law is written for n-type polarity; construction orients p-type ports. Nothing
// here allocates or fails: exponentials are limited and powers of non-positive bases are 0.
#include "ondrel-spice/model.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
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

    static DepletionLaw make(double cjo, double vj, double m, double fc);
    JunctionCharge at(double v) const;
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
BjtTransport bjt_transport(const BjtModel& model, const BjtConstants& constants, double vbe, double vbc);

// Port currents of a device and J[r][c] = ∂i[r]/∂v[c]; entries of missing ports are 0.
void device_law(const Device& device, const double* v, PortValues& currents, PortMatrix& jacobian);
// Charges of the charged ports and their derivatives; gives the number of charged ports (0 for a
// device that stores none).
std::size_t device_charges(const Device& device, const double* v, PortValues& charges, PortMatrix& capacitance);
// Number of charged ports of a device kind that stores charge.
std::size_t charged_ports(const Device& device);

// How far one Newton update may move a junction voltage.
double junction_limit(double next, double old, double vt, double vcrit);
// Limits every port of the device from old to next in place.
void limit_ports(const Device& device, const double* old, double* next);

}  // namespace ondrel::spice
