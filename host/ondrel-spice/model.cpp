/*
 * Turns a `.model` card into a DeviceModel and stores it in the builder. The type selects a table
 * of names, defaults and checks; read_model_card fills a parallel list of values from it,
 * overwrites those the card gives, checks ranges, refuses unsupported settings and hands the
 * result to build_model. The store comes last, so a refused card leaves the builder's models as
 * they were. Tables and values are tied by index but read by name, so both must come from the same
 * type.
 */
#include "ondrel-spice/model.hpp"

#include "ondrel-spice/builder.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace ondrel::spice {
namespace {

// NaN would fail a `positive` check, as no comparison with it is true, so rbm, the one row with
// this default, is checked with `any`.
constexpr double not_given = std::numeric_limits<double>::quiet_NaN();
constexpr auto positive = ParameterCheck::positive;
constexpr auto not_negative = ParameterCheck::not_negative;
constexpr auto any = ParameterCheck::any;

constexpr std::array<ModelParameter, 15> diode_table{{
    {"is", 1e-14, positive},   {"n", 1, positive},        {"tt", 0, not_negative}, {"cjo", 0, not_negative},
    {"vj", 1, positive},       {"m", 0.5, positive},      {"fc", 0.5, not_negative}, {"rs", 0, not_negative},
    {"bv", 0, not_negative},   {"ibv", 0.001, positive},  {"eg", 1.11, any},       {"xti", 3, any},
    {"kf", 0, any},            {"af", 1, any},            {"tnom", 27, any},
}};

// ptf, xcjc, cjs and tnom have rows although BjtModel has no field for them: the row lets
// read_model_card compare the value with the one supported setting and refuse others, instead of
// listing the name as ignored.
constexpr std::array<ModelParameter, 41> bjt_table{{
    {"is", 1e-16, positive},   {"bf", 100, positive},      {"br", 1, positive},       {"vaf", 0, not_negative},
    {"var", 0, not_negative},  {"tf", 0, not_negative},    {"tr", 0, not_negative},   {"cje", 0, not_negative},
    {"vje", 0.75, positive},   {"mje", 0.33, positive},    {"cjc", 0, not_negative},  {"vjc", 0.75, positive},
    {"mjc", 0.33, positive},   {"fc", 0.5, not_negative},  {"nf", 1, positive},       {"nr", 1, positive},
    {"ise", 0, not_negative},  {"ne", 1.5, positive},      {"isc", 0, not_negative},  {"nc", 2, positive},
    {"ikf", 0, not_negative},  {"ikr", 0, not_negative},   {"rb", 0, not_negative},   {"irb", 0, not_negative},
    {"rbm", not_given, any},   {"re", 0, not_negative},    {"rc", 0, not_negative},   {"xtf", 0, not_negative},
    {"vtf", 0, not_negative},  {"itf", 0, not_negative},   {"ptf", 0, any},           {"xcjc", 1, any},
    {"cjs", 0, any},           {"vjs", 0.75, any},         {"mjs", 0, any},           {"xtb", 0, any},
    {"eg", 1.11, any},         {"xti", 3, any},            {"kf", 0, any},            {"af", 1, any},
    {"tnom", 27, any},
}};

constexpr std::array<ModelParameter, 8> jfet_table{{
    {"vto", -2, any},          {"beta", 0.0001, positive}, {"lambda", 0, not_negative}, {"is", 1e-14, positive},
    {"cgs", 0, not_negative},  {"cgd", 0, not_negative},   {"pb", 1, positive},         {"fc", 0.5, not_negative},
}};

// level has no field in MosfetModel; it is kept here so that read_model_card can refuse any value
// but 1.
constexpr std::array<ModelParameter, 5> mosfet_table{{
    {"level", 1, positive}, {"vto", 0, any}, {"kp", 2e-05, positive}, {"lambda", 0, not_negative},
    {"is", 1e-14, positive},
}};

constexpr std::array<ModelParameter, 8> dz_triode_table{{
    {"g", 0.002242, positive}, {"mu", 103.2, positive},  {"gamma", 1.26, positive}, {"c", 3.4, positive},
    {"gg", 0.0006177, positive}, {"xi", 1.314, positive}, {"cg", 9.901, positive},  {"ig0", 8.025e-08, any},
}};

constexpr std::array<ModelParameter, 2> cl_triode_table{{
    {"mu", 100, positive},
    {"k", 1.73e-06, positive},
}};

// A name belongs to its own table only: kp defaults to 41.16 here and to 2e-05 for a MOSFET, and a
// lookup sees just the table of the card's type.
constexpr std::array<ModelParameter, 9> pentode_table{{
    {"mu", 10.7, positive}, {"ex", 1.31, positive}, {"kg1", 1672, positive}, {"kg2", 4500, positive},
    {"kp", 41.16, positive}, {"kvb", 12.7, positive}, {"rgk", 20000, positive}, {"vg", 13, any},
    {"kn", 3, positive},
}};

// Maps alternative spellings to the table's name before the lookup. It ignores the model type, so
// `va` on a diode card is reported as ignored under the name `vaf`.
std::string_view canonical_name(std::string_view name) {
    if (name == "va") return "vaf";
    if (name == "vb") return "var";
    if (name == "cj0") return "cjo";
    return name;
}

// Keeps 0 as "none" instead of dividing by it: vaf = 100 gives 0.01, vaf = 0 gives 0.
double reciprocal_or_zero(double x) { return x == 0 ? 0 : 1 / x; }

// Reads kept values by name from the card's filled table.
struct Values {
    // Both members are views, so a Values must not outlive the vector it was built over.
    std::span<const ModelParameter> table;
    std::span<const double> values;
    double operator()(std::string_view name) const { return model_parameter(table, values, name); }
};

// Expects a lower-case type that model_parameters knows and values that have passed the checks.
// Every name read here must have a row in that type's table, or the lookup aborts the program.
DeviceModel build_model(std::string_view type, const Values& v, bool rbm_given) {
    if (type == "d") {
        // Filled by position, so the order must follow the fields of DiodeModel; they are all
        // doubles, and a swap would compile unnoticed.
        return DiodeModel{v("is"), v("n"), v("tt"), v("cjo"), v("vj"), v("m"), v("fc"), v("rs"), v("bv"), v("ibv")};
    }
    if (type == "npn" || type == "pnp") {
        BjtModel m{};
        m.polarity = type == "npn" ? Polarity::npn : Polarity::pnp;
        m.is = v("is"), m.bf = v("bf"), m.br = v("br"), m.nf = v("nf"), m.nr = v("nr");
        m.ise = v("ise"), m.ne = v("ne"), m.isc = v("isc"), m.nc = v("nc");
        m.inv_vaf = reciprocal_or_zero(v("vaf"));
        m.inv_var = reciprocal_or_zero(v("var"));
        m.inv_ikf = reciprocal_or_zero(v("ikf"));
        m.inv_ikr = reciprocal_or_zero(v("ikr"));
        m.tf = v("tf"), m.tr = v("tr"), m.xtf = v("xtf");
        // For example, vtf = 2 gives 1 / 2.88, about 0.347.
        m.inv_vtf = v("vtf") == 0 ? 0 : 1 / (1.44 * v("vtf"));
        m.itf = v("itf");
        m.cje = v("cje"), m.vje = v("vje"), m.mje = v("mje");
        m.cjc = v("cjc"), m.vjc = v("vjc"), m.mjc = v("mjc"), m.fc = v("fc");
        // Without an rbm on the card the table holds NaN, so rb takes its place and the NaN never
        // reaches the model.
        m.rb = v("rb"), m.irb = v("irb"), m.rbm = rbm_given ? v("rbm") : v("rb"), m.re = v("re"), m.rc = v("rc");
        return m;
    }
    if (type == "njf" || type == "pjf") {
        const double pb = v("pb"), fc = v("fc");
        // Both gate junctions share pb and fc and differ only in capacitance.
        return JfetModel{type == "pjf", v("vto"), v("beta"), v("lambda"), v("is"),
                         GateJunction{v("cgs"), pb, 0.5, fc}, GateJunction{v("cgd"), pb, 0.5, fc}};
    }
    if (type == "nmos" || type == "pmos") {
        return MosfetModel{type == "pmos", v("vto"), v("kp") / 2, v("lambda"), v("is")};
    }
    if (type == "dztriode") {
        // The table accepts any sign for ig0; a negative value becomes 0 here.
        const double ig0 = v("ig0");
        return TriodeModel{TriodeLaw::dempwolf_zolzer, v("mu"), v("g"), v("gamma"), v("c"), v("gg"), v("xi"), v("cg"),
                           ig0 > 0 ? ig0 : 0, 0};
    }
    if (type == "cltriode") return TriodeModel{TriodeLaw::three_halves, v("mu"), 0, 0, 0, 0, 0, 0, 0, v("k")};
    // Reached by elimination: pentode is the only accepted type left. A new type needs its own
    // branch above.
    return PentodeModel{v("mu"), v("ex"), v("kg1"), v("kg2"), v("kp"), v("kvb"), v("rgk"), v("vg"), v("kn")};
}

}  // namespace

