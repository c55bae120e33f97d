/*
 * Evaluates the nonlinear device laws: from port voltages it works out currents with their
 * Jacobians, charges with their capacitances, and shortened Newton steps. Construction turns a
 * model card into a Junction through from_model, and prepare_charges then caches the depletion and
 * transport constants inside the Device. After that, device_law and device_charges switch on the
 * device kind and fill arrays the caller owns, while limit_ports adjusts the proposed voltages in
 * place between iterations. Derivatives are worked out by hand beside their values, so a change to
 * a formula must be carried into its slope as well.
 */
#include "ondrel-spice/device.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace ondrel::spice {

namespace {

// This is e^80, where the junction exponential gives way to a straight line. The same number is
// written out in junction_scaled, and the two must stay equal.
constexpr double exp80 = 5.54062238439351e34;
// Stands for "no breakdown": a comparison such as v >= -bv then holds for any finite v, so the
// breakdown branches need no separate flag.
constexpr double infinity = std::numeric_limits<double>::infinity();

}  // namespace

namespace {

// The charge of a depletion layer with its forward linear extension.
JunctionCharge depletion(double cjo, double vj, double m, double fc, double v) {
    // Without capacitance the answer is known, so the powers and series coefficients that make
    // works out are skipped.
    if (cjo == 0) return {0, 0};
    return DepletionLaw::make(cjo, vj, m, fc).at(v);
}

// A negative base with a fractional exponent would give NaN, and a zero base with a negative
// exponent infinity; both give 0 here, so neither reaches the Jacobian.
double positive_power(double base, double exponent) { return base > 0 ? std::pow(base, exponent) : 0.0; }

struct SoftPlus {
    double value;
    double slope;
};
SoftPlus soft_plus(double x) {
    // At x = 40 the exact value exceeds x by only about 4e-18, which a double cannot show. The
    // early return also keeps e^x from overflowing, which would make the slope infinity over
    // infinity.
    if (x > 40) return {x, 1};
    const double ex = std::exp(x);
    return {std::log1p(ex), ex / (1 + ex)};
}

// The voltage above which junction_limit starts to shorten steps. With an emission voltage of
// 0.025865 V and a saturation current of 1e-14 A it is about 0.73 V.
double critical_voltage(double emission, double is) { return emission * std::log(emission / (std::sqrt(2.0) * is)); }

// Ports 0 and 1 are the base–emitter and base–collector voltages, whose currents and slopes come
// straight from the transport law. Port 2, when present, carries only the current that the linear
// rb does not.
void bjt_law(const Device& d, const double* v, PortValues& i, PortMatrix& J) {
    const BjtModel& b = d.bjt;
    const BjtTransport t = d.charges_prepared ? bjt_transport(b, d.transport, v[0], v[1])
                                              : bjt_transport(b, 1 / b.bf, 1 / b.br, v[0], v[1]);
    i[0] = t.ibe;
    i[1] = t.ibc;
    J[0][0] = t.dibe_dvbe;
    J[0][1] = t.dibe_dvbc;
    J[1][0] = t.dibc_dvbe;
    J[1][1] = t.dibc_dvbc;
    if (d.port_count < 3) return;
    // The base resistance beyond its linear rb, across the third port.
    const double v3 = v[2];
    double rbb = 0, drbb1 = 0, drbb2 = 0;
    // With irb set, the base resistance falls with the base current through the tan expression
    // below; otherwise it falls with the base charge qb.
    if (b.irb > 0) {
        double x = t.base / b.irb;
        double dx1 = t.gbe / b.irb, dx2 = t.gbc / b.irb;
        // Near zero current z tends to 0 and f becomes 0/0, so x stops at 1e-9 and its derivatives
        // become 0 to match the constant. There f is close to 1/3, which makes rbb close to rb.
        // The negated comparison also catches a NaN.
        if (!(x > 1e-9)) x = 1e-9, dx1 = 0, dx2 = 0;
        const double a = std::sqrt(1 + 14.59025 * x);
        const double sx = std::sqrt(x);
        const double z = (a - 1) / (2.4317 * sx);
        const double dzdx = ((14.59025 / (2 * a)) * sx - (a - 1) / (2 * sx)) / (2.4317 * x);
        const double tz = std::tan(z);
        const double sec2 = 1 + tz * tz;
        const double den = z * tz * tz;
        const double f = (tz - z) / den;
        // Quotient rule on f = (tan z − z) / (z tan² z). The chain then runs from z to x and from
        // x to the two junction voltages.
        const double dfdz = ((sec2 - 1) * den - (tz - z) * (tz * tz + 2 * z * tz * sec2)) / (den * den);
        rbb = b.rbm + 3 * (b.rb - b.rbm) * f;
        const double drdx = 3 * (b.rb - b.rbm) * dfdz * dzdx;
        drbb1 = drdx * dx1;
        drbb2 = drdx * dx2;
    } else {
        // At qb = 1 this is rb, and it tends to rbm as qb grows: with rb = 100, rbm = 10 and qb =
        // 2 it is 55.
        rbb = b.rbm + (b.rb - b.rbm) / t.qb;
        const double k = -(b.rb - b.rbm) / (t.qb * t.qb);
        drbb1 = k * t.dqb_dvbe;
        drbb2 = k * t.dqb_dvbc;
    }
    // Subtracting 1 / rb leaves the part beyond the linear resistor. With rb = 100 and rbb = 55
    // the extra conductance is 1/55 − 1/100, about 0.0082 S; when rbb equals rb it is 0.
    i[2] = v3 * (1 / rbb - 1 / b.rb);
    J[2][2] = 1 / rbb - 1 / b.rb;
    J[2][0] = -v3 / (rbb * rbb) * drbb1;
    J[2][1] = -v3 / (rbb * rbb) * drbb2;
}

// Square-law channel current f(vgst, u) for u = |vds| ≥ 0 with its two slopes.
struct Channel {
    // The slopes are taken against the overdrive vgst and against u, not against port voltages;
    // the callers apply the chain rule for their own ports.
    double current, dvgst, du;
};
// Gives no current at or below threshold, the parabola up to u = vgst and the saturated current
// beyond. The factor 1 + lambda u stands in both regions so that value and slopes meet at the
// border. With beta = 1e-3, lambda = 0 and vgst = 2, u = 1 gives 3 mA, and u = 2 or more gives 4
// mA.
Channel square_law(double beta, double lambda, double vgst, double u) {
    if (vgst <= 0) return {0, 0, 0};
    const double bp = beta * (1 + lambda * u);
    if (u <= vgst) {
        return {bp * u * (2 * vgst - u), 2 * bp * u, beta * lambda * u * (2 * vgst - u) + bp * (2 * vgst - 2 * u)};
    }
    return {bp * vgst * vgst, 2 * bp * vgst, beta * lambda * vgst * vgst};
}

// Ports are gate–source and gate–drain, so vds is their difference. The channel is symmetric: when
// vds is negative the drain acts as the source, the overdrive is taken from the gate–drain voltage
// and the current changes sign.
void jfet_law(const Device& d, const double* v, PortValues& i, PortMatrix& J) {
    const JfetModel& m = d.jfet;
    const JunctionCurrent gs = junction_current(m.is, thermal_voltage, v[0]);
    const JunctionCurrent gd = junction_current(m.is, thermal_voltage, v[1]);
    const double vds = v[0] - v[1];
    double id = 0, d1 = 0, d2 = 0;
    if (vds >= 0) {
        const Channel c = square_law(m.beta, m.lambda, v[0] - m.vto, vds);
        id = c.current;
        // The gate–source voltage raises both the overdrive and vds, while the gate–drain voltage
        // only lowers vds; hence the sum here and the single term in d2. The reversed branch
        // mirrors this.
        d1 = c.dvgst + c.du;
        d2 = -c.du;
    } else {
        const Channel c = square_law(m.beta, m.lambda, v[1] - m.vto, -vds);
        id = -c.current;
        d1 = c.du;
        d2 = -(c.dvgst + c.du);
    }
    // The channel current enters the two ports with opposite signs, so the gate's total i[0] +
    // i[1] contains junction currents only.
    i[0] = gs.current + id;
    i[1] = gd.current - id;
    J[0][0] = gs.slope + d1;
    J[0][1] = d2;
    J[1][0] = -d1;
    J[1][1] = gd.slope - d2;
}

// Ports are gate–source, drain–source and, with a separate bulk, bulk–source. Without a separate
// bulk vbs is 0, and the bulk–drain junction acts as a diode across the channel, conducting when
// vds is negative.
void mosfet_law(const Device& d, const double* v, PortValues& i, PortMatrix& J) {
    const MosfetModel& m = d.mosfet;
    // The ports of a p-channel part are already turned to n-type polarity, so its threshold must
    // change sign with them.
    const double vt = m.p_channel ? -m.vto : m.vto;
    const double vds = v[1];
    const double vbs = d.bulk_separate ? v[2] : 0.0;
    double id = 0, d1 = 0, d2 = 0;
    if (vds >= 0) {
        const Channel c = square_law(m.kp_half, m.lambda, v[0] - vt, vds);
        id = c.current;
        d1 = c.dvgst;
        d2 = c.du;
    } else {
        // In reverse the overdrive is measured from the drain, as vgs − vds − vt. It therefore
        // depends on vds too, which is why d2 below picks up dvgst.
        const Channel c = square_law(m.kp_half, m.lambda, v[0] - vds - vt, -vds);
        id = -c.current;
        d1 = -c.dvgst;
        d2 = c.dvgst + c.du;
    }
    const JunctionCurrent bd = junction_current(m.is, thermal_voltage, vbs - vds);
    i[0] = 0;
    i[1] = id - bd.current;
    J[1][0] = d1;
    J[1][1] = d2 + bd.slope;
    // With the bulk tied to the source the bulk–source junction sits at 0 V and carries no
    // current, so nothing remains to add.
    if (!d.bulk_separate) return;
    const JunctionCurrent bs = junction_current(m.is, thermal_voltage, vbs);
    i[2] = bd.current + bs.current;
    J[1][2] = -bd.slope;
    J[2][1] = -bd.slope;
    J[2][2] = bd.slope + bs.slope;
}

// Port 0 is the grid and port 1 the plate, both against the cathode. The three-halves law draws no
// grid current and leaves those entries at the zeros device_law wrote; the other law smooths both
// cutoffs with soft_plus.
void triode_law(const Device& d, const double* v, PortValues& i, PortMatrix& J) {
    const TriodeModel& t = d.triode;
    if (t.law == TriodeLaw::three_halves) {
        const double b = t.mu * v[0] + v[1];
        if (b > 0) {
            const double r = std::sqrt(b);
            i[1] = t.k * b * r;
            J[1][0] = t.mu * t.k * 1.5 * r;
            J[1][1] = t.k * 1.5 * r;
        }
        return;
    }
    // Dividing by cg undoes the scaling inside soft_plus, so a approaches the grid voltage when
    // that is well positive, and the derivative of a is simply g.slope.
    const SoftPlus g = soft_plus(t.cg * v[0]);
    const double a = g.value / t.cg;
    double ig = t.ig0, dig = 0;
    // soft_plus underflows to 0 far below cutoff, where a power with a negative exponent would be
    // infinite. Taking the power one lower lets a single pow serve both the value and the slope.
    if (a > 0) {
        const double p = std::pow(a, t.xi - 1);
        ig += t.gg * p * a;
        dig = g.slope * t.gg * t.xi * p;
    }
    const SoftPlus k = soft_plus(t.c * (v[0] + v[1] / t.mu));
    const double b = k.value / t.c;
    double ik = 0, dik = 0;
    if (b > 0) {
        const double p = std::pow(b, t.gamma - 1);
        ik = t.g * p * b;
        dik = k.slope * t.g * t.gamma * p;
    }
    i[0] = ig;
    J[0][0] = dig;
    // The second law gives the cathode current, so the grid's share, ig0 included, is taken off to
    // leave the plate current, and likewise in the slopes.
    i[1] = ik - ig;
    J[1][0] = dik - dig;
    J[1][1] = dik / t.mu;
}

void pentode_law(const Device& d, const double* v, PortValues& i, PortMatrix& J) {
    const PentodeModel& p = d.pentode;
    // The first port's current is a straight line of slope 1 / rgk, joined to zero by a parabola
    // between vg − kn and vg + kn. At the upper end x = 2 kn, which gives kn / rgk with slope 1 /
    // rgk, exactly where the line begins.
    const double lo = p.vg - p.kn, hi = p.vg + p.kn;
    if (v[0] >= lo && v[0] <= hi) {
        const double x = v[0] - lo;
        i[0] = x * x / (4 * p.kn * p.rgk);
        J[0][0] = 2 * x / (4 * p.kn * p.rgk);
    } else if (v[0] > hi) {
        i[0] = (v[0] - p.vg) / p.rgk;
        J[0][0] = 1 / p.rgk;
    }
    const double b = v[0] + v[1] / p.mu;
    if (b > 0) {
        const double pw = std::pow(b, p.ex - 1);
        i[1] = pw * b / p.kg2;
        J[1][0] = p.ex * pw / p.kg2;
        J[1][1] = J[1][0] / p.mu;
    }
    // The third port conducts only while both voltages are positive, since v[1] is a divisor here.
    // limit_ports relies on the switch at v[2] = 0 when it stops just beside it.
    if (v[1] > 0 && v[2] > 0) {
        const SoftPlus s = soft_plus(p.kp * (1 / p.mu + v[0] / v[1]));
        const double e1 = v[1] / p.kp * s.value;
        const double at = std::atan(v[2] / p.kvb);
        const double pw = positive_power(e1, p.ex - 1);
        const double slope = 2 * p.ex * pw / p.kg1 * at;
        i[2] = 2 * pw * e1 / p.kg1 * at;
        J[2][0] = s.slope * slope;
        // v[1] acts twice, as the factor in front of the soft_plus value and inside its argument,
        // where raising it weakens the effect of v[0]; the two terms are those two effects.
        J[2][1] = (s.value / p.kp - v[0] * s.slope / v[1]) * slope;
        const double r = v[2] / p.kvb;
        J[2][2] = 2 * pw * e1 / p.kg1 / (p.kvb * (1 + r * r));
    }
}

}  // namespace

