// The solver against ngspice on circuits both understand: DC operating points to 1e-6 V and
// trapezoidal transients at a fixed 48 kHz step to 1e-3 relative RMS.
#include "ondrel-spice/netlist.hpp"
#include "ondrel-spice/solver.hpp"

#include "netlist_helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace ondrel::spice {
namespace {

constexpr double rate = 48000;

// ngspice's constants give a slightly different kT/q at 27 °C; this temperature makes its
// thermal voltage equal to ours, without any other temperature scaling (TEMP = TNOM). The
// tolerances make its own Newton converge far below the comparison's 1e-6 V; the huge trtol
// keeps its truncation-error control from ever shortening a step, so with tmax = 1 / 48000 it
// runs plain trapezoidal steps of exactly our sample period once its start-up ramp is over.
constexpr const char* ngspice_options =
    ".options temp=27.000101878086923 tnom=27.000101878086923 method=trap trtol=1e9 "
    "reltol=1e-9 abstol=1e-15 vntol=1e-12\n";
// The input starts this long after ngspice's time 0, on its regular step grid, through a
// behavioural source that adds no breakpoint (a breakpoint would restart its step ramp).
constexpr double input_delay = 0.5e-3;

struct Case {
    const char* name;
    std::string body;                // element and model lines, Vin on node in without a value
    std::vector<std::string> probes; // nodes compared at DC
    double amplitude;                // of the 1 kHz input sine
};

// A folder of this process's ngspice files, removed when the tests end.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() : path(std::filesystem::temp_directory_path() / ("ondrel-spice-ref-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

std::filesystem::path temp_folder() {
    static const TempFolder folder;
    return folder.path;
}

// Runs ngspice in batch mode on the case with the given control commands; gives the last number
// of every line of the data file written to "out.txt".
std::vector<std::vector<double>> run_ngspice(const Case& c, const std::string& source, const std::string& control,
                                             const std::string& tag) {
    const auto dir = temp_folder();
    const auto cir = dir / (std::string(c.name) + "-" + tag + ".cir");
    const auto data = dir / (std::string(c.name) + "-" + tag + ".txt");
    std::ofstream(cir) << c.name << "\n"
                       << source << "\n"
                       << c.body << "\n"
                       << ngspice_options << ".control\nset numdgt=15\n"
                       << control << "\nwrdata " << data.string() << " "
                       << "\n.endc\n.end\n";
    // wrdata needs its vectors on the same line: rewrite the command with them.
    std::string text;
    {
        std::ifstream in(cir);
        std::stringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    const std::string needle = "wrdata " + data.string() + " ";
    std::string vectors;
    for (const std::string& p : c.probes) vectors += " v(" + p + ")";
    if (tag == "tran") vectors = " v(out)";
    text.replace(text.find(needle), needle.size(), needle + vectors);
    std::ofstream(cir) << text;
    const std::string command = "ngspice -b " + cir.string() + " > " + (dir / "log.txt").string() + " 2>&1";
    (void)std::system(command.c_str());  // ngspice -b exits 1 when no .print line ran
    std::vector<std::vector<double>> rows;
    std::ifstream in(data);
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::vector<double> row;
        for (double v; s >> v;) row.push_back(v);
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

Circuit build(const Case& c, const std::string& output) {
    const std::string text = std::string(c.name) + "\nVin in 0\n" + c.body + "\n.input Vin\n.output " + output + "\n";
    return testing::circuit_or_abort(text, rate);
}

// The output voltage at the DC operating point, in double precision.
double rest_output(const Circuit& c) {
    const LinearSystem& s = c.dc_system;
    const std::size_t P = s.port_count, N = s.source_count, r = P + c.state_rest.size();
    double v = 0;
    for (std::size_t k = 0; k < N; ++k) v += s.rows[r * (N + P) + k] * c.dc_sources[k];
    for (std::size_t k = 0; k < P; ++k) v += s.rows[r * (N + P) + N + k] * c.port_currents_rest[k];
    return v;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"divider", "V1 vcc 0 DC 9\nR1 vcc out 10k\nR2 out 0 10k\nRin in 0 1k\n", {"out"}, 1.0},
        {"lowpass", "R1 in out 10k\nC1 out 0 10n\n", {"out"}, 1.0},
        {"clipper",
         "R1 in out 2.2k\nD1 out 0 dsi\nD2 0 out dsi\nC1 out 0 10n\n"
         ".model dsi D(IS=2.52n N=1.752 RS=0.568 CJO=4p)\n",
         {"out"},
         2.0},
        {"common_emitter",
         "V1 vcc 0 DC 9\nCin in b 1u\nR1 vcc b 100k\nR2 b 0 22k\nRc vcc c 4.7k\nRe e 0 1k\nCe e 0 10u\n"
         "Q1 c b e qn\nCout c out 1u\nRl out 0 100k\n"
         ".model qn NPN(IS=1e-14 BF=200 VAF=100 CJE=5p CJC=3p)\n",
         {"b", "c", "e"},
         0.01},
        {"fuzz",
         "V1 vcc 0 DC 9\nCin in b1 2.2u\nQ1 c1 b1 0 qf\nR1 vcc c1 33k\nQ2 c2 c1 e2 qf\nR2 vcc c2 8.2k\n"
         "R3 e2 0 1k\nCe e2 0 20u\nRf e2 b1 100k\nCout c2 out 10n\nRl out 0 500k\n"
         ".model qf NPN(IS=1e-14 BF=120 VAF=80 CJE=8p CJC=4p)\n",
         {"b1", "c1", "c2", "e2"},
         0.05},
        {"jfet_buffer",
         "V1 vcc 0 DC 9\nCin in g 100n\nRg g 0 1Meg\nJ1 vcc g s jn\nRs s 0 10k\nCout s out 1u\nRl out 0 100k\n"
         ".model jn NJF(VTO=-2 BETA=1m LAMBDA=0.01 CGS=3p CGD=1p)\n",
         {"g", "s"},
         0.5},
    };
    return all;
}

class Reference : public ::testing::TestWithParam<Case> {};

TEST_P(Reference, DcOperatingPointMatchesNgspice) {
    const Case& c = GetParam();
    const auto rows = run_ngspice(c, "Vin in 0 DC 0", "op", "op");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_GE(rows[0].size(), c.probes.size());
    double worst = 0;
    for (std::size_t i = 0; i < c.probes.size(); ++i) {
        // wrdata writes each vector as (scale, value).
        const double expected = rows[0][2 * i + 1];
        const double got = rest_output(build(c, c.probes[i]));
        worst = std::max(worst, std::fabs(got - expected));
        EXPECT_NEAR(got, expected, 1e-6) << c.probes[i];
    }
    std::printf("[ figure ] %s DC worst difference %.3g V\n", c.name, worst);
}

TEST_P(Reference, TransientMatchesNgspice) {
    const Case& c = GetParam();
    const double dt = 1 / rate;
    const int steps = 480;  // 10 ms
    char source[200];
    std::snprintf(source, sizeof source, "Bin in 0 V = u(time - %.17g) * %.17g * sin(6.283185307179586 * 1000 * (time - %.17g))",
                  input_delay, c.amplitude, input_delay);
    char tran[160];
    std::snprintf(tran, sizeof tran, "tran %.17g %.17g 0 %.17g", dt, input_delay + (steps + 2) * dt, dt);
    const auto rows = run_ngspice(c, source, tran, "tran");
    // The last ngspice point before the input starts, and a regular grid from there.
    std::size_t s0 = 0;
    while (s0 + 1 < rows.size() && rows[s0 + 1][0] < input_delay) ++s0;
    ASSERT_GE(rows.size(), s0 + steps + 1);
    Circuit circuit = build(c, "out");
    double error = 0, power = 0;
    for (int k = 1; k <= steps; ++k) {
        const auto& row = rows[s0 + k];
        ASSERT_NEAR(row[0] - rows[s0 + k - 1][0], dt, 1e-12) << "ngspice left the fixed step at " << row[0];
        const double t = row[0] - input_delay;
        const double x = t > 0 ? c.amplitude * std::sin(6.283185307179586 * 1000 * t) : 0.0;
        const double y = circuit.step(x);
        error += (y - row[1]) * (y - row[1]);
        power += row[1] * row[1];
    }
    const double relative = std::sqrt(error / power);
    std::printf("[ figure ] %s transient relative RMS difference %.3g\n", c.name, relative);
    EXPECT_LT(relative, 1e-3);
    EXPECT_EQ(circuit.failures, 0u);
}

INSTANTIATE_TEST_SUITE_P(Circuits, Reference, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ondrel::spice
