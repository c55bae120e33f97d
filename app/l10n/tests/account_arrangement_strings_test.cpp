/*
 * Pins the exact wording, in both languages, of plan problems, arrangement texts and account
 * messages. Most checks compare whole sentences, so punctuation, quotation marks and plurals are
 * tested along with the words. The inputs are chosen at the edges of the rules: missing parts of a
 * place, counts of none and one, waits that do not fill a minute, and server messages that fit one
 * field but not another.
 */
#include "app/l10n/strings.hpp"
#include "app/l10n/tests/text_test_support.hpp"

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using accompaniment::Issue;
using accompaniment::Place;
using accompaniment::PlanProblem;

// A problem reads as its place, a colon and its sentence. The arguments have no names, so their
// order in the braces is part of what is tested.
TEST(PlanTexts, ProblemWithItsPlace) {
    // The section index counts from 0 and is shown from 1, while the bar is shown as given: 0 and
    // 3 become “Section 1 (Verse), bar 3”. The arguments are the fret, then the string; the limit
    // of 24 belongs to the sentence.
    const PlanProblem fret{Issue::fret, Place{0, QStringLiteral("Verse"), 3, std::nullopt, std::nullopt}, {27, 6}};
    EXPECT_EQ(t(en.planProblem(fret)), "Section 1 (Verse), bar 3: Fret 27 on string 6: a guitar has 24.");
    EXPECT_EQ(t(fr.planProblem(fret)), "Section 1 (Verse), mesure 3 : Case 27 sur la corde 6 : une guitare en a 24.");

    // With no part of the place set, the sentence must stand alone, without a leading colon.
    const PlanProblem nowhere{Issue::tooManyNotes, Place{}, {5000, 4096}};
    EXPECT_EQ(t(en.planProblem(nowhere)), "The part has 5000 notes; the engine plays 4096 at most.");
    EXPECT_EQ(t(fr.planProblem(nowhere)), "La partie a 5000 notes ; le moteur en joue 4096 au plus.");

    // A section without a name drops its brackets, and a beat follows the bar. Only the note 91 is
    // an argument; the range 36 to 88 is part of the text.
    const PlanProblem range{Issue::range, Place{1, std::nullopt, 2, 4, std::nullopt}, {91}};
    EXPECT_EQ(t(en.planProblem(range)), "Section 2, bar 2, beat 4: MIDI note 91 is outside the guitar’s range (36 to 88).");

    // Arguments are read by position and written plainly: texts as they are, whole reals as integers.
    const PlanProblem length{Issue::patternLength, Place{std::nullopt, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("pattern")},
                             {7, 8.0, QStringLiteral("4/4"), 2}};
    // The place here is only the field name, in quotation marks. The four arguments are the slots
    // found, the slots needed, the metre and the slots per beat: 4 beats of 2 make the 8 that is
    // passed as the real 8.0.
    EXPECT_EQ(t(en.planProblem(length)), "“pattern”: The pattern has 7 slots; a bar of 4/4 by 2 a beat has 8.");
    const PlanProblem tempo{Issue::tempo, Place{}, {120.5}};
    // A real that is not whole keeps its decimal point in French too, rather than the comma French
    // usually writes.
    EXPECT_EQ(t(fr.planProblem(tempo)), "Le tempo 120.5 n’est pas un entier de 20 à 400 BPM.");
    const PlanProblem instrument{Issue::instrument, Place{}, {QStringLiteral("bass")}};
    EXPECT_EQ(t(fr.planProblem(instrument)), "Instrument « bass » non pris en charge : seulement electric-guitar.");
    EXPECT_EQ(t(en.planProblem(PlanProblem{Issue::chordOutside, Place{}, {QStringLiteral("G7"), 4, 3}})),
              "Chord G7 is outside the section (4 bars of 3 beats).");
    // One bar is a bar, in French also none; the rest take the plural.
    EXPECT_EQ(t(en.planProblem(PlanProblem{Issue::chordOutside, Place{}, {QStringLiteral("G"), 1, 1}})),
              "Chord G is outside the section (1 bar of 1 beat).");
    // The two counts take their number separately: 1 gives “mesure” while 4 stands before “temps”,
    // which has the same form in singular and plural.
    EXPECT_EQ(t(fr.planProblem(PlanProblem{Issue::chordOutside, Place{}, {QStringLiteral("G"), 1, 4}})),
              "L’accord G est hors de la section (1 mesure de 4 temps).");
    EXPECT_EQ(t(en.planProblem(PlanProblem{Issue::tabBars, Place{}, {1, 2}})), "The riff has 1 bar of tablature for 2 bars.");
    EXPECT_EQ(t(fr.planProblem(PlanProblem{Issue::tabBars, Place{}, {0, 1}})), "Le riff a 0 mesure de tablature pour 1 mesure.");
    EXPECT_EQ(t(fr.planProblem(PlanProblem{Issue::tabBars, Place{}, {2, 3}})), "Le riff a 2 mesures de tablature pour 3 mesures.");

    // A reader's message quotes in code marks: the screen shows the language's quotation marks.
    const PlanProblem tab{Issue::tabSyntax, Place{0, QStringLiteral("R"), 1, std::nullopt, std::nullopt},
                          {QStringLiteral("`zz` is not a note like `6.5` or `3.7h`")}};
    // Code marks come in pairs, so they have to become opening and closing marks in turn, three
    // pairs in this message.
    EXPECT_EQ(t(en.planProblem(tab)), "Section 1 (R), bar 1: Tablature not understood: “zz” is not a note like “6.5” or “3.7h”.");
    // Only the frame and the quotation marks change with the language; the reader's own message
    // stays in English inside the French sentence.
    EXPECT_EQ(t(fr.planProblem(tab)),
              "Section 1 (R), mesure 1 : Tablature incomprise : « zz » is not a note like « 6.5 » or « 3.7h ».");
}

