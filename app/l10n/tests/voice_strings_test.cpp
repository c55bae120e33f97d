/*
 * Pins the texts for singing remarks, voice profiles, styles and kept takes. A remark's sentence
 * is built from its fact, its optional note count and its advice, and the kind decides how the
 * advice is attached, so the first tests vary one of these parts at a time. The later tests cover
 * named values, fixed plural forms and time stamps. Numbers given as numbers are rounded by the
 * text methods, while numbers given as strings are inserted as they are.
 */
#include "app/l10n/strings.hpp"
#include "app/l10n/tests/text_test_support.hpp"

#include <QDateTime>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

// Builds a remark in one expression, so that each check shows its inputs beside the expected
// sentence. The rate may be left out, as few of the remarks below use one.
Remark remark(RemarkCode code, RemarkKind kind, double value, int count, std::optional<double> rate = std::nullopt) {
    Remark r;
    r.code = code;
    r.kind = kind;
    r.value = value;
    r.count = count;
    r.rate = rate;
    return r;
}

TEST(RemarkTexts, AdviceJoinsByKind) {
    // −12.5 rounds away from zero to −13 and is printed with a typographic minus. A count of 1
    // adds nothing to the sentence.
    const auto work = remark(RemarkCode::offPitch, RemarkKind::work, -12.5, 1);
    EXPECT_EQ(t(en.remarkDetail(work)), "−13 cents from the note. Sing it slowly against the note played.");
    EXPECT_EQ(t(fr.remarkDetail(work)), "−13 cents de la note. Reprends-la lentement sur la note jouée.");

    // For the listen kind the same advice follows a conditional opening, so its first letter
    // becomes small: "Sing" turns into "sing".
    const auto listen = remark(RemarkCode::offPitch, RemarkKind::listen, -12.5, 1);
    EXPECT_EQ(t(en.remarkDetail(listen)),
              "−13 cents from the note. If it is meant, it is style; if not: sing it slowly against the note played.");
    EXPECT_EQ(t(fr.remarkDetail(listen)),
              "−13 cents de la note. Si c’est voulu, c’est du style ; sinon : reprends-la lentement sur la note jouée.");

    // Positive offsets carry a plus, 20.4 rounds to 20, and a count above 1 is added in brackets
    // after the fact.
    const auto over3 = remark(RemarkCode::offPitch, RemarkKind::work, 20.4, 3);
    EXPECT_EQ(t(en.remarkDetail(over3)), "+20 cents from the note (3 notes). Sing it slowly against the note played.");
    EXPECT_EQ(t(fr.remarkDetail(over3)), "+20 cents de la note (3 notes). Reprends-la lentement sur la note jouée.");
}

TEST(RemarkTexts, PartsOfTheFact) {
    // The size of a leap has no sign, unlike an offset from the note. The good kind ends after the
    // fact, with no advice.
    EXPECT_EQ(t(en.remarkDetail(remark(RemarkCode::cleanLeap, RemarkKind::good, 0, 1))),
              "A leap of 0 cents, landed on the note.");
    // A value that rounds to zero reads "0" from either side, never "−0".
    EXPECT_EQ(t(en.remarkDetail(remark(RemarkCode::offPitch, RemarkKind::work, -0.4, 1))),
              "0 cents from the note. Sing it slowly against the note played.");
    // With no rate given, the rate part still appears and reads 0.0.
    EXPECT_EQ(t(en.remarkDetail(remark(RemarkCode::wideVibrato, RemarkKind::work, 80, 1))),
              "A vibrato of 80 cents peak to peak at 0.0 Hz. Start the note straight and let a narrower vibrato come later.");
    // The rate keeps its decimal point in French.
    EXPECT_EQ(t(fr.remarkDetail(remark(RemarkCode::evenVibrato, RemarkKind::good, 60.5, 2, 5.5))),
              "61 cents à 5.5 Hz, sur la note (2 notes).");
    // The rate is rounded to one decimal, 7.96 to 8.0. The value, 30, does not appear in this
    // sentence.
    EXPECT_EQ(t(en.remarkDetail(remark(RemarkCode::bleat, RemarkKind::work, 30, 1, 7.96))),
              "8.0 Hz: fast, heard as a bleat. Release the throat.");
    // The count is part of the sentence itself here, so it is not repeated in brackets. 14.5
    // rounds up to 15.
    EXPECT_EQ(t(fr.remarkDetail(remark(RemarkCode::phraseInTune, RemarkKind::good, 14.5, 6))),
              "6 notes, toutes à 15 cents près.");
    EXPECT_EQ(t(en.remarkDetail(remark(RemarkCode::slowGlide, RemarkKind::listen, 240, 1))),
              "240 ms to reach the note. If it is meant, it is style; if not: join the notes more quickly.");
    // The words "en dessous" carry the direction, so −35 is printed without its sign.
    EXPECT_EQ(t(fr.remarkDetail(remark(RemarkCode::scoop, RemarkKind::work, -35, 1))),
              "Depuis 35 cents en dessous. Vise la note elle-même.");
    EXPECT_EQ(t(fr.remarkTitle(RemarkCode::wobble)), "Vibrato lent et large");
}

