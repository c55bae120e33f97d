/*
 * Checks the remarks made on a take: what is said about each note, where in time it is placed, and
 * how remarks combine. remarksOf gets a report and a StyleProfile, judges notes, register breaks,
 * leaps and phrases, and returns the remarks in order of time. Faults come first in importance,
 * since praise is given only to a note without any, and a phrase is praised only if no note in it
 * needs work. Neighbouring remarks of one code are then joined, so the tests look at counts as
 * well as codes.
 */
#include "app/voice/remarks.hpp"
#include "app/voice/tests/report_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::app::testing {
namespace {

using R = RemarkCode;
using K = RemarkKind;

// Both profiles are constants shared by the tests, and the table of single notes below keeps
// pointers to them, so they must outlive it.
const StyleProfile contemporary = StyleProfile::defaults(SingingStyle::contemporary);
const StyleProfile classical = StyleProfile::defaults(SingingStyle::classical);

std::vector<Remark> remarksOfNotes(const std::vector<Json>& notes, const StyleProfile& profile = contemporary,
                                   Json sections = Json::object()) {
    // The notes become the report's note list, while the sections carry whatever else a test
    // needs, such as phrase spans.
    Json list = Json::array();
    for (const Json& note : notes) list.push_back(note);
    return remarksOf(TakeReport(reportOf(list, std::move(sections))), profile);
}

std::vector<R> codesOf(const std::vector<Remark>& remarks) {
    std::vector<R> codes;
    for (const Remark& remark : remarks) codes.push_back(remark.code);
    return codes;
}

TEST(Remarks, nothingToRemarkGivesNoRemarks) {
    EXPECT_TRUE(remarksOf(TakeReport(Json::object()), contemporary).empty());
    // Too short to judge at all, however far off.
    EXPECT_TRUE(remarksOfNotes({noteJson(0, 0.1, 200, {{"release", -150}})}).empty());
    // 0.15 s is judged.
    EXPECT_EQ(codesOf(remarksOfNotes({noteJson(0, 0.15, 200, {{"release", -150}})})),
              (std::vector<R>{R::fall}));
}

struct OneNote {
    std::string what;
    // Not owned; it points to one of the two shared profiles.
    const StyleProfile* profile;
    Json note;
    // Its count is not compared, as a single note has nothing to join with and the loop expects 1.
    Remark expected;
};

TEST(Remarks, eachCheckOnOneNote) {
    // The vibrato pair is rate, then extent. Remarks on an attack cover the first 0.15 s of the
    // note and those on a release the last 0.15 s, so a note from 0 to 0.5 has its fall at 0.35.
    // The slow glide of 300 ms starts that long before its note at 1 and runs 0.05 s into it, from
    // 0.7 to 1.05.
    const std::vector<OneNote> cases = {
        {"sharp, contemporary",
         &contemporary,
         noteJson(0, 0.5, 45),
         {.code = R::offPitch, .kind = K::listen, .start = 0, .end = 0.5, .value = 45}},
        {"flat, classical",
         &classical,
         noteJson(0, 0.25, -30),
         {.code = R::offPitch, .kind = K::work, .start = 0, .end = 0.25, .value = -30}},
        {"unsteady",
         &contemporary,
         noteJson(0, 0.4, 0, {{"spread", 31}}),
         {.code = R::unsteady, .kind = K::listen, .start = 0, .end = 0.4, .value = 31}},
        {"slow and wide",
         &contemporary,
         noteJson(0, 0.8, 0, {{"vibrato", {4, 160}}}),
         {.code = R::wobble, .kind = K::work, .start = 0, .end = 0.8, .value = 160, .rate = 4.0}},
        {"fast",
         &contemporary,
         noteJson(0, 0.8, 0, {{"vibrato", {9, 160}}}),
         {.code = R::bleat, .kind = K::work, .start = 0, .end = 0.8, .value = 160, .rate = 9.0}},
        {"wide",
         &classical,
         noteJson(0, 0.8, 0, {{"vibrato", {6, 210}}}),
         {.code = R::wideVibrato, .kind = K::work, .start = 0, .end = 0.8, .value = 210, .rate = 6.0}},
        {"scoop at the limit",
         &contemporary,
         noteJson(1, 1.5, 0, {{"attack", -60}}),
         {.code = R::scoop, .kind = K::listen, .start = 1, .end = 1.15, .value = -60}},
        {"from above",
         &contemporary,
         noteJson(1, 1.25, 0, {{"attack", 60}}),
         {.code = R::fromAbove, .kind = K::listen, .start = 1, .end = 1.15, .value = 60}},
        {"fall, not sag",
         &contemporary,
         noteJson(0, 0.5, 0, {{"release", -100}}),
         {.code = R::fall, .kind = K::listen, .start = 0.35, .end = 0.5, .value = -100}},
        {"sag",
         &classical,
         noteJson(0, 0.5, 0, {{"release", -40}}),
         {.code = R::sag, .kind = K::work, .start = 0.35, .end = 0.5, .value = -40}},
        {"flip up",
         &contemporary,
         noteJson(0, 0.5, 0, {{"release", 60}}),
         {.code = R::flipUp, .kind = K::listen, .start = 0.35, .end = 0.5, .value = 60}},
        {"slow glide",
         &contemporary,
         noteJson(1, 1.5, 0, {{"glide", 300}}),
         {.code = R::slowGlide, .kind = K::listen, .start = 0.7, .end = 1.05, .value = 300}},
        {"even vibrato",
         &contemporary,
         noteJson(0, 0.8, 10, {{"vibrato", {5.5, 80}}}),
         {.code = R::evenVibrato, .kind = K::good, .start = 0, .end = 0.8, .value = 80, .rate = 5.5}},
        {"held in tune",
         &contemporary,
         noteJson(0, 0.6, -15, {{"spread", 20}}),
         {.code = R::heldInTune, .kind = K::good, .start = 0, .end = 0.6, .value = -15}},
    };
    for (const OneNote& c : cases) {
        const std::vector<Remark> remarks = remarksOfNotes({c.note}, *c.profile);
        // Exactly one remark also shows that a fault brings no praise along, and that a note with
        // an even vibrato is not praised a second time for its pitch.
        ASSERT_EQ(remarks.size(), 1u) << c.what;
        const Remark& r = remarks[0];
        EXPECT_EQ(r.code, c.expected.code) << c.what;
        EXPECT_EQ(r.kind, c.expected.kind) << c.what;
        // Times are worked out by adding and subtracting, so they get a tolerance; the value and
        // rate are expected back exactly as the report gave them.
        EXPECT_NEAR(r.start, c.expected.start, 1e-9) << c.what;
        EXPECT_NEAR(r.end, c.expected.end, 1e-9) << c.what;
        EXPECT_EQ(r.value, c.expected.value) << c.what;
        EXPECT_EQ(r.rate, c.expected.rate) << c.what;
        EXPECT_EQ(r.count, 1) << c.what;
    }
}

TEST(Remarks, oneOfEachFamilyAndPraiseOnlyForAQuietNote) {
    // Off pitch, wobbling, scooped and falling at once: one remark of each family, no praise.
    const auto remarks =
        remarksOfNotes({noteJson(0, 0.8, 50, {{"vibrato", {4, 200}}, {"attack", -80}, {"release", -120}})});
    EXPECT_EQ(codesOf(remarks), (std::vector<R>{R::offPitch, R::wobble, R::scoop, R::fall}));

    // A listen remark keeps the note from praise too.
    EXPECT_EQ(codesOf(remarksOfNotes({noteJson(0, 0.8, 0, {{"attack", -70}})})), (std::vector<R>{R::scoop}));
}

TEST(Remarks, aRegisterBreakIsRemarkedAtItsTime) {
    // The report has no notes at all, so a break is remarked on its own. Its span is 0.05 s either
    // side of 2.5, and its value is the distance from -300 to 200, 500 cents.
    const auto remarks =
        remarksOf(TakeReport(Json::parse(R"({"tone": {"breaks": [[2.5, -300, 200, 1]]}})")), contemporary);
    ASSERT_EQ(remarks.size(), 1u);
    EXPECT_EQ(remarks[0].code, R::registerFlip);
    EXPECT_EQ(remarks[0].kind, K::listen);
    EXPECT_NEAR(remarks[0].start, 2.45, 1e-9);
    EXPECT_NEAR(remarks[0].end, 2.55, 1e-9);
    EXPECT_DOUBLE_EQ(remarks[0].value, 500.0);
}

TEST(Remarks, neighboursOfOneCodeJoinUnder035Seconds) {
    // The gap is 0.2 s. The joined remark runs from the first start to the last end and keeps the
    // value furthest from zero with its sign, here -60 over 45.
    const auto joined = remarksOfNotes({noteJson(0, 0.5, 45), noteJson(0.7, 1.2, -60)});
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].code, R::offPitch);
    EXPECT_EQ(joined[0].start, 0.0);
    EXPECT_EQ(joined[0].end, 1.2);
    EXPECT_EQ(joined[0].count, 2);
    EXPECT_EQ(joined[0].value, -60.0);

    // A gap of exactly 0.35 s is already too long to join.
    const auto apart = remarksOfNotes({noteJson(0, 0.5, 45), noteJson(0.85, 1.35, -60)});
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_EQ(apart[0].count, 1);
    EXPECT_EQ(apart[1].count, 1);

    // A third close one joins the first (it measures from the joined end); other codes are apart.
    const auto three = remarksOfNotes({noteJson(0, 0.5, 45), noteJson(0.7, 1.2, -60), noteJson(1.4, 1.9, 70),
                                       noteJson(1.5, 2.0, 0, {{"release", -100}})});
    // The third note starts 0.2 s after the joined end at 1.2, though 0.9 s after the first note's
    // own end. The fall at 1.85 begins before the joined remark is over and stays separate.
    EXPECT_EQ(codesOf(three), (std::vector<R>{R::offPitch, R::fall}));
    EXPECT_EQ(three[0].count, 3);
    EXPECT_EQ(three[0].value, 70.0);
}

