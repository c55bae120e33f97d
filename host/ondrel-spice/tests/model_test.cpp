/*
 * Checks how a `.model` card becomes a typed device model, along two paths. Complete netlists go
 * through framed_outcome or framed, which parse the whole text, so those tests see the final error
 * text, the order of warnings and the model an element ends up with. Single cards go through
 * only_model, which hands one tokenized line to read_model_card and gives back the stored model
 * for checks field by field. That model lives in a builder shared by the only_model calls, so each
 * result must be used before the next call.
 */
#include "ondrel-spice/model.hpp"

#include "ondrel-spice/builder.hpp"

#include "netlist_helpers.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ondrel::spice {
namespace {

using testing::framed;
using testing::framed_outcome;

struct CardCase {
    const char* card;
    const char* result;  // "ok" or the display text of the error
};

TEST(ModelCard, CardToResultTable) {
    const std::vector<CardCase> cases = {
        {".model d1 D", "ok"},
        {".model q1 NPN(IS=1e-14 BF=200 VA=50)", "ok"},
        {".model j1 NJF VTO=-3 BETA=1m", "ok"},
        {".model m1 NMOS VTO=-3", "ok"},
        {".model m1 PMOS level=1", "ok"},
        {".model t1 DZTRIODE IG0=-1e-9", "ok"},
        {".model t2 CLTRIODE mu=100 k=1.7u", "ok"},
        {".model p1 PENTODE vg=-2", "ok"},
        {".model d2 D FC=0.99", "ok"},
        {".model q2 PNP PTF=0 XCJC=1 CJS=0", "ok"},
        {".model q3 NPN RB=10 RBM=10", "ok"},
        {".model", "netlist line 4: .model needs a name and a type"},
        {".model x", "netlist line 4: .model needs a name and a type"},
        {".model Led1 LED",
         "netlist line 4: model type `led` is not supported (D, NPN, PNP, NJF, PJF, NMOS, PMOS, DZTRIODE, CLTRIODE "
         "and PENTODE are)"},
        {".model q NPN BF=0", "netlist line 4: model `q`: `bf` must be positive"},
        {".model Dx D TT=-1n", "netlist line 4: model `dx`: `tt` must not be negative"},
        {".model m NMOS LEVEL=3", "netlist line 4: model `m`: only LEVEL=1 MOSFETs are supported"},
        {".model m NMOS LEVEL=0", "netlist line 4: model `m`: `level` must be positive"},
        {".model d D TNOM=25", "netlist line 4: model `d`: TNOM other than 27 °C is not supported"},
        {".model q NPN TNOM=25", "netlist line 4: model `q`: TNOM other than 27 °C is not supported"},
        {".model q PNP TNOM=25", "netlist line 4: model `q`: TNOM other than 27 °C is not supported"},
        {".model d D M=1", "netlist line 4: model `d`: junction exponents and `fc` must be below 1"},
        {".model d D FC=1", "netlist line 4: model `d`: junction exponents and `fc` must be below 1"},
        {".model j NJF FC=1", "netlist line 4: model `j`: junction exponents and `fc` must be below 1"},
        {".model q NPN MJE=1", "netlist line 4: model `q`: junction exponents and `fc` must be below 1"},
        {".model q NPN MJC=1.5", "netlist line 4: model `q`: junction exponents and `fc` must be below 1"},
        {".model q NPN RB=10 RBM=20", "netlist line 4: model `q`: `rbm` must not exceed `rb`"},
        {".model q NPN RBM=5", "netlist line 4: model `q`: `rbm` must not exceed `rb`"},
        {".model q NPN PTF=1", "netlist line 4: model `q`: excess phase (PTF) is not supported"},
        {".model q NPN XCJC=0.5",
         "netlist line 4: model `q`: a base-collector capacitance split across the base resistance (XCJC) is not "
         "supported"},
        {".model q NPN CJS=1p", "netlist line 4: model `q`: a substrate junction (CJS) is not supported"},
        {".model q NPN PTF=1 XCJC=0", "netlist line 4: model `q`: excess phase (PTF) is not supported"},
        {".model d D IS=1n N", "netlist line 4: expected `name=value`, found `N`"},
        {".model d D IS=abc", "netlist line 4: `abc` is not a number"},
        {".model d D FOO=bar", "netlist line 4: `bar` is not a number"},
        {".model d D IS={is}", "netlist line 4: parameter expressions such as `{is}` are not supported"},
        {".model t DZTRIODE mu=0", "netlist line 4: model `t`: `mu` must be positive"},
        {".model p PENTODE kn=-1", "netlist line 4: model `p`: `kn` must be positive"},
        {".model j PJF lambda=-1", "netlist line 4: model `j`: `lambda` must not be negative"},
        // A range check fails before the ignored-parameter warning is made; the first row in table order wins.
        {".model d D FOO=1 N=0 IS=0", "netlist line 4: model `d`: `is` must be positive"},
    };
    for (const CardCase& c : cases) {
        // The rows share one expectation, so the trace is what tells which card failed.
        SCOPED_TRACE(c.card);
        EXPECT_EQ(framed_outcome(c.card), c.result);
    }
}

// Returns a reference into the static builder, valid only until the next call replaces the
// builder's contents. `warnings`, when given, is overwritten and not appended to.
const DeviceModel& only_model(const std::string& card, std::vector<std::string>* warnings = nullptr) {
    static NetlistBuilder builder;
    // Drops the model and warnings of the previous call; otherwise begin() below could pick an
    // older card's model.
    builder = NetlistBuilder{};
    const NetlistLine line{tokenize_line(card), 9};
    const auto read = read_model_card(line, builder);
    // The streamed part is evaluated only when the check fails, so error() is not asked of a
    // successful read.
    EXPECT_TRUE(read) << read.error().display();
    if (warnings) *warnings = builder.warnings;
    return builder.models.begin()->second;
}

TEST(ModelCard, DefaultsWithoutParametersAndNoWarning) {
    std::vector<std::string> warnings;
    // std::get throws when the card gave another kind of model, which fails the test, so each of
    // these lines also checks which model a type name leads to.
    const auto& d = std::get<DiodeModel>(only_model(".model D1 D", &warnings));
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(d.is, 1e-14);
    EXPECT_EQ(d.n, 1);
    EXPECT_EQ(d.vj, 1);
    EXPECT_EQ(d.m, 0.5);
    EXPECT_EQ(d.fc, 0.5);
    EXPECT_EQ(d.bv, 0);
    EXPECT_EQ(d.ibv, 0.001);

    const auto& q = std::get<BjtModel>(only_model(".model q NPN"));
    EXPECT_EQ(q.polarity, Polarity::npn);
    EXPECT_EQ(q.is, 1e-16);
    EXPECT_EQ(q.bf, 100);
    EXPECT_EQ(q.ne, 1.5);
    EXPECT_EQ(q.nc, 2);
    // The field holds a reciprocal, so 0 is what an infinite voltage would give and a missing VAF
    // needs no marker of its own.
    EXPECT_EQ(q.inv_vaf, 0);
    EXPECT_EQ(q.vje, 0.75);
    EXPECT_EQ(q.mjc, 0.33);
    EXPECT_EQ(q.rbm, 0);

    const auto& j = std::get<JfetModel>(only_model(".model j PJF CGS=2p CGD=1p PB=0.8"));
    EXPECT_TRUE(j.p_channel);
    EXPECT_EQ(j.vto, -2);
    EXPECT_EQ(j.beta, 1e-4);
    EXPECT_EQ(j.gate_source.capacitance, 2e-12);
    EXPECT_EQ(j.gate_drain.capacitance, 1e-12);
    EXPECT_EQ(j.gate_drain.potential, 0.8);
    EXPECT_EQ(j.gate_source.grading, 0.5);

    const auto& m = std::get<MosfetModel>(only_model(".model m NMOS"));
    EXPECT_FALSE(m.p_channel);
    EXPECT_EQ(m.kp_half, 1e-5);

    const auto& dz = std::get<TriodeModel>(only_model(".model t DZTRIODE"));
    EXPECT_EQ(dz.law, TriodeLaw::dempwolf_zolzer);
    EXPECT_EQ(dz.mu, 103.2);
    EXPECT_EQ(dz.ig0, 8.025e-08);
    const auto& cl = std::get<TriodeModel>(only_model(".model t CLTRIODE"));
    EXPECT_EQ(cl.law, TriodeLaw::three_halves);
    EXPECT_EQ(cl.k, 1.73e-06);
    const auto& p = std::get<PentodeModel>(only_model(".model p PENTODE"));
    EXPECT_EQ(p.kg2, 4500);
    EXPECT_EQ(p.vg, 13);
}

TEST(ModelCard, NamesAliasesAndKeptValues) {
    // Mixed case, parentheses and the short names VA and VB are all accepted. Some values are kept
    // as reciprocals: VA=50 becomes 0.02, IKF=0.5 becomes 2 and VTF=10 becomes 1 / 14.4, while
    // IKR, not given, stays 0.
    const auto& q = std::get<BjtModel>(only_model(".model Q2N3904 pnp(Is=2f bf=300 VA=50 VB=25 IKF=0.5 VTF=10 RB=10)"));
    EXPECT_EQ(q.polarity, Polarity::pnp);
    EXPECT_EQ(q.is, 2e-15);
    EXPECT_EQ(q.bf, 300);
    EXPECT_EQ(q.inv_vaf, 1 / 50.0);
    EXPECT_EQ(q.inv_var, 1 / 25.0);
    EXPECT_EQ(q.inv_ikf, 2);
    EXPECT_EQ(q.inv_ikr, 0);
    EXPECT_EQ(q.inv_vtf, 1 / (1.44 * 10));
    EXPECT_EQ(q.rbm, 10);  // rb when not given

    const auto& d = std::get<DiodeModel>(only_model(".model d D CJ0=4p IS=1n is=2n"));
    // CJ0 with a zero digit sets the same field as CJO with a letter.
    EXPECT_EQ(d.cjo, 4e-12);
    EXPECT_EQ(d.is, 2e-9);  // a name given twice keeps the later value

    const auto& dz = std::get<TriodeModel>(only_model(".model t DZTRIODE IG0=-1e-9"));
    // A negative IG0 is accepted by the card table too; what is stored is 0, not the given value.
    EXPECT_EQ(dz.ig0, 0);
}

TEST(ModelCard, IgnoredParametersWarning) {
    std::vector<std::string> warnings;
    (void)only_model(".model D1 D(VA=50 Foo=1 foo=2 Is=1n)", &warnings);
    ASSERT_EQ(warnings.size(), 1u);
    // VA is reported under its full name vaf, foo is listed once for each time it was given, and
    // IS is missing from the list because a diode uses it.
    EXPECT_EQ(warnings[0],
              "line 9: model `d1`: parameter(s) vaf, foo, foo ignored; a D model simulates IS, N, TT, CJO, VJ, M, FC, "
              "RS, BV, IBV, EG, XTI, KF, AF, TNOM only");
    (void)only_model(".model j NJF TNOM=50", &warnings);
    // Still one warning, as only_model replaced the earlier ones. TNOM is merely ignored here,
    // while a diode or bipolar card with TNOM=25 is refused.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "line 9: model `j`: parameter(s) tnom ignored; a NJF model simulates VTO, BETA, LAMBDA, IS, CGS, CGD, "
              "PB, FC only");
}

TEST(ModelCard, LaterCardReplacesEarlierOneForEveryElement) {
    const Netlist n = framed(
        "D1 in out dx\n"
        ".model DX D IS=1n\n"
        ".model dx D IS=5n\n");
    // Index 2 is D1, behind the frame's Vin and Rload. D1 stands before both cards, so the cards
    // have to be read before the elements take their models. DX and dx are one name, and the later
    // 5n wins over 1n.
    EXPECT_EQ(std::get<Diode>(n.elements.at(2).kind).model.is, 5e-9);
    // Model card warnings come first, before those of the element lines.
    const Netlist w = framed(
        ".tran 1m\n"
        ".model dx D foo=1\n"
        "D1 in out dx\n");
    ASSERT_EQ(w.warnings.size(), 2u);
    EXPECT_TRUE(w.warnings[0].starts_with("line 5: model `dx`"));
    EXPECT_EQ(w.warnings[1], "line 4: `.tran` ignored");
}

}  // namespace
}  // namespace ondrel::spice