std::string_view device_kind_name(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::diode: return "diode";
        case DeviceKind::diode_pair: return "diode-pair";
        case DeviceKind::bjt: return "bjt";
        case DeviceKind::jfet: return "jfet";
        case DeviceKind::mosfet: return "mosfet";
        case DeviceKind::triode: return "triode";
        case DeviceKind::pentode: return "pentode";
    }
    // Reached only by a value outside the enumerators, so that the function still returns a valid
    // name.
    return "diode";
}

// Derives what the laws need from the card: the emission voltage with its reciprocal, the limiting
// threshold and an effective breakdown voltage. The card's own bv is kept beside the latter
// because limiting and transit charge use it.
Junction Junction::from_model(const DiodeModel& model) {
    Junction j;
    j.is = model.is;
    j.emission = model.n * thermal_voltage;
    j.inv_emission = 1 / j.emission;
    j.critical = critical_voltage(j.emission, model.is);
    j.tt = model.tt;
    j.cjo = model.cjo;
    j.vj = model.vj;
    j.m = model.m;
    j.fc = model.fc;
    j.bv = model.bv > 0 ? model.bv : infinity;
    if (!(model.bv > 0)) {
        j.breakdown = infinity;
    } else if (model.ibv < model.is * model.bv / thermal_voltage) {
        j.breakdown = model.bv;
    } else {
        // The voltage at which the breakdown current equals ibv.
        const double nvt = j.emission;
        double x = model.bv - nvt * std::log(1 + model.ibv / model.is);
        // Fixed-point iteration on the breakdown equation, ending once the current misses ibv by
        // at most 1e-9 of it, or after 25 passes. With is = 1e-14, n = 1, bv = 100 and ibv = 1 mA,
        // x is about 99.345, so the exponential starting there reaches 1 mA at 100 V.
        for (int k = 0; k < 25; ++k) {
            x = model.bv - nvt * std::log(1 + model.ibv / model.is - x / thermal_voltage);
            const double miss = model.is * (std::exp((model.bv - x) / nvt) - 1 + x / thermal_voltage) - model.ibv;
            if (std::fabs(miss) <= 1e-9 * model.ibv) break;
        }
        j.breakdown = x;
    }
    return j;
}