// Four in-tune notes of 0.625 s from start, one every 0.75 s (a phrase to start + 2.875).
std::vector<Json> phraseNotes(double start, double error = 5) {
    std::vector<Json> notes;
    // Every time is a multiple of 0.125, which a double holds exactly, so the tests can compare
    // spans without a tolerance. The gaps of 0.125 s are short enough for equal remarks to join.
    for (int i = 0; i < 4; ++i) notes.push_back(noteJson(start + 0.75 * i, start + 0.75 * i + 0.625, error));
    return notes;
}

Json spans(std::initializer_list<std::pair<double, double>> list) {
    Json out = Json::array();
    for (const auto& [s, e] : list) out.push_back(Json::array({s, e}));
    return out;
}

TEST(Remarks, phrasesInTuneTakeThePlaceOfTheirHeldNotes) {
    std::vector<Json> notes = phraseNotes(0);
    for (const Json& note : phraseNotes(3, -8)) notes.push_back(note);
    notes.push_back(noteJson(7, 7.625, 3));  // outside any phrase
    const auto remarks =
        remarksOfNotes(notes, contemporary, {{"phrase_spans", spans({{0, 2.875}, {3, 5.875}})}});
    // The phrases are only 0.125 s apart and still stay two remarks, unlike neighbouring held
    // notes. The note at 7 lies in neither span and keeps its own praise.
    EXPECT_EQ(codesOf(remarks), (std::vector<R>{R::phraseInTune, R::phraseInTune, R::heldInTune}));
    EXPECT_EQ(remarks[0].start, 0.0);
    EXPECT_EQ(remarks[0].end, 2.875);
    EXPECT_EQ(remarks[0].count, 4);
    EXPECT_EQ(remarks[0].value, 5.0);
    // The value is the size of the error, so notes at -8 give 8.
    EXPECT_EQ(remarks[1].value, 8.0);
    EXPECT_EQ(remarks[1].kind, K::good);
    EXPECT_EQ(remarks[2].start, 7.0);
}