TEST(PlanTexts, Places) {
    // An empty place gives an empty text, which fits the problem without a place above, where
    // nothing precedes the sentence.
    EXPECT_EQ(t(en.planPlace(Place{})), "");
    EXPECT_EQ(t(fr.planPlace(Place{std::nullopt, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("pattern")})), "« pattern »");
    // Parts that are not set are skipped without leaving a gap: section index 4 reads “Section 5”,
    // and the beat follows directly although there is no bar.
    EXPECT_EQ(t(fr.planPlace(Place{4, std::nullopt, std::nullopt, 2, QStringLiteral("tab")})), "Section 5, temps 2, « tab »");
}

TEST(ArrangementTexts, InputAndPosition) {
    // When the first flag is false the second makes no difference; the two results are compared
    // with each other so that the check does not depend on the wording. With the first flag true,
    // the second must change the text, as the last check of this group requires.
    EXPECT_EQ(t(en.guitarInputIs(false, true)), t(en.guitarInputIs(false, false)));
    EXPECT_EQ(t(fr.guitarInputIs(false, true)), "Ton entrée s’entend avec elle, dans le rig.");
    EXPECT_EQ(t(en.guitarInputIs(true, false)), "Only the generated guitar is heard; your input comes back when it ends or stops.");
    EXPECT_NE(t(en.guitarInputIs(true, true)), t(en.guitarInputIs(true, false)));

    // Without a section name and number the text ends after the beat; with both, as in the next
    // check, they follow a middle dot as “Chorus (2)”.
    EXPECT_EQ(t(en.arrangementPosition(3, 2, std::nullopt, std::nullopt)), "Bar 3, beat 2");
    EXPECT_EQ(t(fr.arrangementPosition(3, 2, QStringLiteral("Chorus"), 2)), "Mesure 3, temps 2 · Chorus (2)");
    // The last two arguments are the first and last bar. When they are equal, as for the Intro
    // below, the text names one bar in the singular instead of a range.
    EXPECT_EQ(t(en.arrangementPart(QStringLiteral("Verse"), 1, 1, 8)), "Verse (1) — bars 1–8");
    EXPECT_EQ(t(en.arrangementPart(QStringLiteral("Intro"), 1, 1, 1)), "Intro (1) — bar 1");
    EXPECT_EQ(t(fr.arrangementPart(QStringLiteral("Intro"), 1, 1, 1)), "Intro (1) — mesure 1");
    EXPECT_EQ(t(fr.midiLimit(accompaniment::MidiLimit::legato)),
              "Liés et glissés : écrits comme une note qui commence avant la fin de la précédente ; un synthé qui n’est pas en legato (mono) les rejoue.");
}

// Builds a failure from the two fields these tests vary; the others keep their defaults. Without a
// second argument, the server has named no time to wait.
ServerFailure failure(const QString& code, std::optional<int> retryAfter = std::nullopt) {
    ServerFailure f;
    f.code = code;
    f.retryAfter = retryAfter;
    return f;
}