// Joins a cubic reverse tail, the exponential and a straight line. At v = −3 emission the tail's k
// is −e^−3, so current and slope both match the exponential. junction_scaled uses the same pieces
// and borders, so a change here belongs there too.
JunctionCurrent junction_current(double s, double emission, double v) {
    if (v >= -3 * emission) {
        const double a = v / emission;
        // Continues along the tangent at a = 80, which avoids overflow: at a = 82 the factor on
        // exp80 is 3.
        if (a > 80) return {s * ((a + 1 - 80) * exp80 - 1), s * exp80 / emission};
        const double ex = std::exp(a);
        return {s * (ex - 1), s * ex / emission};
    }
    const double r = 3 * emission / (v * std::numbers::e);
    const double k = r * r * r;
    return {-s * (1 + k), 3 * s * k / v};
}

// Works out the constants once so that at() needs few operations. c0 is the charge at the corner,
// and c1 and c2 make the capacitance there equal cjo (1 − fc)^−m, so both curves join smoothly.
// With cjo = vj = 1 and m = fc = 0.5 the corner is 0.5, scale is 2 and c0 is about 0.586. The
// divisions need m below 1 and fc below 1.
DepletionLaw DepletionLaw::make(double cjo, double vj, double m, double fc) {
    DepletionLaw law;
    law.cjo = cjo;
    law.vj = vj;
    law.m = m;
    law.fc = fc;
    law.f1 = std::pow(1 - fc, 1 + m);
    law.f2 = std::pow(1 - fc, 1 - m);
    law.f3 = 1 - fc * (1 + m);
    law.inv_vj = 1 / vj;
    law.corner = fc * vj;
    law.scale = cjo * vj / (1 - m);
    law.c0 = law.scale * (1 - law.f2);
    law.c1 = cjo * m / (2 * vj * law.f1);
    law.c2 = cjo * law.f3 / law.f1;
    double term = 1;
    for (std::size_t k = 0; k < law.binomial.size(); ++k) {
        // Each coefficient follows from the one before: for m = 0.5 they begin −0.5, 0.375,
        // −0.3125.
        term *= (-m - static_cast<double>(k)) / static_cast<double>(k + 1);
        law.binomial[k] = term;
    }
    // The first term left out, |b9| u^9, below 1e-17 (and u no larger than 1e-2, where the terms'
    // own roundings stay far below an ulp of the sum).
    const std::size_t next = law.binomial.size();
    const double left_out = std::fabs(term * (-m - static_cast<double>(next)) / static_cast<double>(next + 1));
    law.general_power = cjo != 0 && m != 0.5;
    // Solves left_out × u^9 = 1e-17 for u. For m = 0.5 that gives about 0.0156, so the cap of 0.01
    // applies; when m is 0 nothing is left out and the division is avoided.
    law.ratio_reach = left_out > 0 ? std::min(1e-2, std::pow(1e-17 / left_out, 1.0 / static_cast<double>(next + 1))) : 1e-2;
    return law;
}