// Relies on ModelKind listing its values in the order of the DeviceModel alternatives: a BjtModel
// has index 1, which is ModelKind::bjt. Reorder both together.
ModelKind model_kind(const DeviceModel& model) { return static_cast<ModelKind>(model.index()); }

// Linear search; `values` must be at least as long as `table`. The message prints with an explicit
// length because a string_view need not end in a null character.
double model_parameter(std::span<const ModelParameter> table, std::span<const double> values, std::string_view name) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].name == name) return values[i];
    }
    std::fprintf(stderr, "model parameter `%.*s` is not in the table\n", static_cast<int>(name.size()), name.data());
    std::abort();
}

// The spans refer to constant tables that live as long as the program, so callers may keep them.
// Paired types share a table, and build_model tells them apart by name.
std::span<const ModelParameter> model_parameters(std::string_view type) {
    if (type == "d") return diode_table;
    if (type == "npn" || type == "pnp") return bjt_table;
    if (type == "njf" || type == "pjf") return jfet_table;
    if (type == "nmos" || type == "pmos") return mosfet_table;
    if (type == "dztriode") return dz_triode_table;
    if (type == "cltriode") return cl_triode_table;
    if (type == "pentode") return pentode_table;
    return {};
}

SpiceResult<void> read_model_card(const NetlistLine& card, NetlistBuilder& builder) {
    const std::size_t line = card.line;
    const auto& tokens = card.tokens;
    if (tokens.size() < 3) return SpiceError::netlist(line, ".model needs a name and a type");
    const std::string name = ascii_lower(tokens[1]);
    const std::string type = ascii_lower(tokens[2]);
    const std::span<const ModelParameter> table = model_parameters(type);
    if (table.empty()) {
        return netlist_error(line,
                             "model type `{}` is not supported (D, NPN, PNP, NJF, PJF, NMOS, PMOS, DZTRIODE, "
                             "CLTRIODE and PENTODE are)",
                             type);
    }

    // Entry i belongs to row i of the table from here on; starting from the defaults means the
    // card need only name what it changes.
    std::vector<double> values;
    for (const ModelParameter& row : table) values.push_back(row.default_value);
    bool rbm_given = false;

    auto assignments = parse_assignments(tokens, 3, line);
    if (!assignments) return std::move(assignments).error();
    std::vector<std::string> ignored;
    for (const Assignment& a : *assignments) {
        // The number is parsed before the name is looked up, so a malformed value fails the card
        // even for a parameter that would be ignored.
        const auto number = parse_number(a.value, line);
        if (!number) return std::move(number).error();
        const std::string_view key = canonical_name(a.name);
        bool known = false;
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (table[i].name == key) {
                // If a name occurs twice in the list, the later value replaces the earlier one.
                values[i] = *number;
                known = true;
                if (key == "rbm") rbm_given = true;
            }
        }
        if (!known) ignored.emplace_back(key);
    }

    // Runs after all assignments, so only final values are judged. The form !(x > 0) also refuses
    // NaN.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].check == ParameterCheck::positive && !(values[i] > 0)) {
            return netlist_error(line, "model `{}`: `{}` must be positive", name, table[i].name);
        }
        if (table[i].check == ParameterCheck::not_negative && values[i] < 0) {
            return netlist_error(line, "model `{}`: `{}` must not be negative", name, table[i].name);
        }
    }

    // Unknown parameters do not fail the card. The warning names them and lists the whole table,
    // as in "parameter(s) foo, bar ignored; a D model simulates IS, N, ... only". It is added
    // before the checks below, so it remains even if one of them refuses the card.
    if (!ignored.empty()) {
        std::string known;
        for (const ModelParameter& row : table) {
            if (!known.empty()) known += ", ";
            known += ascii_upper(row.name);
        }
        std::string dropped;
        for (const std::string& n : ignored) {
            if (!dropped.empty()) dropped += ", ";
            dropped += n;
        }
        builder.warnings.push_back(fmt::format("line {}: model `{}`: parameter(s) {} ignored; a {} model simulates {} only",
                                               line, name, dropped, ascii_upper(type), known));
    }

    const Values v{table, values};
    const bool bipolar = type == "npn" || type == "pnp";
    // The type must be tested before the lookup, here and in the checks below: asking for tnom in
    // a table without that row would abort instead of returning an error.
    if ((type == "d" || bipolar) && v("tnom") != 27) {
        return netlist_error(line, "model `{}`: TNOM other than 27 °C is not supported", name);
    }
    constexpr std::string_view below_one = "model `{}`: junction exponents and `fc` must be below 1";
    // In the standard junction charge formula 1 − m is a divisor, so an exponent of 1 would divide
    // by zero.
    if (type == "d" && (v("m") >= 1 || v("fc") >= 1)) return netlist_error(line, below_one, name);
    if ((type == "njf" || type == "pjf") && v("fc") >= 1) return netlist_error(line, below_one, name);
    if (bipolar) {
        constexpr std::string_view not_supported = "model `{}`: {} is not supported";
        if (v("ptf") != 0) return netlist_error(line, not_supported, name, "excess phase (PTF)");
        if (v("xcjc") != 1) {
            return netlist_error(line, not_supported, name,
                                 "a base-collector capacitance split across the base resistance (XCJC)");
        }
        if (v("cjs") != 0) return netlist_error(line, not_supported, name, "a substrate junction (CJS)");
        // Compared only when given, as an absent rbm takes the value of rb. With rb = 100, rbm =
        // 100 passes and rbm = 101 is refused.
        if (rbm_given && v("rbm") > v("rb")) return netlist_error(line, "model `{}`: `rbm` must not exceed `rb`", name);
        if (v("mje") >= 1 || v("fc") >= 1 || v("mjc") >= 1) return netlist_error(line, below_one, name);
    }
    if ((type == "nmos" || type == "pmos") && v("level") != 1) {
        return netlist_error(line, "model `{}`: only LEVEL=1 MOSFETs are supported", name);
    }

    // A later card with the same name replaces the earlier model, even one of another type.
    builder.models.insert_or_assign(name, build_model(type, v, rbm_given));
    return {};
}

}  // namespace ondrel::spice
