/*
 * Checks how a take's report is boiled down to numbers and how those numbers set the thresholds
 * for remarks. SingingProfile::of reads optional measures from the report's notes and sections,
 * and styleProfile pools several such profiles into a range for each measure. Along a separate
 * path, StyleProfile::fromReferences learns thresholds straight from the reports, starting from
 * the defaults of a style and keeping them where there is too little to learn from. The resulting
 * profile also decides whether a remark is praise, something to listen to or something to work on.
 */
#include "app/voice/profile.hpp"
#include "app/voice/remarks.hpp"
#include "app/voice/tests/report_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::app::testing {
namespace {

using M = ProfileMeasure;

TEST(SingingProfile, anEmptyReportGivesAnEmptyProfile) {
    EXPECT_TRUE(SingingProfile::of(TakeReport(Json::object()), true).empty());
    EXPECT_TRUE(styleProfile({}).empty());
    // A measure gets a range only if some profile has it, so pooling empty profiles gives nothing.
    EXPECT_TRUE(styleProfile({SingingProfile{}, SingingProfile{}}).empty());
}

TEST(SingingProfile, noteMeasuresAtTheirBoundaries) {
    const Json notes = Json::array({
        // 0.3 s: held; 0.25 s: counted for the attacks.
        noteJson(0, 0.3, 10, {{"attack", -60}, {"release", -40}}),
        noteJson(1, 1.3, -30, {{"attack", 60}, {"release", -39}}),
        noteJson(2, 2.25, 100, {{"attack", 0}}),
        // Too short to be held or to count its attack; its release still counts.
        noteJson(3, 3.2, 100, {{"attack", -100}, {"release", -100}}),
        noteJson(4, 4.5, 20, {{"spread", 12}}),
    });
    const SingingProfile profile = SingingProfile::of(TakeReport(reportOf(notes)), false);
    // Errors count by size, without their sign. The 100 cents of the 0.25 s and 0.2 s notes stay
    // out because those notes are not held.
    EXPECT_EQ(profile[M::heldError], 20.0);  // 10, 30, 20
    EXPECT_EQ(profile[M::heldWithin25], 2.0 / 3);
    EXPECT_EQ(profile[M::spread], 12.0);  // only the note of 0.5 s
    // Three attacks count: -60, 60 and 0. Both limits are inclusive, so one in three is a scoop
    // and one in three comes from above; the -100 of the 0.2 s note would make it two scoops in
    // four.
    EXPECT_EQ(profile[M::scoops], 1.0 / 3);
    EXPECT_EQ(profile[M::fromAbove], 1.0 / 3);
    // The releases are -40, -39 and -100, and -40 is just low enough to count as ending down.
    EXPECT_EQ(profile[M::endsDown], 2.0 / 3);
    EXPECT_FALSE(profile[M::vibratoShare]);
    EXPECT_FALSE(profile[M::tessituraLow]);
}

TEST(SingingProfile, sectionMeasuresCountOnlyNumbersOfTheRightShape) {
    const Json sections = {
        {"vibrato", {{"share", 0.4}, {"rate", stats(5.5)}, {"extent", stats(90)}}},
        {"legato", {{"connected", 0.7}, {"glide_ms", stats(80)}}},
        {"range", {{"tessitura", stats(62, 57.5, 66)}}},
        {"tone", {{"cpps", stats(18)}, {"h1h2_corrected", stats(2.5)}, {"alpha", stats(-14)}}},
        {"resonance", {{"spr", stats(-22)}}},
    };
    const TakeReport report(reportOf(Json::array(), sections));
    const SingingProfile withTone = SingingProfile::of(report, true);
    EXPECT_EQ(withTone[M::vibratoShare], 0.4);
    EXPECT_EQ(withTone[M::vibratoRate], 5.5);
    EXPECT_EQ(withTone[M::vibratoExtent], 90.0);
    EXPECT_EQ(withTone[M::legato], 0.7);
    EXPECT_EQ(withTone[M::glide], 80.0);
    // The tessitura's ends come from the outer two values of its statistics, 57.5 and 66, not from
    // the median of 62.
    EXPECT_EQ(withTone[M::tessituraLow], 57.5);
    EXPECT_EQ(withTone[M::tessituraHigh], 66.0);
    EXPECT_EQ(withTone[M::cpps], 18.0);
    EXPECT_EQ(withTone[M::h1h2], 2.5);
    EXPECT_EQ(withTone[M::alpha], -14.0);
    EXPECT_EQ(withTone[M::spr], -22.0);

    // The flag drops the four measures of tone and resonance even though the report has them,
    // which leaves 7 of the 11 read above.
    const SingingProfile withoutTone = SingingProfile::of(report, false);
    for (M measure : {M::cpps, M::h1h2, M::alpha, M::spr}) EXPECT_FALSE(withoutTone[measure]);
    EXPECT_EQ(withoutTone.values().size(), 7u);

    // A share as a text and a rate as a bare number are not read; a statistics object without a
    // numeric median neither.
    const TakeReport odd(reportOf(
        Json::array(), {{"vibrato", {{"share", "0.4"}, {"rate", 5.5}, {"extent", {{"median", nullptr}}}}}}));
    EXPECT_TRUE(SingingProfile::of(odd, true).empty());

    // A tessitura of the wrong kind is a format error.
    const TakeReport badRange(reportOf(Json::array(), {{"range", {{"tessitura", 60}}}}));
    EXPECT_THROW(SingingProfile::of(badRange, false), FormatError);
}

TEST(StyleProfileRanges, poolEveryMeasureThatAProfileHas) {
    SingingProfile a, b, c;
    a.set(M::heldError, 10);
    b.set(M::heldError, 30);
    c.set(M::heldError, 20);
    c.set(M::glide, 100);
    b.set(M::glide, 60);
    a.set(M::spread, std::numeric_limits<double>::quiet_NaN());  // not finite: absent
    const auto ranges = styleProfile({a, b, c});
    ASSERT_EQ(ranges.size(), 2u);
    // The middle of 10, 30 and 20 is 20, and with two values, 60 and 100, the median is halfway
    // between them. The voices are those that have the measure, so glide has 2 of the 3.
    EXPECT_EQ(ranges.at(M::heldError), (MeasureRange{.high = 30, .low = 10, .median = 20, .voices = 3}));
    EXPECT_EQ(ranges.at(M::glide), (MeasureRange{.high = 100, .low = 60, .median = 80, .voices = 2}));
    EXPECT_EQ(ranges.begin()->first, M::heldError);
}

TEST(FormatMeasure, showsEachMeasureInItsUnit) {
    // Halves round away from zero (12.5 to 13, -12.5 to -13), shares are shown as percentages, and
    // pitches go to the nearest note, so both 59.5 and 60.4 read C4. A value that rounds to zero
    // loses its minus sign: -0.04 is 0.0 dB.
    const std::vector<std::tuple<M, double, std::string>> cases = {
        {M::heldError, 12.5, "13 cents"},     {M::heldError, -12.5, "-13 cents"},
        {M::vibratoExtent, 80.4, "80 cents"}, {M::heldWithin25, 0.004, "0 %"},
        {M::legato, 0.456, "46 %"},           {M::vibratoRate, 5.25, "5.3 Hz"},
        {M::vibratoRate, 6, "6.0 Hz"},        {M::glide, 179.5, "180 ms"},
        {M::tessituraLow, 60.4, "C4"},        {M::tessituraHigh, 59.5, "C4"},
        {M::tessituraHigh, 69, "A4"},         {M::tessituraLow, 54, "F#3"},
        {M::alpha, -14.25, "-14.3 dB"},       {M::spr, -0.04, "0.0 dB"},
    };
    for (const auto& [measure, value, shown] : cases) {
        EXPECT_EQ(formatMeasure(measure, value), shown) << static_cast<int>(measure) << " " << value;
    }
}

// Reports whose notes are sorted into the learned percentiles.
std::vector<TakeReport> referencesWith(const std::vector<Json>& firstNotes,
                                       const std::vector<Json>& secondNotes) {
    // Two reports are the fewest that can teach anything, so tests that only vary the notes split
    // them over a pair.
    Json a = Json::array(), b = Json::array();
    for (const Json& note : firstNotes) a.push_back(note);
    for (const Json& note : secondNotes) b.push_back(note);
    return {TakeReport(reportOf(a)), TakeReport(reportOf(b))};
}

TEST(StyleProfileLearning, fewerThanTwoReportsOrTenValuesKeepTheDefaults) {
    const StyleProfile contemporary = StyleProfile::defaults(SingingStyle::contemporary);
    EXPECT_EQ(StyleProfile::fromReferences({}, contemporary), contemporary);
    const std::vector<TakeReport> one = {TakeReport(reportOf(Json::array({noteJson(0, 1, 90)})))};
    const StyleProfile kept = StyleProfile::fromReferences(one, contemporary);
    EXPECT_EQ(kept, contemporary);
    EXPECT_EQ(kept.voices, 0);

    // Nine held errors (the 0.2 s note is too short to be held under the contemporary default).
    std::vector<Json> first, second;
    for (int i = 0; i < 5; ++i) first.push_back(noteJson(i, i + 0.35, 70));
    for (int i = 0; i < 4; ++i) second.push_back(noteJson(i, i + 0.35, 70));
    second.push_back(noteJson(9, 9.2, 70));
    const StyleProfile learned = StyleProfile::fromReferences(referencesWith(first, second), contemporary);
    EXPECT_EQ(learned.offPitchCents, contemporary.offPitchCents);
    EXPECT_EQ(learned.inTuneCents, contemporary.inTuneCents);
    // The voices count the reports used, even when no threshold could be learned from them.
    EXPECT_EQ(learned.voices, 2);
}

TEST(StyleProfileLearning, percentilesAreKeptWithinTheirBounds) {
    const StyleProfile contemporary = StyleProfile::defaults(SingingStyle::contemporary);
    const auto learnedFrom = [&](double error, double release) {
        std::vector<Json> first, second;
        // Five notes in each report make ten values, just enough to learn from, which also shows
        // that the reports are pooled before counting.
        for (int i = 0; i < 10; ++i) {
            std::vector<Json>& into = i % 2 == 0 ? first : second;
            into.push_back(noteJson(i, i + 0.5, error, {{"release", release}}));
        }
        return StyleProfile::fromReferences(referencesWith(first, second), contemporary);
    };
    const StyleProfile wide = learnedFrom(70, -120);
    // Both pitch limits hit their upper bounds, as 70 is cut to 48 for off pitch and to 20 for in
    // tune. The release of -120 passes unchanged.
    EXPECT_EQ(wide.offPitchCents, 48.0);
    EXPECT_EQ(wide.inTuneCents, 20.0);
    EXPECT_EQ(wide.sagCents, -120.0);
    EXPECT_EQ(wide.fallCents, -120.0);
    EXPECT_EQ(wide.flipUpCents, 60.0);
    EXPECT_EQ(wide.voices, 2);

    const StyleProfile narrow = learnedFrom(10, -50);
    // The other side of the bounds: 10 is raised to 20 for off pitch, and a fall may not be milder
    // than -100, while a sag of -50 is kept as it is.
    EXPECT_EQ(narrow.offPitchCents, 20.0);
    EXPECT_EQ(narrow.inTuneCents, 10.0);
    EXPECT_EQ(narrow.sagCents, -50.0);
    EXPECT_EQ(narrow.fallCents, -100.0);

    // The percentile's place: errors 1..20 give the 95th at index round(0.95 × 19) = 18, the 19th.
    std::vector<Json> first, second;
    // The errors used are 21 to 40, so index 18 gives 39, which lies between the bounds of 20 and
    // 48 and shows the percentile itself, not a clamped value. Odd and even errors go to different
    // reports, so the order comes from sorting them all together.
    for (int i = 1; i <= 20; ++i) (i % 2 ? first : second).push_back(noteJson(i, i + 0.5, i + 20));
    const StyleProfile spread = StyleProfile::fromReferences(referencesWith(first, second), contemporary);
    EXPECT_EQ(spread.offPitchCents, 39.0);
    EXPECT_EQ(spread.inTuneCents, 20.0);  // index round(9.5) = 10: 31, clamped to 20
    // Attacks were absent: the scoop threshold stays, stored positive.
    EXPECT_EQ(spread.scoopCents, 60.0);
    // These two are not learned but carried over from the profile passed in.
    EXPECT_EQ(spread.heldSeconds, contemporary.heldSeconds);
    EXPECT_EQ(spread.effectsAsStyle, contemporary.effectsAsStyle);
}

TEST(StyleProfileKinds, stylisticCodesFollowTheProfile) {
    const StyleProfile contemporary = StyleProfile::defaults(SingingStyle::contemporary);
    const StyleProfile classical = StyleProfile::defaults(SingingStyle::classical);
    EXPECT_EQ(classical.heldSeconds, 0.2);
    EXPECT_EQ(classical.evenRate, (std::pair{4.8, 7.0}));
    // Praise stays praise, and the two vibrato faults below stay work, whichever style is chosen.
    for (RemarkCode code :
         {RemarkCode::heldInTune, RemarkCode::evenVibrato, RemarkCode::phraseInTune, RemarkCode::cleanLeap}) {
        EXPECT_EQ(contemporary.kindOf(code), RemarkKind::good);
        EXPECT_EQ(classical.kindOf(code), RemarkKind::good);
    }
    for (RemarkCode code : {RemarkCode::wobble, RemarkCode::bleat}) {
        EXPECT_EQ(contemporary.kindOf(code), RemarkKind::work);
        EXPECT_EQ(classical.kindOf(code), RemarkKind::work);
    }
    // A scoop is a matter of style: something to listen to in contemporary singing, something to
    // work on in classical.
    EXPECT_EQ(contemporary.kindOf(RemarkCode::scoop), RemarkKind::listen);
    EXPECT_EQ(classical.kindOf(RemarkCode::scoop), RemarkKind::work);
    EXPECT_EQ(contemporary.kindOf(RemarkCode::registerFlip), RemarkKind::listen);
}

}  // namespace
}  // namespace ondrel::app::testing