// The laws are copies of field values, so a later change to a junction or model field needs
// another call; otherwise device_charges goes on using the old constants.
void prepare_charges(Device& d) {
    switch (d.kind) {
        case DeviceKind::diode:
        case DeviceKind::diode_pair:
            d.depletion[0] = DepletionLaw::make(d.first.cjo, d.first.vj, d.first.m, d.first.fc);
            d.depletion[1] = DepletionLaw::make(d.second.cjo, d.second.vj, d.second.m, d.second.fc);
            break;
        case DeviceKind::bjt:
            d.depletion[0] = DepletionLaw::make(d.bjt.cje, d.bjt.vje, d.bjt.mje, d.bjt.fc);
            d.depletion[1] = DepletionLaw::make(d.bjt.cjc, d.bjt.vjc, d.bjt.mjc, d.bjt.fc);
            d.transport = BjtConstants::make(d.bjt, 1 / d.bjt.bf, 1 / d.bjt.br);
            break;
        case DeviceKind::jfet:
            d.depletion[0] = DepletionLaw::make(d.jfet.gate_source.capacitance, d.jfet.gate_source.potential, 0.5,
                                                d.jfet.gate_source.fc);
            d.depletion[1] = DepletionLaw::make(d.jfet.gate_drain.capacitance, d.jfet.gate_drain.potential, 0.5,
                                                d.jfet.gate_drain.fc);
            break;
        default: break;
    }
    d.charges_prepared = true;
}