TEST(Remarks, aPhraseWithANoteToWorkOnOrTooFewNotesIsNotPraised) {
    const Json phrase = {{"phrase_spans", spans({{0, 2.875}})}};
    const auto counts = [](const std::vector<Remark>& remarks) {
        std::vector<std::int64_t> out;
        for (const Remark& remark : remarks) out.push_back(remark.count);
        return out;
    };

    // A wobble is always work: the phrase is skipped and the other notes keep their own praise
    // (the last two, 0.125 s apart, joined).
    std::vector<Json> wobbly = phraseNotes(0);
    wobbly[1] = noteJson(0.75, 1.375, 5, {{"vibrato", {4, 160}}});
    const auto skipped = remarksOfNotes(wobbly, contemporary, phrase);
    EXPECT_EQ(codesOf(skipped), (std::vector<R>{R::heldInTune, R::wobble, R::heldInTune}));
    // The first note ends at 0.625 and the third starts at 1.5, too far apart to join across the
    // wobble.
    EXPECT_EQ(counts(skipped), (std::vector<std::int64_t>{1, 1, 2}));

    // A scoop is only to listen to under the contemporary profile: the phrase stands, the scooped
    // note has no praise of its own.
    std::vector<Json> scooped = phraseNotes(0);
    scooped[2] = noteJson(1.5, 2.125, 5, {{"attack", -70}});
    EXPECT_EQ(codesOf(remarksOfNotes(scooped, contemporary, phrase)),
              (std::vector<R>{R::phraseInTune, R::scoop}));
    // Under the classical profile it is work, and the phrase goes.
    const auto classicalScoop = remarksOfNotes(scooped, classical, phrase);
    EXPECT_EQ(codesOf(classicalScoop), (std::vector<R>{R::heldInTune, R::scoop, R::heldInTune}));
    // The scoop is on the third note, so the first two join and the last, 0.875 s after the
    // second, stands alone.
    EXPECT_EQ(counts(classicalScoop), (std::vector<std::int64_t>{2, 1, 1}));

    // Three notes, or one note out of tune, make no phrase.
    std::vector<Json> three = phraseNotes(0);
    three.pop_back();
    const auto fewer = remarksOfNotes(three, contemporary, phrase);
    EXPECT_EQ(codesOf(fewer), (std::vector<R>{R::heldInTune}));
    // Without a phrase remark to replace them, the three held notes join into one.
    EXPECT_EQ(counts(fewer), (std::vector<std::int64_t>{3}));
    std::vector<Json> off = phraseNotes(0);
    // At 21 cents the note is no longer in tune, yet not far enough off for a remark of its own,
    // so only the other three show up.
    off[3] = noteJson(2.25, 2.875, 21);
    const auto offOne = remarksOfNotes(off, contemporary, phrase);
    EXPECT_EQ(codesOf(offOne), (std::vector<R>{R::heldInTune}));
    EXPECT_EQ(counts(offOne), (std::vector<std::int64_t>{3}));
}

