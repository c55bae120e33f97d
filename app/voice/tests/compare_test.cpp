/*
 * Checks which measures get a row when a take is compared with a reference, in what order, and how
 * the values are shown. Small JSON reports go through compareWithReference, which gives a row as
 * soon as one side has a value and leaves the other side empty. The rows keep plain numbers;
 * formatCompared turns them into text with a unit, and groupOf gives a measure's heading.
 */
#include "app/voice/compare.hpp"
#include "app/voice/tests/report_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace ondrel::app::testing {
namespace {

using C = CompareMeasure;

// Gives nullopt both when the measure has no row and when its row has no take value, so only an
// expected number proves that the row exists.
std::optional<double> takeValue(const std::vector<CompareRow>& rows, C measure) {
    for (const CompareRow& row : rows) {
        if (row.measure == measure) return row.take;
    }
    return std::nullopt;
}

TEST(Compare, twoEmptyReportsGiveNoRows) {
    EXPECT_TRUE(compareWithReference(TakeReport(Json::object()), TakeReport(Json::object())).empty());
}

TEST(Compare, rowsInMeasureOrderWithTheSideThatHasAValue) {
    // The third note lasts 0.2 s. If it counted, the median attack of -20, 10 and 90 would be 10
    // instead of -5.
    const Json notes = Json::array({noteJson(0, 0.5, 0, {{"attack", -20}, {"release", -50}}),
                                    noteJson(1, 1.25, 0, {{"attack", 10}}),
                                    noteJson(2, 2.2, 0, {{"attack", 90}})});  // too short for the attack
    // Tone and resonance are filled in so that the end of this test can show they give no rows.
    const Json sections = {
        {"vibrato", {{"share", 0.5}, {"rate", stats(5.5)}, {"extent", stats(90)}}},
        {"legato", {{"connected", 0.25}, {"glide_ms", stats(60)}}},
        {"intonation", {{"release", stats(-30)}}},
        {"dynamics", {{"phrase_seconds", stats(4.5)}}},
        {"rhythm", {{"steadiness", 0.9}, {"deviation_ms", 12}, {"pulse", 0.5}}},
        {"tone", {{"cpps", stats(18)}, {"h1h2_corrected", stats(2)}, {"alpha", stats(-14)}}},
        {"resonance", {{"spr", stats(-20)}}},
    };
    const TakeReport take(reportOf(notes, sections));
    const TakeReport reference(reportOf(Json::array(), {{"rhythm", {{"pulse", 0.6}}}}));
    const std::vector<CompareRow> rows = compareWithReference(take, reference);

    std::vector<C> measures;
    for (const CompareRow& row : rows) measures.push_back(row.measure);
    EXPECT_EQ(measures, (std::vector<C>{C::vibratoShare, C::vibratoRate, C::vibratoExtent, C::attack,
                                        C::scoops, C::fromAbove, C::glide, C::legato, C::endsDown, C::release,
                                        C::phrase, C::steadiness, C::deviation, C::pulse}));
    EXPECT_EQ(takeValue(rows, C::attack), -5.0);  // the median of -20 and 10
    // The section's -30 wins over the -50 that the first note carries.
    EXPECT_EQ(takeValue(rows, C::release), -30.0);
    EXPECT_EQ(takeValue(rows, C::phrase), 4.5);
    EXPECT_EQ(takeValue(rows, C::deviation), 12.0);
    EXPECT_EQ(rows.front().reference, std::nullopt);  // only the take has it
    // The report holds seconds per beat and the row beats per minute: 60 / 0.6 = 100 and 60 / 0.5
    // = 120.
    EXPECT_EQ(rows.back(), (CompareRow{.measure = C::pulse, .reference = 100.0, .take = 120.0}));

    // The other way round, the take's side is empty.
    const std::vector<CompareRow> swapped = compareWithReference(reference, take);
    EXPECT_EQ(swapped.front().take, std::nullopt);
    EXPECT_EQ(swapped.front().reference, 0.5);

    // Tone measures never appear, whatever the report holds.
    for (const CompareRow& row : rows) {
        EXPECT_NE(row.take, 18.0);
        EXPECT_NE(row.take, -20.0);
    }
}

TEST(Compare, aPulseCountsOnlyAboveZero) {
    // None of these is a positive number, so neither side has a value and the row is left out, not
    // shown as empty.
    for (const Json& pulse : {Json(0), Json(-0.5), Json("0.5"), Json(nullptr)}) {
        const TakeReport report(reportOf(Json::array(), {{"rhythm", {{"pulse", pulse}}}}));
        EXPECT_TRUE(compareWithReference(report, report).empty()) << pulse.dump();
    }
    const TakeReport half(reportOf(Json::array(), {{"rhythm", {{"pulse", 0.5}}}}));
    const auto rows = compareWithReference(half, half);
    // An assertion that stops the test, because the next line reads the first row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(formatCompared(C::pulse, *rows[0].take), "120 bpm");
}

TEST(Compare, formatsEachMeasureInItsUnit) {
    // Halves round away from zero: 12.5 gives 13, -2.5 gives -3 and 5.25 gives 5.3. The plus sign
    // follows the value before rounding, so an attack of 0.4 is "+0", while -0.4 rounds to a zero
    // without a minus.
    const std::vector<std::tuple<C, double, std::string>> cases = {
        {C::attack, 0.4, "+0 cents"},         {C::attack, -0.4, "0 cents"},
        {C::attack, -12.6, "-13 cents"},      {C::release, 12.5, "+13 cents"},
        {C::release, 0, "0 cents"},           {C::vibratoShare, 0.456, "46 %"},
        {C::steadiness, 1, "100 %"},          {C::vibratoRate, 5.25, "5.3 Hz"},
        {C::vibratoExtent, 79.5, "80 cents"}, {C::glide, 60.4, "60 ms"},
        {C::deviation, -2.5, "-3 ms"},        {C::phrase, 4.45, "4.5 s"},
        {C::pulse, 119.6, "120 bpm"},
    };
    for (const auto& [measure, value, shown] : cases) {
        EXPECT_EQ(formatCompared(measure, value), shown) << static_cast<int>(measure) << " " << value;
    }
    EXPECT_EQ(groupOf(C::vibratoExtent), CompareGroup::vibrato);
    EXPECT_EQ(groupOf(C::fromAbove), CompareGroup::attacks);
    EXPECT_EQ(groupOf(C::legato), CompareGroup::glides);
    EXPECT_EQ(groupOf(C::endsDown), CompareGroup::phraseEnds);
    EXPECT_EQ(groupOf(C::pulse), CompareGroup::rhythm);
}

}  // namespace
}  // namespace ondrel::app::testing