namespace {

// The junction's charge with its depletion part from `law`.
JunctionCharge charge_of(const Junction& j, const DepletionLaw* law, double v) {
    JunctionCharge q = law ? law->at(v) : depletion(j.cjo, j.vj, j.m, j.fc, v);
    if (j.tt > 0) {
        JunctionCurrent c{};
        // The stored charge follows the current, and beyond −bv that is the breakdown exponential,
        // its exponent capped at 80 to stay finite. The test uses the card's bv, not the effective
        // breakdown voltage of diode_current.
        if (v >= -j.bv) {
            c = junction_current(j.is, j.emission, v);
        } else {
            const double ex = std::exp(std::min(-(v + j.bv) / j.emission, 80.0));
            c = {-j.is * ex, j.is * ex / j.emission};
        }
        q.charge += j.tt * c.current;
        q.capacitance += j.tt * c.slope;
    }
    return q;
}

}  // namespace

JunctionCharge junction_charge(const Junction& j, double v) { return charge_of(j, nullptr, v); }

// The gains arrive as reciprocals from the caller instead of being read from the model; only the
// emission coefficients are taken from it.
BjtConstants BjtConstants::make(const BjtModel& b, double inv_bf, double inv_br) {
    BjtConstants k;
    k.inv_bf = inv_bf;
    k.inv_br = inv_br;
    k.forward = b.nf * thermal_voltage;
    k.reverse = b.nr * thermal_voltage;
    k.leak_be = b.ne * thermal_voltage;
    k.leak_bc = b.nc * thermal_voltage;
    k.inv_forward = 1 / k.forward;
    k.inv_reverse = 1 / k.reverse;
    k.inv_leak_be = 1 / k.leak_be;
    k.inv_leak_bc = 1 / k.leak_bc;
    return k;
}