TEST(AccountTexts, FailuresByCode) {
    // The wait comes in seconds and is shown in minutes, never below 1: no value, 0 and 29 all
    // give 1 min, 90 gives 2 and 150 gives 3.
    const auto tooMany = QStringLiteral("too_many_attempts");
    EXPECT_EQ(t(en.accountFailure(failure(tooMany))), "Too many tries with this address: wait 1 min and try again.");
    EXPECT_EQ(t(en.accountFailure(failure(tooMany, 90))), "Too many tries with this address: wait 2 min and try again.");
    EXPECT_EQ(t(en.accountFailure(failure(tooMany, 29))), "Too many tries with this address: wait 1 min and try again.");
    EXPECT_EQ(t(en.accountFailure(failure(tooMany, 0))), "Too many tries with this address: wait 1 min and try again.");
    EXPECT_EQ(t(fr.accountFailure(failure(tooMany, 150))), "Trop d’essais avec cette adresse : attends 3 min et réessaie.");
    // The largest 32-bit int guards the conversion: adding to it before dividing would overflow an
    // int. Plain division by 60 would give over 35 million minutes, so the expected 1048576 also
    // shows that the minutes are bounded.
    EXPECT_EQ(t(en.accountFailure(failure(tooMany, 2147483647))),
              "Too many tries with this address: wait 1048576 min and try again.");

    // This code gets the general sentence, which carries the code itself in brackets so that a
    // user can report it.
    EXPECT_EQ(t(en.accountFailure(failure(QStringLiteral("unreadable")))), "The server could not do it (unreadable). Try again later.");
    EXPECT_EQ(t(fr.accountFailure(failure(QStringLiteral("unreadable")))), "Le serveur n’a pas pu le faire (unreadable). Réessaie plus tard.");
    // Compared with the other text rather than a literal: both ways of learning that the session
    // is over must read the same.
    EXPECT_EQ(t(fr.accountFailure(failure(QStringLiteral("unauthorized")))), t(fr.accountSignedOutByServer()));
    EXPECT_EQ(t(fr.accountFailure(failure(QStringLiteral("offline")))), "Le serveur ne répond pas. Vérifie la connexion et réessaie.");
}

TEST(AccountTexts, FieldErrorsByFirstMessage) {
    struct Case {
        const char* field;
        QStringList messages;
        const char* english;
        const char* french;
    };
    // The rows fix how field and message combine. Only the first message counts: “taken” wins over
    // the “blank” after it. Length limits are passed on for the password, yet the same message on
    // the email gives “Not valid.”. With no message, the invite has its own fallback while the
    // password gets the general one. The messages are matched as the server writes them, with a
    // straight apostrophe.
    const Case cases[] = {
        {"password", {}, "Not valid.", "Pas valable."},
        {"email", {QStringLiteral("can't be blank")}, "Needed.", "Nécessaire."},
        {"invite", {QStringLiteral("can't be blank")}, "Needed.", "Nécessaire."},
        {"email", {QStringLiteral("has already been taken"), QStringLiteral("can't be blank")},
         "An account already has this address: sign in instead.", "Un compte a déjà cette adresse : connecte-toi plutôt."},
        {"email", {QStringLiteral("is not an email address")}, "This is not an email address.", "Ce n’est pas une adresse e-mail."},
        {"password", {QStringLiteral("should be at least 10 character(s)")}, "At least 10 characters.", "Au moins 10 caractères."},
        {"password", {QStringLiteral("should be at most 1024 character(s)")}, "At most 1024 characters.", "Au plus 1024 caractères."},
        {"email", {QStringLiteral("should be at least 10 character(s)")}, "Not valid.", "Pas valable."},
        {"invite", {QStringLiteral("has expired")}, "This invitation has expired.", "Cette invitation a expiré."},
        {"invite", {QStringLiteral("has already been used")}, "This invitation has already been used.", "Cette invitation a déjà servi."},
        {"invite", {}, "This is not an invitation code.", "Ce n’est pas un code d’invitation."},
    };
    // EXPECT_EQ carries on after a mismatch, so one wrong row does not hide the rest; the field
    // name is printed to help find it.
    for (const auto& c : cases) {
        EXPECT_EQ(t(en.accountField(QString::fromLatin1(c.field), c.messages)), c.english) << c.field;
        EXPECT_EQ(t(fr.accountField(QString::fromLatin1(c.field), c.messages)), c.french) << c.field;
    }
}

TEST(AccountTexts, ListsAndQuotes) {
    // Block numbers are shown as given, joined by commas, unlike the section index of a plan,
    // which is raised by one.
    EXPECT_EQ(t(en.accountMissingBlocks({2, 5})), "Not on this device: the gear of block 2, 5. The preset loads once it is here.");
    EXPECT_EQ(t(en.accountPutOnlineDone(QStringLiteral("Lead"))), "“Lead” is online. Its captures and circuits stay on this device.");
    EXPECT_EQ(t(fr.accountDeleteOnline(QStringLiteral("Lead"))), "Supprimer « Lead » en ligne ? Les presets de cet appareil restent.");
    // An empty name is neither replaced nor trimmed, so the space before it stays at the end.
    EXPECT_EQ(t(fr.accountSignedInAs(QString())), "Connecté en tant que ");
    EXPECT_EQ(t(fr.accountInviteHint()), "XXXXX-XXXXX");
}

}  // namespace
}  // namespace ondrel::app