TEST(Remarks, aCleanLeapIsLandedQuicklyAndInTune) {
    // The first note ends at 0.5 and the landing lasts 0.3 s from 0.5 + gap. Neither is long
    // enough to be praised as held, so an empty result means that no leap was found.
    const auto leap = [](double pitch, double gap, double error, Json attack) {
        Json landing = noteJson(0.5 + gap, 0.8 + gap, error, {{"pitch", pitch}, {"attack", attack}});
        return remarksOfNotes({noteJson(0, 0.5), landing});
    };
    const auto up = leap(65, 0.29, 15, 30);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].code, R::cleanLeap);
    EXPECT_EQ(up[0].kind, K::good);
    EXPECT_DOUBLE_EQ(up[0].value, 500.0);
    // The span starts 0.1 s before the first note ends and runs 0.15 s into the landing at 0.79,
    // giving 0.4 to 0.94.
    EXPECT_NEAR(up[0].start, 0.4, 1e-9);
    EXPECT_NEAR(up[0].end, 0.94, 1e-9);
    // A leap down counts by the same limits and has a negative value: 55 lies 500 cents below the
    // first note.
    EXPECT_DOUBLE_EQ(leap(55, 0.29, -15, -30)[0].value, -500.0);
    // An attack that was not measured does not stand in the way of the praise.
    EXPECT_EQ(codesOf(leap(65, 0.29, 15, nullptr)), (std::vector<R>{R::cleanLeap}));

    EXPECT_TRUE(leap(64.99, 0.29, 15, 30).empty());  // not quite a fourth
    EXPECT_TRUE(leap(65, 0.31, 15, 30).empty());     // too long after
    EXPECT_TRUE(leap(65, 0.29, 16, 30).empty());     // landed off
    EXPECT_TRUE(leap(65, 0.29, 15, 31).empty());     // slid in
}

}  // namespace
}  // namespace ondrel::app::testing