BjtTransport bjt_transport(const BjtModel& b, double inv_bf, double inv_br, double vbe, double vbc) {
    return bjt_transport(b, BjtConstants::make(b, inv_bf, inv_br), vbe, vbc);
}


void device_law(const Device& device, const double* v, PortValues& currents, PortMatrix& jacobian) {
    // Cleared first because the laws write only the entries that apply: a cut-off tube or a
    // missing port relies on these zeros.
    currents = {};
    jacobian = {};
    switch (device.kind) {
        case DeviceKind::diode: {
            const JunctionCurrent c = diode_current(device.first, v[0]);
            currents[0] = c.current;
            jacobian[0][0] = c.slope;
            return;
        }
        case DeviceKind::diode_pair: {
            const JunctionCurrent a = diode_current(device.first, v[0]);
            // The second junction faces the other way behind the offset. Its current is
            // subtracted, but its voltage also falls as v[0] rises, so the two signs cancel and
            // the slopes add.
            const JunctionCurrent b = diode_current(device.second, -v[0] - device.offset);
            currents[0] = a.current - b.current;
            jacobian[0][0] = a.slope + b.slope;
            return;
        }
        case DeviceKind::bjt: bjt_law(device, v, currents, jacobian); return;
        case DeviceKind::jfet: jfet_law(device, v, currents, jacobian); return;
        case DeviceKind::mosfet: mosfet_law(device, v, currents, jacobian); return;
        case DeviceKind::triode: triode_law(device, v, currents, jacobian); return;
        case DeviceKind::pentode: pentode_law(device, v, currents, jacobian); return;
    }
}