TEST(VoiceTexts, NamedValues) {
    EXPECT_EQ(t(fr.profileMeasure(ProfileMeasure::h1h2)), "H1*–H2*");
    EXPECT_EQ(t(fr.profileMeasure(ProfileMeasure::heldError)), "Notes tenues : écart à la note");
    EXPECT_EQ(t(fr.referenceStyleName(ReferenceStyle::classical)), "Classique");
    EXPECT_EQ(t(fr.referenceStyleName(ReferenceStyle::soul)), "Soul");
    EXPECT_EQ(t(en.styleName(QStringLiteral("soul-blues"))), "Soul, blues");
    // This name is the same in both languages, so the equal result is not a missed translation.
    EXPECT_EQ(t(fr.styleName(QStringLiteral("soul-blues"))), "Soul, blues");
    EXPECT_EQ(t(fr.styleName(QStringLiteral("musical-theatre"))), "Comédie musicale");
    // An unknown style comes back exactly as given, without the capital that an unknown subject
    // key receives.
    EXPECT_EQ(t(fr.styleName(QStringLiteral("grunge"))), "grunge");
    EXPECT_EQ(t(en.styleVerdict(QStringLiteral("none"))), "too few singers for a verdict");
    // This key gets the same verdict, too few singers, as "none" does in English above.
    EXPECT_EQ(t(fr.styleVerdict(QStringLiteral("other"))), "trop peu de chanteurs pour juger");
    EXPECT_EQ(t(fr.styleVerdict(QStringLiteral("outside"))), "hors de ce qu’ils font");
    EXPECT_EQ(t(en.stylePlaced(QStringLiteral("0.42"), 3)), "0.42, 3th percentile");
    EXPECT_EQ(t(fr.compareGroup(CompareGroup::vibrato)), "Vibrato");
    EXPECT_EQ(t(fr.compareGroup(CompareGroup::phraseEnds)), "Fins de phrase");
    EXPECT_EQ(t(fr.comparedMeasure(CompareMeasure::release)), "Fin de phrase (médiane ; négatif : une chute)");
    EXPECT_EQ(t(en.followFigure(Figure::fiveNotes)), "Five notes");
    EXPECT_EQ(t(fr.voiceFigure(Figure::minorScale)), "Gamme mineure, montée et descente");
}

TEST(VoiceTexts, FixedPluralsAndSpaces) {
    // These texts carry a fixed "(s)", so the count is only inserted and never chooses between two
    // forms.
    EXPECT_EQ(t(en.importCorpus(1)), "Ondrel Studio corpus, 1 voice(s)");
    EXPECT_EQ(t(fr.exportDone(1, QStringLiteral("Documents"))), "1 voix exportée(s) dans Documents");
    EXPECT_EQ(t(en.voiceInBand(95)), "95 % of what you sang was within 25 cents");
    EXPECT_EQ(t(fr.takeClearAsk(2)),
              "Effacer les 2 prise(s) de cette session ? Tes enregistrements sont perdus ; les voix de la bibliothèque y restent.");
    EXPECT_EQ(t(en.referenceColumns(QStringLiteral("Ann"))), "This take  ·  Ann");
    // The rate is finished text and keeps its point in French, while the extent is a number that
    // gets the ± sign from the sentence.
    EXPECT_EQ(t(fr.liveVibratoReading(QStringLiteral("5.5"), 40)), "5.5 Hz, ± 40 cents");
}

TEST(KeptTakeTexts, NotesAndStamp) {
    EXPECT_EQ(t(en.keptNotes(1)), "1 note");
    EXPECT_EQ(t(fr.keptNotes(1)), "1 note");
    // As with the rig counts, only exactly 1 takes the singular.
    EXPECT_EQ(t(en.keptNotes(0)), "0 notes");
    EXPECT_EQ(t(fr.keptNotes(12)), "12 notes");
    const QDateTime moment(QDate(2026, 3, 14), QTime(9, 5, 59));
    // Seconds are cut off, not rounded: 09:05:59 stays 09:05. The stamp is a free function with
    // one format for both languages.
    EXPECT_EQ(t(keptStamp(moment)), "2026-03-14 09:05");
    // The year is not padded to four digits, so 987 stays as it is, while month, day, hour and
    // minute keep two.
    EXPECT_EQ(t(keptStamp(QDateTime(QDate(987, 12, 1), QTime(23, 0)))), "987-12-01 23:00");
    // The take's name wraps that same stamp, and only the words before it change with the
    // language.
    EXPECT_EQ(t(en.keptTakeName(moment)), "Take of 2026-03-14 09:05");
    EXPECT_EQ(t(fr.keptTakeName(moment)), "Prise du 2026-03-14 09:05");
}

}  // namespace
}  // namespace ondrel::app
