// Device laws: edge values, and every Jacobian against central differences of its own currents.
#include "ondrel-spice/device.hpp"
#include "ondrel-spice/elementary.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace ondrel::spice {
namespace {

Device diode() {
    Device d;
    d.kind = DeviceKind::diode;
    d.first = Junction::from_model(DiodeModel{1e-14, 1, 0, 0, 1, 0.5, 0.5, 0, 0, 0.001});
    return d;
}

TEST(DeviceLaw, JunctionEdges) {
    const JunctionCurrent zero = junction_current(1e-14, thermal_voltage, 0);
    EXPECT_EQ(zero.current, 0);
    EXPECT_DOUBLE_EQ(zero.slope, 1e-14 / thermal_voltage);
    const double e = 2 * thermal_voltage;
    EXPECT_DOUBLE_EQ(junction_current(1e-14, e, -3 * e).current, 1e-14 * (std::exp(-3.0) - 1));
    // Continuous at the tangent continuation beyond 80 emission voltages.
    const JunctionCurrent below = junction_current(1e-14, e, 80 * e * (1 - 1e-12));
    const JunctionCurrent above = junction_current(1e-14, e, 80 * e * (1 + 1e-12));
    EXPECT_NEAR(above.current / below.current, 1, 1e-9);
    EXPECT_TRUE(std::isfinite(junction_current(1e-14, e, 1e6).current));
    // Far reverse: the current tends to −IS with a small positive slope.
    const JunctionCurrent reverse = junction_current(1e-14, e, -50);
    EXPECT_NEAR(reverse.current, -1e-14, 1e-20);
    EXPECT_GT(reverse.slope, 0);
    // No charge without cjo and tt; both depletion branches meet at fc·vj.
    Junction j;
    EXPECT_EQ(junction_charge(j, 0.3).charge, 0);
    j.cjo = 1e-12;
    const JunctionCharge lo = junction_charge(j, 0.5 * (1 - 1e-12)), hi = junction_charge(j, 0.5);
    EXPECT_NEAR(lo.charge, hi.charge, 1e-24);
    EXPECT_NEAR(lo.capacitance, hi.capacitance, 1e-22);
    EXPECT_EQ(diode().first.breakdown, std::numeric_limits<double>::infinity());
}

TEST(DeviceLaw, LimitingCases) {
    EXPECT_DOUBLE_EQ(junction_limit(5, 0.6, 0.0259, 0.6), 0.6 + 0.0259 * std::log(1 + 4.4 / 0.0259));
    Device p;
    p.kind = DeviceKind::pentode;
    p.port_count = 3;
    struct Row {
        double old, next, expected;
    };
    for (const Row r : {Row{0.5, -3, 1e-7}, Row{5e-8, -3, -1e-7}, Row{-1, 150, 1e-7}, Row{10, 400, 210}}) {
        std::array<double, 3> old{0, 0, r.old}, next{0, 0, r.next};
        limit_ports(p, old.data(), next.data());
        EXPECT_EQ(next[2], r.expected) << r.old << " to " << r.next;
    }
    Device t;
    t.kind = DeviceKind::triode;
    std::array<double, 3> old{0, 0, 0}, next{350, 0, 0};
    limit_ports(t, old.data(), next.data());
    EXPECT_EQ(next[0], 200);
}

struct LawCase {
    std::string name;
    Device device;
    std::vector<std::array<double, 3>> points;
};

std::vector<LawCase> law_cases() {
    std::vector<LawCase> cases;
    Device pair = diode();
    pair.kind = DeviceKind::diode_pair;
    pair.second = Junction::from_model(DiodeModel{2e-9, 1.8, 1e-9, 4e-12, 0.7, 0.4, 0.5, 0, 5, 1e-3});
    pair.offset = 0.5;
    // The second junction sees −v − 0.5: forward, reverse, and just into its breakdown.
    cases.push_back({"diode_pair", pair, {{0.5, 0, 0}, {-1.2, 0, 0}, {4.52, 0, 0}}});
    Device bjt;
    bjt.kind = DeviceKind::bjt;
    bjt.port_count = 3;
    bjt.bjt = BjtModel{Polarity::npn, 1e-14, 150, 2, 1, 1.1, 1e-13, 1.5, 1e-13, 2, 1 / 60.0, 1 / 20.0, 1 / 0.05,
                       1 / 0.01, 4e-10, 1e-8, 2, 0.1, 0.2, 5e-12, 0.75, 0.33, 3e-12, 0.75, 0.33, 0.5,
                       100, 1e-4, 10, 0, 0};
    cases.push_back({"bjt", bjt, {{0.65, -4, 0.01}, {0.7, 0.2, -0.02}, {-0.3, -5, 0.001}}});
    Device bjt2 = bjt;
    bjt2.bjt.irb = 0;
    cases.push_back({"bjt_qb_base", bjt2, {{0.68, -3, 0.02}}});
    Device jfet;
    jfet.kind = DeviceKind::jfet;
    jfet.port_count = 2;
    jfet.jfet = JfetModel{false, -2, 1e-3, 0.02, 1e-14, {3e-12, 1, 0.5, 0.5}, {1e-12, 1, 0.5, 0.5}};
    cases.push_back({"jfet", jfet, {{-0.5, -5, 0}, {-0.5, -0.6, 0}, {-1, 0.5, 0}}});
    Device mos;
    mos.kind = DeviceKind::mosfet;
    mos.port_count = 3;
    mos.bulk_separate = true;
    mos.mosfet = MosfetModel{false, 1.5, 1e-3, 0.02, 1e-14};
    cases.push_back({"mosfet", mos, {{3, 5, -0.5}, {3, 0.5, -1}, {3, -0.8, -0.2}}});
    Device dz;
    dz.kind = DeviceKind::triode;
    dz.port_count = 2;
    dz.triode = TriodeModel{TriodeLaw::dempwolf_zolzer, 103.2, 0.002242, 1.26, 3.4, 0.0006177, 1.314, 9.901, 8.025e-8, 0};
    cases.push_back({"dz_triode", dz, {{-1.5, 200, 0}, {0.3, 150, 0}}});
    Device cl;
    cl.kind = DeviceKind::triode;
    cl.port_count = 2;
    cl.triode = TriodeModel{TriodeLaw::three_halves, 100, 0, 0, 0, 0, 0, 0, 0, 1.73e-6};
    cases.push_back({"cl_triode", cl, {{-1, 200, 0}}});
    Device pent;
    pent.kind = DeviceKind::pentode;
    pent.port_count = 3;
    pent.pentode = PentodeModel{10.7, 1.31, 1672, 4500, 41.16, 12.7, 20000, 13, 3};
    cases.push_back({"pentode", pent, {{-5, 250, 200}, {12, 250, 30}, {20, 200, 100}}});
    return cases;
}

TEST(DeviceLaw, JacobiansAreTheDerivativesOfTheCurrents) {
    for (const LawCase& c : law_cases()) {
        const std::size_t n = c.device.port_count;
        for (const auto& point : c.points) {
            PortValues i;
            PortMatrix J;
            device_law(c.device, point.data(), i, J);
            for (std::size_t col = 0; col < n; ++col) {
                const double h = 1e-6 * std::max(1.0, std::fabs(point[col]));
                auto up = point, down = point;
                up[col] += h;
                down[col] -= h;
                PortValues iu, id;
                PortMatrix unused;
                device_law(c.device, up.data(), iu, unused);
                device_law(c.device, down.data(), id, unused);
                for (std::size_t row = 0; row < n; ++row) {
                    const double numeric = (iu[row] - id[row]) / (2 * h);
                    EXPECT_NEAR(J[row][col], numeric, 1e-5 * std::fabs(numeric) + 1e-12)
                        << c.name << " ∂i" << row << "/∂v" << col << " at " << point[0] << ", " << point[1];
                }
            }
        }
    }
}

TEST(DeviceLaw, ChargeCapacitancesAreTheDerivativesOfTheCharges) {
    for (const LawCase& c : law_cases()) {
        Device d = c.device;
        d.stores_charge = true;
        if (charged_ports(d) == 0) continue;
        for (const auto& point : c.points) {
            PortValues q;
            PortMatrix C;
            const std::size_t k = device_charges(d, point.data(), q, C);
            for (std::size_t col = 0; col < k; ++col) {
                const double h = 1e-6;
                auto up = point, down = point;
                up[col] += h;
                down[col] -= h;
                PortValues qu, qd;
                PortMatrix unused;
                device_charges(d, up.data(), qu, unused);
                device_charges(d, down.data(), qd, unused);
                for (std::size_t row = 0; row < k; ++row) {
                    const double numeric = (qu[row] - qd[row]) / (2 * h);
                    EXPECT_NEAR(C[row][col], numeric, 1e-5 * std::fabs(numeric) + 1e-18) << c.name;
                }
            }
        }
    }
}

TEST(DeviceLaw, ReversedChannelMirrorsTheCurrent) {
    Device jfet = law_cases()[3].device;
    PortValues a, b;
    PortMatrix J;
    // vgs = −0.5, vgd = −3 (vds 2.5) against the swapped vgs = −3, vgd = −0.5.
    const std::array<double, 3> forward{-0.5, -3, 0}, reverse{-3, -0.5, 0};
    device_law(jfet, forward.data(), a, J);
    device_law(jfet, reverse.data(), b, J);
    const double ida = a[0] - junction_current(1e-14, thermal_voltage, -0.5).current;
    const double idb = b[0] - junction_current(1e-14, thermal_voltage, -3).current;
    EXPECT_NEAR(ida, -idb, 1e-15);
    // A DZ triode at Vgk = 0 draws at least ig0 of grid current.
    Device dz = law_cases()[5].device;
    const std::array<double, 3> zero{0, 100, 0};
    device_law(dz, zero.data(), a, J);
    EXPECT_GE(a[0], 8.025e-8);
    // A pentode with its screen at 0 V passes no plate current.
    Device pent = law_cases()[7].device;
    const std::array<double, 3> off{0, 0, 200};
    device_law(pent, off.data(), a, J);
    EXPECT_EQ(a[2], 0);
}

// A depletion power carried from a known base to one within the law's reach by the ratio's series
// is the power there to a few units in the last place, for gradings across (0, 1) and beyond, and
// bases across the reverse range.
TEST(DeviceLaw, DepletionPowerByTheRatioOfNearBases) {
    auto within = [](double got, double want, double units) {
        return std::fabs(got - want) <= units * std::numeric_limits<double>::epsilon() * std::fabs(want);
    };
    for (const double m : {0.05, 0.33, 0.5, 0.75, 0.95, 1.5}) {
        const DepletionLaw law = DepletionLaw::make(4e-12, 0.75, m, 0.5);
        ASSERT_GT(law.ratio_reach, 1e-3) << m;
        ASSERT_LE(law.ratio_reach, 1e-2) << m;
        const double reach = 0.999 * law.ratio_reach;
        for (const double base : {0.5, 1.0, 1.7, 13.0, 400.0}) {
            for (const double u : {-reach, -0.3 * reach, -9.9e-5, -3e-6, -1e-12, 0.0, 2e-9, 5e-7, 9.9e-5, 0.6 * reach, reach}) {
                const double next = base * (1 + u);
                const double carried = power_of(base, -m) * law.power_ratio((next - base) / base);
                EXPECT_TRUE(within(carried, std::pow(next, -m), 8)) << m << " " << base << " " << u;
            }
        }
    }
}

// The inline exponential, logarithm and power against the C library's over the ranges the laws
// use, and the arguments they hand back to it.
TEST(Elementary, AgreesWithTheLibraryToAFewUnitsInTheLastPlace) {
    auto within = [](double got, double want, double units) {
        return std::fabs(got - want) <= units * std::numeric_limits<double>::epsilon() * std::fabs(want);
    };
    for (int k = 0; k <= 20000; ++k) {
        const double y = -90 + 180 * k / 20000.0 + 1e-7 * k;  // across every reduction interval
        ASSERT_TRUE(within(exp_of(y), std::exp(y), 4)) << y;
        const double x = std::exp(-30 + 60 * k / 20000.0) * (1 + 1e-9 * k);
        ASSERT_TRUE(within(log_of(x), std::log(x), 8)) << x;
        const double base = 0.5 + 40.0 * k / 20000.0, m = 0.1 + 0.8 * (k % 97) / 96.0;
        ASSERT_TRUE(within(power_of(base, -m), std::pow(base, -m), 8)) << base << " " << m;
    }
    // Exact points, and what goes to the library: overflow, underflow, zero, negatives, NaN.
    EXPECT_EQ(exp_of(0.0), 1.0);
    EXPECT_EQ(log_of(1.0), 0.0);
    EXPECT_EQ(log_of(2.0), std::log(2.0));
    EXPECT_EQ(exp_of(800.0), std::exp(800.0));
    EXPECT_EQ(exp_of(-800.0), 0.0);
    EXPECT_EQ(log_of(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(log_of(-1.0)));
    EXPECT_TRUE(std::isnan(exp_of(std::nan(""))));
    EXPECT_TRUE(std::isnan(power_of(-2.0, -0.33)));
    EXPECT_TRUE(within(log_of(1e-310), std::log(1e-310), 4));
}

// Against the exact values (long double's own functions carry 11 bits more than a double), within
// 0.6 of a unit in the last place, as near as the C library's own (½ is the rounding alone); a lost
// table tail or a lost rounding error shows as about 1. Checked where the arguments are likeliest
// to show a fault in the reductions or the tables: the first and last arguments of every logarithm
// table run and its centre, at exponents from the lowest to the highest; the edges of every
// exponential table step (|r| largest) across the whole range; and arguments near 1 for the
// logarithm, near 0 for the exponential. The two-lane forms give the same bits there too.
TEST(Elementary, WithinSixTenthsOfAUnitOfTheExactValue) {
    if constexpr (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "no wider floating type";
    auto units = [](double got, long double exact) {
        if (exact == 0) return got == 0 ? 0.0 : std::numeric_limits<double>::infinity();  // ln 1
        const long double ulp = std::ldexp(1.0L, std::ilogb(exact) - 52);
        return static_cast<double>(std::fabs(static_cast<long double>(got) - exact) / ulp);
    };
    auto check_log = [&](double x) {
        ASSERT_LE(units(log_of(x), std::log(static_cast<long double>(x))), 0.6) << std::hexfloat << x;
        ASSERT_EQ(log_pair(Pair{x, 3.0})[0], log_of(x)) << std::hexfloat << x;
    };
    auto check_exp = [&](double y) {
        ASSERT_LE(units(exp_of(y), std::exp(static_cast<long double>(y))), 0.6) << std::hexfloat << y;
        ASSERT_EQ(exp_pair(Pair{0.5, y})[1], exp_of(y)) << std::hexfloat << y;
    };
    const std::uint64_t run = std::uint64_t{1} << log_run_shift;
    for (const int k : {-1022, -1021, -700, -1, 0, 1, 2, 400, 1023, 1024}) {
        for (std::uint64_t n = 0; n < log_table_size; ++n) {
            const std::uint64_t first = log_offset + n * run;
            for (const std::uint64_t bits : {first, first + 1, first + run / 2, first + run - 1}) {
                const double x = std::ldexp(std::bit_cast<double>(bits), k);
                if (std::isnormal(x)) check_log(x);
            }
        }
    }
    for (int e = 1; e <= 60; ++e) {
        for (const double m : {1.0, 1.5, 1.9999999999999998}) {
            check_log(1 + std::ldexp(m, -e));
            check_log(1 - std::ldexp(m, -e - 1));
            check_exp(std::ldexp(m, -e));
            check_exp(-std::ldexp(m, -e));
        }
    }
    for (int m = 1; m <= 2000; ++m) {
        check_log(1 + m * std::numeric_limits<double>::epsilon());
        check_log(1 - m * std::numeric_limits<double>::epsilon() / 2);
    }
    // Half-way between table steps, from -699.9 to 699.9 (every step j many times over).
    const double step = std::log(2.0) / static_cast<double>(exp_table_size);
    for (double i = -129000; i <= 129000; i += 37) {
        const double edge = (i + 0.5) * step;
        check_exp(edge);
        check_exp(std::nextafter(edge, 0.0));
        check_exp(std::nextafter(edge, std::copysign(1e300, edge)));
    }
    for (const double y : {-699.99, -699.5, -500.0, 500.0, 699.5, 699.99, 1e-300, -1e-300}) check_exp(y);
}

// The two-lane forms give each lane the one-lane result bit for bit, across their whole ranges.
TEST(Elementary, TwoLanesAreTheOneLaneFunctionsBitForBit) {
    for (int k = 0; k <= 20000; ++k) {
        const double y0 = -699.5 + 1399.0 * k / 20000.0, y1 = -3 + 83.0 * ((k * 7919) % 20000) / 20000.0;
        const Pair e = exp_pair(Pair{y0, y1});
        ASSERT_EQ(e[0], exp_of(y0)) << y0;
        ASSERT_EQ(e[1], exp_of(y1)) << y1;
        const double x0 = std::exp(-700 + 1400.0 * k / 20000.0), x1 = 0.5 + 40.0 * ((k * 104729) % 20000) / 20000.0;
        const Pair l = log_pair(Pair{x0, x1});
        ASSERT_EQ(l[0], log_of(x0)) << x0;
        ASSERT_EQ(l[1], log_of(x1)) << x1;
    }
    const Pair edges = log_pair(Pair{2.2250738585072014e-308, 1.7976931348623157e308});
    EXPECT_EQ(edges[0], log_of(2.2250738585072014e-308));
    EXPECT_EQ(edges[1], log_of(1.7976931348623157e308));
}

}  // namespace
}  // namespace ondrel::spice