std::size_t charged_ports(const Device& device) {
    if (!device.stores_charge) return 0;
    switch (device.kind) {
        case DeviceKind::diode:
        case DeviceKind::diode_pair: return 1;
        case DeviceKind::bjt:
        case DeviceKind::jfet: return 2;
        default: return 0;
    }
}

std::size_t device_charges(const Device& device, const double* v, PortValues& q, PortMatrix& c) {
    q = {};
    c = {};
    const bool prepared = device.charges_prepared;
    switch (device.kind) {
        case DeviceKind::diode: {
            const JunctionCharge a = charge_of(device.first, prepared ? &device.depletion[0] : nullptr, v[0]);
            q[0] = a.charge;
            c[0][0] = a.capacitance;
            return 1;
        }
        case DeviceKind::diode_pair: {
            const JunctionCharge a = charge_of(device.first, prepared ? &device.depletion[0] : nullptr, v[0]);
            const JunctionCharge b =
                charge_of(device.second, prepared ? &device.depletion[1] : nullptr, -v[0] - device.offset);
            q[0] = a.charge - b.charge;
            c[0][0] = a.capacitance + b.capacitance;
            return 1;
        }
        case DeviceKind::bjt: {
            const BjtModel& b = device.bjt;
            const JunctionCharge e = prepared ? device.depletion[0].at(v[0]) : depletion(b.cje, b.vje, b.mje, b.fc, v[0]);
            const JunctionCharge k = prepared ? device.depletion[1].at(v[1]) : depletion(b.cjc, b.vjc, b.mjc, b.fc, v[1]);
            q[0] = e.charge;
            c[0][0] = e.capacitance;
            q[1] = k.charge;
            c[1][1] = k.capacitance;
            // Without transit times the charge is depletion only, and the transport evaluation is
            // saved.
            if (b.tf > 0 || b.tr > 0) {
                const BjtTransport t = prepared ? bjt_transport(b, device.transport, v[0], v[1])
                                                : bjt_transport(b, 1 / b.bf, 1 / b.br, v[0], v[1]);
                // The bias-dependent transit time and the division by qb apply only in forward
                // bias. The forward current is 0 at v[0] = 0, so the charges of both branches meet
                // there.
                if (b.tf > 0 && v[0] > 0) {
                    double tff = b.tf, dtff1 = 0, dtff2 = 0;
                    if (b.xtf != 0) {
                        double ratio2 = 1, dratio2 = 0;
                        if (b.itf != 0) {
                            const double s = t.forward + b.itf;
                            // The share grows from 0 towards 1 with the forward current. When that
                            // current equals itf the squared share is 0.25, so xtf = 2 without a
                            // vtf term gives 1.5 times tf.
                            const double ratio = t.forward / s;
                            ratio2 = ratio * ratio;
                            dratio2 = 2 * ratio * (b.itf / (s * s)) * t.dforward;
                        }
                        const double ex = b.inv_vtf != 0 ? std::exp(v[1] * b.inv_vtf) : 1.0;
                        tff = b.tf * (1 + b.xtf * ratio2 * ex);
                        dtff1 = b.tf * b.xtf * dratio2 * ex;
                        dtff2 = b.tf * b.xtf * ratio2 * ex * b.inv_vtf;
                    }
                    q[0] += tff * t.forward / t.qb;
                    c[0][0] += (dtff1 * t.forward + tff * t.dforward) / t.qb -
                               tff * t.forward * t.dqb_dvbe / (t.qb * t.qb);
                    // The base–emitter charge also depends on the base–collector voltage, through
                    // qb and the vtf term, so the capacitance matrix is not symmetric.
                    c[0][1] += dtff2 * t.forward / t.qb - tff * t.forward * t.dqb_dvbc / (t.qb * t.qb);
                } else if (b.tf > 0) {
                    q[0] += b.tf * t.forward;
                    c[0][0] += b.tf * t.dforward;
                }
                q[1] += b.tr * t.reverse;
                c[1][1] += b.tr * t.dreverse;
            }
            return 2;
        }
        case DeviceKind::jfet: {
            const JfetModel& m = device.jfet;
            const JunctionCharge s =
                prepared ? device.depletion[0].at(v[0])
                         : depletion(m.gate_source.capacitance, m.gate_source.potential, 0.5, m.gate_source.fc, v[0]);
            const JunctionCharge d =
                prepared ? device.depletion[1].at(v[1])
                         : depletion(m.gate_drain.capacitance, m.gate_drain.potential, 0.5, m.gate_drain.fc, v[1]);
            q[0] = s.charge;
            c[0][0] = s.capacitance;
            q[1] = d.charge;
            c[1][1] = d.capacitance;
            return 2;
        }
        default: return 0;
    }
}

