// The exponential's and the logarithm's tables, worked out at compile time in double-double
// arithmetic (about 104 significant bits), from nothing but the series of atanh and exp.
#include "ondrel-spice/elementary.hpp"

namespace ondrel::spice {
namespace {

// hi + lo with |lo| ≤ ½ ulp(hi). The sums and products are the error-free transformations of
// Knuth and Dekker; rounding to nearest is all they need.
struct Wide {
    double hi = 0, lo = 0;
};

constexpr Wide two_sum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

constexpr Wide quick_two_sum(double a, double b) {  // |a| ≥ |b|
    const double s = a + b;
    return {s, b - (s - a)};
}

constexpr Wide split(double a) {
    const double t = 134217729.0 * a;  // 2^27 + 1
    const double hi = t - (t - a);
    return {hi, a - hi};
}

constexpr Wide two_product(double a, double b) {
    const double p = a * b;
    const Wide x = split(a), y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

constexpr Wide operator+(Wide a, Wide b) {
    Wide s = two_sum(a.hi, b.hi);
    const Wide t = two_sum(a.lo, b.lo);
    s = quick_two_sum(s.hi, s.lo + t.hi);
    return quick_two_sum(s.hi, s.lo + t.lo);
}

constexpr Wide operator-(Wide a) {
    return {-a.hi, -a.lo};
}
constexpr Wide operator-(Wide a, Wide b) {
    return a + -b;
}

constexpr Wide operator*(Wide a, Wide b) {
    const Wide p = two_product(a.hi, b.hi);
    return quick_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

constexpr Wide operator/(Wide a, Wide b) {
    const double q1 = a.hi / b.hi;
    const Wide r1 = a - b * Wide{q1};
    const double q2 = r1.hi / b.hi;
    const Wide r2 = r1 - b * Wide{q2};
    const double q3 = r2.hi / b.hi;
    return quick_two_sum(q1, q2) + Wide{q3};
}

constexpr double magnitude(Wide a) {
    return a.hi < 0 ? -a.hi : a.hi;
}

// 2 atanh s = ln((1 + s) / (1 − s)) for |s| ≤ 1/3, by its series.
constexpr Wide twice_atanh(Wide s) {
    const Wide s2 = s * s;
    Wide power = s, sum = s;
    for (int n = 3; n < 200 && magnitude(power) > 1e-40; n += 2) {
        power = power * s2;
        sum = sum + power / Wide{static_cast<double>(n)};
    }
    return sum + sum;
}

constexpr Wide ln2() {
    return twice_atanh(Wide{1} / Wide{3});
}

// ln c for c in [0.7, 1.42]: 2 atanh((c − 1) / (c + 1)).
constexpr Wide log_wide(double c) {
    return twice_atanh((Wide{c} - Wide{1}) / (Wide{c} + Wide{1}));
}

// e^x for 0 ≤ x < 1, by its series.
constexpr Wide exp_wide(Wide x) {
    Wide term{1}, sum{1};
    for (int n = 1; n < 200 && magnitude(term) > 1e-40; ++n) {
        term = term * x / Wide{static_cast<double>(n)};
        sum = sum + term;
    }
    return sum;
}

// v rounded to the nearest multiple of 2^-bits, for |v| < 2^(51 − bits).
constexpr double round_to(double v, int bits) {
    double scale = 1;
    for (int n = 0; n < bits; ++n) scale *= 2;
    constexpr double round = 6755399441055744.0;
    return ((v * scale + round) - round) / scale;
}

// v in [0.5, 2) rounded to 8 significant bits.
constexpr double round_to_8_bits(double v) {
    return v < 1 ? round_to(v, 8) : round_to(v, 7);
}

constexpr std::array<ExpEntry, exp_table_size> make_exp_table() {
    std::array<ExpEntry, exp_table_size> table{};
    const Wide log2 = ln2();
    for (std::size_t j = 0; j < exp_table_size; ++j) {
        const Wide power =
            exp_wide(log2 * Wide{static_cast<double>(j) / static_cast<double>(exp_table_size)});
        table[j].scale_bits =
            std::bit_cast<std::uint64_t>(power.hi) - (std::uint64_t{j} << (52 - exp_table_bits));
        table[j].tail = power.lo / power.hi;
    }
    return table;
}

constexpr std::array<LogEntry, log_table_size> make_log_table() {
    std::array<LogEntry, log_table_size> table{};
    for (std::size_t n = 0; n < log_table_size; ++n) {
        const std::uint64_t c_bits =
            log_offset + (std::uint64_t{1} << (log_run_shift - 1)) + (std::uint64_t{n} << log_run_shift);
        const double c = std::bit_cast<double>(c_bits);
        const Wide inverse = Wide{1} / Wide{c};
        const Wide log = log_wide(c);
        LogEntry& e = table[n];
        e.inverse.high = round_to_8_bits(inverse.hi);
        e.inverse.low = (inverse - Wide{e.inverse.high}).hi;
        e.log.high = round_to(log.hi, 42);
        e.log.low = (log - Wide{e.log.high}).hi;
    }
    return table;
}

// The kernels' splits of ln 2 are the ones worked out here.
constexpr bool ln2_splits_agree() {
    const Wide log2 = ln2();
    return round_to(log2.hi, 36) == ln2_high36 && (log2 - Wide{ln2_high36}).hi == ln2_low36 &&
           round_to(log2.hi, 42) == ln2_high42 && (log2 - Wide{ln2_high42}).hi == ln2_low42;
}
static_assert(ln2_splits_agree());

constexpr std::array<ExpEntry, exp_table_size> exp_entries = make_exp_table();
constexpr std::array<LogEntry, log_table_size> log_entries = make_log_table();

// The run around 1 carries 1 itself, and 2^0 is 1 with no tail: ln 1 = 0 and e^0 = 1 exactly.
static_assert(log_entries[log_centre_of_first].inverse.high == 1 &&
              log_entries[log_centre_of_first].inverse.low == 0 &&
              log_entries[log_centre_of_first].log.high == 0 &&
              log_entries[log_centre_of_first].log.low == 0);
static_assert(exp_entries[0].scale_bits == 0x3ff0000000000000ULL && exp_entries[0].tail == 0);

}  // namespace

constinit const std::array<ExpEntry, exp_table_size> exp_table = exp_entries;
constinit const std::array<LogEntry, log_table_size> log_table = log_entries;

}  // namespace ondrel::spice