namespace {

// Beyond breakdown the junction is mirrored about −bv, limited as if forward biased, and mirrored
// back. With bv = 100, emission 0.025865 and critical 0.73, a step from −100.5 to −103 becomes one
// from 0.5 to 3, is cut to about 0.62 and returns −100.62.
double junction_or_breakdown(const Junction& j, double next, double old) {
    if (next >= -j.bv) return junction_limit(next, old, j.emission, j.critical);
    const double w = junction_limit(-(next + j.bv), -(old + j.bv), j.emission, j.critical);
    return -(w + j.bv);
}

double within(double next, double old, double span) { return std::clamp(next, old - span, old + span); }

}  // namespace

// Expects old to be the last accepted voltages and next the proposed ones, which it overwrites.
// Ports not named in a case, such as the BJT's base-resistance port, pass unchanged.
void limit_ports(const Device& d, const double* old, double* next) {
    constexpr double vt = thermal_voltage;
    switch (d.kind) {
        case DeviceKind::diode: next[0] = junction_or_breakdown(d.first, next[0], old[0]); return;
        case DeviceKind::diode_pair:
            // At −offset / 2 both junctions see the same voltage, so this picks the more forward
            // one, whose exponential matters more.
            if (next[0] >= -d.offset / 2) {
                next[0] = junction_or_breakdown(d.first, next[0], old[0]);
            } else {
                const double r = junction_or_breakdown(d.second, -next[0] - d.offset, -old[0] - d.offset);
                next[0] = -r - d.offset;
            }
            return;
        case DeviceKind::bjt:
            next[0] = junction_limit(next[0], old[0], vt, d.critical);
            next[1] = junction_limit(next[1], old[1], vt, d.critical);
            return;
        case DeviceKind::jfet:
            next[0] = junction_limit(next[0], old[0], vt, d.critical);
            next[1] = junction_limit(next[1], old[1], vt, d.critical);
            return;
        case DeviceKind::mosfet:
            if (!d.bulk_separate) {
                // The body diode sees −vds when the bulk is tied to the source, so the limit is
                // applied to the negated voltage.
                next[1] = -junction_limit(-next[1], -old[1], vt, d.critical);
            } else {
                next[2] = junction_limit(next[2], old[2], vt, d.critical);
            }
            return;
        case DeviceKind::triode:
            next[0] = within(next[0], old[0], 200);
            next[1] = within(next[1], old[1], 200);
            return;
        case DeviceKind::pentode: {
            next[0] = within(next[0], old[0], 200);
            next[1] = within(next[1], old[1], 200);
            const double o = old[2], n = next[2];
            // A step across 0 on the third port stops at 1e-7 on the near side first and goes to
            // −1e-7 on the next update, so both sides of the law's switch are evaluated. A move
            // from 50 to −20 therefore takes 1e-7, then −1e-7, then free steps of up to 200. This
            // test must precede the o > 0 one, which would also match.
            if (o > 1e-7 && n <= 0) {
                next[2] = 1e-7;
            } else if (o <= 0 && n > 1e-7) {
                next[2] = 1e-7;
            } else if (o > 0 && n <= 0) {
                next[2] = -1e-7;
            } else {
                next[2] = within(n, o, 200);
            }
            return;
        }
    }
}

}  // namespace ondrel::spice
