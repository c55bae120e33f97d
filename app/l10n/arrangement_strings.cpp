/*
 * Builds the on-screen wording for the song plan, its playback and its MIDI export, in English or
 * French. The plain members pick one of two literals, while the others assemble a sentence from
 * the names and numbers passed in. The longest path is that of a plan problem: planProblem turns
 * the problem's arguments into text, picks the sentence for its issue with nouns matched to their
 * counts, puts the place from planPlace in front and gives the quotation marks their screen form.
 * The members here change no state, so they can be called in any order.
 */
#include "app/l10n/arrangement_strings.hpp"

#include "app/l10n/strings.hpp"

#include <QStringList>
#include <QVariant>

#include <cmath>

namespace ondrel::app {

// The language flag is read from the S object that this class is a base of. static_cast makes no
// run-time check, so the object must really be an S: on an ArrangementStrings built by itself the
// call would be undefined behaviour. The cast also needs the full definition of S, not just a
// forward declaration.
bool ArrangementStrings::french() const {
    return static_cast<const S&>(*this).french();
}

// The pattern of the plain members: the language is asked for at each call, so a change of
// language shows in the next text fetched, while strings already handed out keep their old
// wording. QStringLiteral lays the text out at compile time, so the accents and curly apostrophes
// in this file need it to be compiled as UTF-8.
QString ArrangementStrings::arrangementQuick() const {
    return french() ? QStringLiteral("Accords")
                    : QStringLiteral("Chords");
}

QString ArrangementStrings::arrangementSong() const {
    return french() ? QStringLiteral("Plan du morceau")
                    : QStringLiteral("Song plan");
}

QString ArrangementStrings::guitarMuteInput() const {
    return french() ? QStringLiteral("Couper mon entrée pendant qu’elle joue")
                    : QStringLiteral("Mute my input while it plays");
}

// Ends in a colon because it is worded as a heading; the sentences of midiLimit read as the items
// below it.
QString ArrangementStrings::midiLimitsTitle() const {
    return french() ? QStringLiteral("Ce que le fichier MIDI ne garde pas :")
                    : QStringLiteral("What the MIDI file does not hold:");
}

// For an engine that cannot play the guitar part at all. One that plays it, but only from the
// start, has its own text in arrangementNoTransport.
QString ArrangementStrings::arrangementNoGuitar() const {
    return french() ? QStringLiteral("Ce moteur ne sait pas jouer la partie de guitare. Connecte l’app au moteur Ondrel Studio pour l’entendre ; le fichier MIDI peut être exporté en attendant.")
                    : QStringLiteral("This engine cannot play the guitar part. Connect the app to the Ondrel Studio engine to hear it; the MIDI file can be exported meanwhile.");
}

// Speaks of the audio device rather than of the engine's abilities, so it fits a part that was
// started but whose position does not advance.
QString ArrangementStrings::arrangementNoAudio() const {
    return french() ? QStringLiteral("La guitare n’avance pas : l’audio ne tourne pas, ou son périphérique a changé. Vérifie le périphérique audio dans la barre du haut, puis appuie sur Jouer.")
                    : QStringLiteral("The guitar does not move: the audio is not running, or its device changed. Check the audio device in the bar above, then press Play.");
}

// The loop and the change in mid-play named here are what such an engine lacks; plain playback
// from the start still works, so the text suggests an update and not another engine.
QString ArrangementStrings::arrangementNoTransport() const {
    return french() ? QStringLiteral("Ce moteur ne joue la partie que depuis son début : pour boucler une section ou entendre un changement là où il en est, mets à jour le moteur Ondrel Studio.")
                    : QStringLiteral("This engine plays the part from its start only: to loop a section or hear a change from where it is, update the Ondrel Studio engine.");
}

// Promises the user that nothing plays while a problem remains. The rule itself is not enforced by
// this text, so the two have to be changed together.
QString ArrangementStrings::arrangementIntro() const {
    return french() ? QStringLiteral("Un morceau en sections, chacune grattée, arpégée ou jouée depuis sa tablature, répétée autant de fois qu’elle se joue. Chaque problème est montré avec l’endroit où il est ; rien ne joue tant qu’il en reste.")
                    : QStringLiteral("A song in sections, each strummed, picked or played from its tablature, repeated as often as it is played. Every problem is shown with where it is; nothing plays until there is none.");
}

QString ArrangementStrings::arrangementNew() const {
    return french() ? QStringLiteral("Nouveau")
                    : QStringLiteral("New");
}

QString ArrangementStrings::arrangementOpen() const {
    return french() ? QStringLiteral("Ouvrir")
                    : QStringLiteral("Open");
}

QString ArrangementStrings::arrangementName() const {
    return french() ? QStringLiteral("Nom")
                    : QStringLiteral("Name");
}

QString ArrangementStrings::arrangementAddSection() const {
    return french() ? QStringLiteral("Ajouter une section")
                    : QStringLiteral("Add a section");
}

// No language test: the word is the same in French and English. The same holds for the style and
// accents labels.
QString ArrangementStrings::arrangementSectionName() const {
    return QStringLiteral("Section");
}

QString ArrangementStrings::arrangementStyle() const {
    return QStringLiteral("Style");
}

QString ArrangementStrings::arrangementSectionTempo() const {
    return french() ? QStringLiteral("Son tempo")
                    : QStringLiteral("Its tempo");
}

// French uses “mesure” both for the meter, here, and for the bars counted in arrangementBars.
// English needs two words, so the two labels cannot share one text.
QString ArrangementStrings::arrangementSectionMeter() const {
    return french() ? QStringLiteral("Sa mesure")
                    : QStringLiteral("Its meter");
}

QString ArrangementStrings::arrangementBeats() const {
    return french() ? QStringLiteral("Temps")
                    : QStringLiteral("Beats");
}

QString ArrangementStrings::arrangementUnit() const {
    return french() ? QStringLiteral("Unité")
                    : QStringLiteral("Unit");
}

// Worded to be read together with a number, as in “4 times”, and not as a title of its own.
QString ArrangementStrings::arrangementRepeats() const {
    return french() ? QStringLiteral("Fois")
                    : QStringLiteral("Times");
}

QString ArrangementStrings::arrangementBars() const {
    return french() ? QStringLiteral("Mesures")
                    : QStringLiteral("Bars");
}

QString ArrangementStrings::arrangementSubdivision() const {
    return french() ? QStringLiteral("Par temps")
                    : QStringLiteral("Per beat");
}

QString ArrangementStrings::arrangementPattern() const {
    return french() ? QStringLiteral("Motif")
                    : QStringLiteral("Pattern");
}

QString ArrangementStrings::arrangementAccents() const {
    return QStringLiteral("Accents");
}

QString ArrangementStrings::arrangementPalmMute() const {
    return french() ? QStringLiteral("Étouffé paume")
                    : QStringLiteral("Palm mute");
}

// The label states the input format, one bar on each line, so it has to follow the tablature
// reader if that layout changes.
QString ArrangementStrings::arrangementTab() const {
    return french() ? QStringLiteral("Tablature, une mesure par ligne")
                    : QStringLiteral("Tablature, a bar a line");
}

QString ArrangementStrings::arrangementVelocity() const {
    return french() ? QStringLiteral("Nuances")
                    : QStringLiteral("Dynamics");
}

// The unit is part of the label, so the value shown with it has to be in milliseconds.
QString ArrangementStrings::arrangementTiming() const {
    return french() ? QStringLiteral("Jeu (ms)")
                    : QStringLiteral("Feel (ms)");
}

QString ArrangementStrings::arrangementEarlier() const {
    return french() ? QStringLiteral("Plus tôt")
                    : QStringLiteral("Earlier");
}

QString ArrangementStrings::arrangementLater() const {
    return french() ? QStringLiteral("Plus tard")
                    : QStringLiteral("Later");
}

QString ArrangementStrings::arrangementUpdate() const {
    return french() ? QStringLiteral("Jouer les changements")
                    : QStringLiteral("Play the changes");
}

// The name goes in unchanged, without quotation marks: “Verse” gives “Loop Verse”.
QString ArrangementStrings::arrangementLoop(const QString& name) const {
    return french() ? QStringLiteral("Boucler ") + name
                    : QStringLiteral("Loop ") + name;
}

QString ArrangementStrings::arrangementPreview(int count) const {
    return french() ? QStringLiteral("La partie : ") + QString::number(count) + QStringLiteral(" notes")
                    : QStringLiteral("The part: ") + QString::number(count) + QStringLiteral(" notes");
}

// Names one pass through a section and the bars it covers. (“Verse”, 2, 5, 8) gives “Verse (2) —
// bars 5–8”, and (“Verse”, 1, 5, 5) gives “Verse (1) — bar 5”. The numbers are printed as they
// come, so the caller passes them counted from 1 and with first not above last.
QString ArrangementStrings::arrangementPart(const QString& name, int repeat, int first, int last) const {
    // Equal ends collapse to one number; the same test below picks the singular noun, so the two
    // must stay in step.
    const QString bars = first == last ? QString::number(first) : QString::number(first) + QStringLiteral("–") + QString::number(last);
    if (french())
        return name + QStringLiteral(" (") + QString::number(repeat) + (first == last ? QStringLiteral(") — mesure ") : QStringLiteral(") — mesures ")) + bars;
    return name + QStringLiteral(" (") + QString::number(repeat) + (first == last ? QStringLiteral(") — bar ") : QStringLiteral(") — bars ")) + bars;
}

// Takes a whole number, and the unit is written alike in both languages, so no language test is
// needed.
QString ArrangementStrings::arrangementBpm(int tempo) const {
    return QString::number(tempo) + QStringLiteral(" BPM");
}

QString ArrangementStrings::arrangementEnded() const {
    return french() ? QStringLiteral("Joué jusqu’au bout.")
                    : QStringLiteral("Played to the end.");
}

QString ArrangementStrings::arrangementStopped() const {
    return french() ? QStringLiteral("À l’arrêt.")
                    : QStringLiteral("Stopped.");
}

// Counts only the problems left out of a shortened list; the caller works out that number.
QString ArrangementStrings::arrangementMoreProblems(int count) const {
    return french() ? QStringLiteral("Et ") + QString::number(count) + QStringLiteral(" de plus.")
                    : QStringLiteral("And ") + QString::number(count) + QStringLiteral(" more.");
}

// Describes what is heard in three cases. throughRig only chooses between the two muted texts;
// when muted is false it is not read.
QString ArrangementStrings::guitarInputIs(bool muted, bool throughRig) const {
    const bool fr = french();
    if (muted && throughRig)
        return fr ? QStringLiteral("La guitare générée prend la place de ton entrée dans le rig ; ton entrée revient quand elle finit ou s’arrête.")
                  : QStringLiteral("The generated guitar takes the place of your input in the rig; your input comes back when it ends or stops.");
    if (muted)
        return fr ? QStringLiteral("Seule la guitare générée s’entend ; ton entrée revient quand elle finit ou s’arrête.")
                  : QStringLiteral("Only the generated guitar is heard; your input comes back when it ends or stops.");
    return fr ? QStringLiteral("Ton entrée s’entend avec elle, dans le rig.") : QStringLiteral("Your input is heard with it, through the rig.");
}

// One sentence for each thing the MIDI export loses or changes. The channel, instrument and bend
// range named in them are plain text, so they hold only as long as the exported file is written
// that way.
QString ArrangementStrings::midiLimit(accompaniment::MidiLimit limit) const {
    using accompaniment::MidiLimit;
    const bool fr = french();
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a limit added without a text.
    switch (limit) {
    case MidiLimit::sound:
        return fr ? QStringLiteral("Le son : le fichier garde les notes et nomme la guitare électrique claire du General MIDI ; ton synthé ou ton logiciel les joue avec la sienne.")
                  : QStringLiteral("The sound: the file holds the notes and names the clean electric guitar of General MIDI; your synth or DAW plays them with its own.");
    // The fret follows from the pitch less the open string's pitch. With the low E at MIDI note
    // 40, a note 43 on channel 1 is fret 3. This works only because each string keeps its own
    // channel.
    case MidiLimit::frets:
        return fr ? QStringLiteral("Les cases et l’accordage : chaque corde a son canal (le mi grave sur le canal 1) avec ses hauteurs ; la case s’en déduit.")
                  : QStringLiteral("The frets and the tuning: each string is its own channel (the low E on channel 1) with its pitches; the fret is found from them.");
    case MidiLimit::palmMute:
        return fr ? QStringLiteral("L’étouffé paume : ces notes sont jouées par la guitare étouffée du General MIDI, pas aussi étouffées qu’ici.")
                  : QStringLiteral("The palm mute: those notes are played by the muted electric guitar of General MIDI, not as muted as here.");
    case MidiLimit::legato:
        return fr ? QStringLiteral("Liés et glissés : écrits comme une note qui commence avant la fin de la précédente ; un synthé qui n’est pas en legato (mono) les rejoue.")
                  : QStringLiteral("Hammer-ons, pull-offs and slides: written as a note that starts before the one before it stops; a synth that is not legato (mono) picks them again.");
    // The range matters because a pitch bend is sent as a share of it. A bend of 2 semitones is a
    // sixth of a 12-semitone range, and a synth set to 2 semitones turns that sixth into a third
    // of a semitone.
    case MidiLimit::bends:
        return fr ? QStringLiteral("Tirés, glissés et vibrato : des pitch bends sur 12 demi-tons ; un synthé qui ignore cette étendue tire dans la sienne (souvent 2).")
                  : QStringLiteral("Bends, slides and vibrato: pitch bends within 12 semitones; a synth that ignores that range bends within its own (often 2).");
    }
    // Reached only by a value outside the cases above; the caller then gets a null string, which
    // isEmpty() reports as empty.
    return {};
}

// Gives the playing position: (5, 2, “Verse”, 2) becomes “Bar 5, beat 2 · Verse (2)”. Bar and beat
// are printed without adding 1, so they must already count from 1.
QString ArrangementStrings::arrangementPosition(int bar, int beat, const std::optional<QString>& section,
                                                std::optional<int> repeat) const {
    QString text = french() ? QStringLiteral("Mesure ") + QString::number(bar) + QStringLiteral(", temps ") + QString::number(beat)
                            : QStringLiteral("Bar ") + QString::number(bar) + QStringLiteral(", beat ") + QString::number(beat);
    // The repeat is a detail of the section, so a repeat passed without a section is left out.
    // This half has no words to translate, so it is shared by both languages.
    if (section) {
        text += QStringLiteral(" · ") + *section;
        if (repeat) text += QStringLiteral(" (") + QString::number(*repeat) + QStringLiteral(")");
    }
    return text;
}

namespace {

// A count and its noun: the singular for 1 in English, for 0 and 1 in French.
QString counted(const QString& count, bool fr, const char* english, const char* englishMany, const char* french,
                const char* frenchMany) {
    bool number = false;
    const double value = count.toDouble(&number);
    // The French range takes in everything from 0 up to but not including 2, so 1.5 is singular
    // too, while English wants exactly 1. “0” thus gives “0 mesure” but “0 bars”. A negative count
    // is plural in both.
    const bool one = number && (fr ? value < 2 && value >= 0 : value == 1);
    // Only the pair for the language in use is read, which is why callers pass empty strings for
    // the other pair.
    const char* noun = fr ? (one ? french : frenchMany) : (one ? english : englishMany);
    // The count keeps the spelling it came with; the parsed number is never printed. The nouns are
    // plain char strings, so they are decoded as UTF-8.
    return count + QLatin1Char(' ') + QString::fromUtf8(noun);
}

// A problem's argument as written in its text: texts unchanged, whole numbers in plain decimal.
QString argumentText(const QVariant& value) {
    // Only floating-point values need care; integers and texts already come out right from
    // toString.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Whole numbers go through an integer because QString::number(double) keeps six
        // significant digits: 1234567 would show as 1.23457e+06. The limit lies just under 2^53
        // (about 9.007e15), up to which a double holds whole numbers exactly, and it keeps the
        // cast within long long, where an overflow would be undefined.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.0e15)
            return QString::number(static_cast<long long>(number));
        // Fractions such as 6.5 land here, and so do infinities, NaN and very large values, in the
        // default short format.
        return QString::number(number);
    }
    // A type that QVariant cannot convert to a string gives an empty text, not an error.
    default: return value.toString();
    }
}

// A text for the screen: the code quotes of readers' messages (`6.5`) become the language's
// quotation marks, so that no markup character shows.
QString quotedForScreen(QString text, bool french) {
    // The French marks carry their inner space with them, so the quoted text itself is never
    // padded.
    const QString open = french ? QStringLiteral("« ") : QStringLiteral("\u201C");
    const QString close = french ? QStringLiteral(" »") : QStringLiteral("\u201D");
    QString out;
    // Opening and closing backticks are the same character, so only their turn tells them apart:
    // the first opens, the second closes, the third opens again. “`6.5` or `7`” therefore gets two
    // separate pairs.
    bool inside = false;
    for (const QChar c : text) {
        if (c == u'`') {
            out += inside ? close : open;
            inside = !inside;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// Puts the place and the explanation together. A problem with chord order on “Am”, in bar 3 of the
// first section named “Verse”, reads “Section 1 (Verse), bar 3: Chord Am is not after the chord
// before it.” What each argument means depends on the issue, so the code that reports a problem
// must fill them in the order used here.
QString ArrangementStrings::planProblem(const accompaniment::PlanProblem& problem) const {
    using accompaniment::Issue;
    const bool fr = french();
    // An argument that was not supplied becomes an empty text, so a problem with too few of them
    // still yields a sentence and does not read past the end of the list. The lower bound is not
    // tested; the calls below pass only constants from 0 to 3.
    const auto arg = [&problem](int index) {
        return index < problem.arguments.size() ? argumentText(problem.arguments[index]) : QString();
    };
    // The lambda is called on the spot, which lets each case simply return its sentence while the
    // result stays const and the place is added once, after the switch.
    const auto text = [&]() -> QString {
        // Many limits below, such as 20 to 400 BPM or 1 to 64 bars, are written into the sentences
        // in both languages. A change to a plan rule has to be repeated here; only limits that
        // come as arguments, as in tooLong, follow by themselves.
        switch (problem.issue) {
        case Issue::notAPlan:
            return fr ? QStringLiteral("Ce n’est pas un plan de morceau.")
                      : QStringLiteral("This is not a song plan.");
        case Issue::version:
            return fr ? QStringLiteral("La version ") + arg(0) + QStringLiteral(" du plan n’est pas prise en charge (la version 1 l’est).")
                      : QStringLiteral("Plan version ") + arg(0) + QStringLiteral(" is not supported (version 1 is).");
        case Issue::instrument:
            return fr ? QStringLiteral("Instrument « ") + arg(0) + QStringLiteral(" » non pris en charge : seulement electric-guitar.")
                      : QStringLiteral("Instrument “") + arg(0) + QStringLiteral("” is not supported: only electric-guitar.");
        case Issue::tuning:
            return fr ? QStringLiteral("L’accordage doit être six notes comme E2, de la corde la plus grave.")
                      : QStringLiteral("The tuning must be six notes such as E2, from the lowest string.");
        case Issue::tempo:
            return fr ? QStringLiteral("Le tempo ") + arg(0) + QStringLiteral(" n’est pas un entier de 20 à 400 BPM.")
                      : QStringLiteral("Tempo ") + arg(0) + QStringLiteral(" is not a whole number from 20 to 400 BPM.");
        case Issue::meter:
            return fr ? QStringLiteral("Mesure ") + arg(0) + QStringLiteral(" non prise en charge : 1 à 16 temps de 2, 4, 8 ou 16.")
                      : QStringLiteral("Meter ") + arg(0) + QStringLiteral(" is not supported: 1 to 16 beats of 2, 4, 8 or 16.");
        case Issue::feel:
            return fr ? QStringLiteral("Le jeu humain prend un décalage de 0 à 40 ms, une vélocité de 0 à 30 et une graine entière.")
                      : QStringLiteral("The feel takes a timing of 0 to 40 ms, a velocity of 0 to 30 and a whole-number seed.");
        case Issue::sections:
            return fr ? QStringLiteral("Un plan a de 1 à 32 sections (ici ") + arg(0) + QStringLiteral(").")
                      : QStringLiteral("A plan has 1 to 32 sections (here ") + arg(0) + QStringLiteral(").");
        case Issue::section:
            return fr ? QStringLiteral("Section illisible.")
                      : QStringLiteral("This section cannot be read.");
        case Issue::sectionName:
            return fr ? QStringLiteral("Une section doit avoir un nom.")
                      : QStringLiteral("A section needs a name.");
        case Issue::repeats:
            return fr ? QStringLiteral("Répétitions ") + arg(0) + QStringLiteral(" : une section se joue de 1 à 16 fois.")
                      : QStringLiteral("Repeats ") + arg(0) + QStringLiteral(": a section is played 1 to 16 times.");
        case Issue::bars:
            return fr ? QStringLiteral("Mesures ") + arg(0) + QStringLiteral(" : une section a de 1 à 64 mesures.")
                      : QStringLiteral("Bars ") + arg(0) + QStringLiteral(": a section has 1 to 64 bars.");
        case Issue::style:
            return fr ? QStringLiteral("Style « ") + arg(0) + QStringLiteral(" » non pris en charge : strum, arpeggio ou riff.")
                      : QStringLiteral("Style “") + arg(0) + QStringLiteral("” is not supported: strum, arpeggio or riff.");
        case Issue::subdivision:
            return fr ? QStringLiteral("Subdivision ") + arg(0) + QStringLiteral(" non prise en charge : 1, 2, 3, 4, 6 ou 8 par temps.")
                      : QStringLiteral("Subdivision ") + arg(0) + QStringLiteral(" is not supported: 1, 2, 3, 4, 6 or 8 a beat.");
        case Issue::pattern:
            return fr ? QStringLiteral("Le motif doit être du texte.")
                      : QStringLiteral("The pattern must be text.");
        // The arguments are not used in their order: 0 is the slots found, 1 the slots needed, 2
        // the bar's meter and 3 the slots per beat. With 7, 8, 4/4 and 2 it reads “The pattern has
        // 7 slots; a bar of 4/4 by 2 a beat has 8.”, the 8 being 4 beats of 2 slots.
        case Issue::patternLength:
            return fr ? QStringLiteral("Le motif a ") + arg(0) + QStringLiteral(" cases ; une mesure de ") + arg(2) + QStringLiteral(" à ") + arg(3) + QStringLiteral(" par temps en a ") + arg(1) + QStringLiteral(".")
                      : QStringLiteral("The pattern has ") + arg(0) + QStringLiteral(" slots; a bar of ") + arg(2) + QStringLiteral(" by ") + arg(3) + QStringLiteral(" a beat has ") + arg(1) + QStringLiteral(".");
        case Issue::patternSymbol:
            return fr ? QStringLiteral("« ") + arg(0) + QStringLiteral(" » n’est pas un coup : D, U, 1 à 6, - (silence) ou _ (tenue).")
                      : QStringLiteral("“") + arg(0) + QStringLiteral("” is not a stroke: D, U, 1 to 6, - (rest) or _ (hold).");
        case Issue::accents:
            return fr ? QStringLiteral("Les accents sont ") + arg(0) + QStringLiteral(" cases de > (accentué) ou . (non).")
                      : QStringLiteral("The accents are ") + arg(0) + QStringLiteral(" slots of > (accented) or . (not).");
        case Issue::chordChange:
            return fr ? QStringLiteral("Un changement d’accord demande une mesure, un temps et un accord : ") + arg(0) + QStringLiteral(".")
                      : QStringLiteral("A chord change needs a bar, a beat and a chord: ") + arg(0) + QStringLiteral(".");
        case Issue::chordUnsupported:
            return fr ? QStringLiteral("Accord ") + arg(0) + QStringLiteral(" non pris en charge. Qualités : majeur, m, 7, maj7, m7, sus2, sus4, 5, dim, aug.")
                      : QStringLiteral("Chord ") + arg(0) + QStringLiteral(" is not supported. Qualities: major, m, 7, maj7, m7, sus2, sus4, 5, dim, aug.");
        // Only the bars go through counted in French, because “temps” is the same in singular and
        // plural; English needs it for the beats too. With C, 1 and 4 it ends in “(1 bar of 4
        // beats)”.
        case Issue::chordOutside:
            return fr ? QStringLiteral("L’accord ") + arg(0) + QStringLiteral(" est hors de la section (") + counted(arg(1), fr, "", "", "mesure", "mesures") + QStringLiteral(" de ") + arg(2) + QStringLiteral(" temps).")
                      : QStringLiteral("Chord ") + arg(0) + QStringLiteral(" is outside the section (") + counted(arg(1), fr, "bar", "bars", "", "") + QStringLiteral(" of ") + counted(arg(2), fr, "beat", "beats", "", "") + QStringLiteral(").");
        case Issue::chordOffGrid:
            return fr ? QStringLiteral("L’accord ") + arg(0) + QStringLiteral(" tombe entre les ") + arg(1) + QStringLiteral(" cases d’un temps.")
                      : QStringLiteral("Chord ") + arg(0) + QStringLiteral(" falls between the ") + arg(1) + QStringLiteral(" slots of a beat.");
        case Issue::chordOrder:
            return fr ? QStringLiteral("L’accord ") + arg(0) + QStringLiteral(" n’est pas après l’accord qui le précède.")
                      : QStringLiteral("Chord ") + arg(0) + QStringLiteral(" is not after the chord before it.");
        case Issue::noChordAtStart:
            return fr ? QStringLiteral("Une section d’accords commence par un accord mesure 1, temps 1.")
                      : QStringLiteral("A section of chords starts with a chord on bar 1, beat 1.");
        case Issue::noVoicing:
            return fr ? QStringLiteral("L’accord ") + arg(0) + QStringLiteral(" n’a pas de forme jouable en ") + arg(1) + QStringLiteral(".")
                      : QStringLiteral("Chord ") + arg(0) + QStringLiteral(" has no shape a hand can play in ") + arg(1) + QStringLiteral(".");
        case Issue::voiceMissing:
            return fr ? QStringLiteral("La corde ") + arg(0) + QStringLiteral(" de ") + arg(1) + QStringLiteral(" est jouée, mais sa forme a ") + arg(2) + QStringLiteral(" cordes.")
                      : QStringLiteral("String ") + arg(0) + QStringLiteral(" of ") + arg(1) + QStringLiteral(" is picked, but its shape has ") + arg(2) + QStringLiteral(" strings.");
        case Issue::riffChords:
            return fr ? QStringLiteral("Un riff joue sa tablature : il n’a ni accords ni motif.")
                      : QStringLiteral("A riff plays its tablature: it has no chords and no pattern.");
        // Each count gets its own noun, as one may be 1 and the other not: 1 and 4 give “The riff
        // has 1 bar of tablature for 4 bars.”
        case Issue::tabBars:
            return fr ? QStringLiteral("Le riff a ") + counted(arg(0), fr, "", "", "mesure", "mesures") + QStringLiteral(" de tablature pour ") + counted(arg(1), fr, "", "", "mesure", "mesures") + QStringLiteral(".")
                      : QStringLiteral("The riff has ") + counted(arg(0), fr, "bar", "bars", "", "") + QStringLiteral(" of tablature for ") + counted(arg(1), fr, "bar", "bars", "", "") + QStringLiteral(".");
        // The argument is put in whole after the colon; any backticks it carries are turned into
        // quotation marks after the switch.
        case Issue::tabSyntax:
            return fr ? QStringLiteral("Tablature incomprise : ") + arg(0) + QStringLiteral(".")
                      : QStringLiteral("Tablature not understood: ") + arg(0) + QStringLiteral(".");
        case Issue::techniqueUnsupported:
            return fr ? QStringLiteral("Technique « ") + arg(0) + QStringLiteral(" » non prise en charge : h, p, s, b, v, m.")
                      : QStringLiteral("Technique “") + arg(0) + QStringLiteral("” is not supported: h, p, s, b, v, m.");
        case Issue::articulationUnplayable:
            return fr ? QStringLiteral("La guitare synthétique ne sait pas jouer « ") + arg(0) + QStringLiteral(" » (note étouffée).")
                      : QStringLiteral("The synthesized guitar cannot play “") + arg(0) + QStringLiteral("” (a dead note).");
        case Issue::stringTwice:
            return fr ? QStringLiteral("La corde ") + arg(0) + QStringLiteral(" joue deux notes à la fois.")
                      : QStringLiteral("String ") + arg(0) + QStringLiteral(" plays two notes at once.");
        case Issue::fret:
            return fr ? QStringLiteral("Case ") + arg(0) + QStringLiteral(" sur la corde ") + arg(1) + QStringLiteral(" : une guitare en a 24.")
                      : QStringLiteral("Fret ") + arg(0) + QStringLiteral(" on string ") + arg(1) + QStringLiteral(": a guitar has 24.");
        case Issue::range:
            return fr ? QStringLiteral("La note MIDI ") + arg(0) + QStringLiteral(" est hors de la tessiture de la guitare (36 à 88).")
                      : QStringLiteral("MIDI note ") + arg(0) + QStringLiteral(" is outside the guitar’s range (36 to 88).");
        case Issue::tooShort:
            return fr ? QStringLiteral("Une note est plus courte que la résolution MIDI.")
                      : QStringLiteral("A note is shorter than the MIDI resolution.");
        // The second argument is the largest number of bars allowed, so this sentence needs no
        // change when that limit does.
        case Issue::tooLong:
            return fr ? QStringLiteral("Le morceau a ") + counted(arg(0), fr, "", "", "mesure", "mesures") + QStringLiteral(" ; ") + arg(1) + QStringLiteral(" au plus.")
                      : QStringLiteral("The song has ") + counted(arg(0), fr, "bar", "bars", "", "") + QStringLiteral("; at most ") + arg(1) + QStringLiteral(".");
        case Issue::tooManyNotes:
            return fr ? QStringLiteral("La partie a ") + arg(0) + QStringLiteral(" notes ; le moteur en joue ") + arg(1) + QStringLiteral(" au plus.")
                      : QStringLiteral("The part has ") + arg(0) + QStringLiteral(" notes; the engine plays ") + arg(1) + QStringLiteral(" at most.");
        }
        // An issue value without a case of its own gives an empty explanation.
        return {};
    }();
    // Without any known place the sentence stands alone, since a colon with nothing before it
    // would be left over.
    const QString place = planPlace(problem.place);
    if (place.isEmpty()) return quotedForScreen(text, fr);
    // Quotes are converted on the finished sentence, so backticks brought in by an argument are
    // caught as well. The place is left out of this because planPlace has already converted its
    // key. The French colon takes a space before it.
    return place + (fr ? QStringLiteral(" : ") : QStringLiteral(": ")) + quotedForScreen(text, fr);
}

// Lists the known parts from the widest to the narrowest, such as “Section 2 (Chorus), bar 3, beat
// 1”. Each part is optional, and one that is absent leaves no stray comma.
QString ArrangementStrings::planPlace(const accompaniment::Place& place) const {
    const bool fr = french();
    QStringList parts;
    // Tests whether an index is present, not its value, so index 0 still shows as “Section 1”. The
    // index counts from 0 and gets 1 added, unlike the bar and beat, which are printed as they
    // are. A title without an index is not shown.
    if (place.sectionIndex) {
        QString section = QStringLiteral("Section ") + QString::number(*place.sectionIndex + 1);
        if (place.sectionTitle) section += QStringLiteral(" (") + *place.sectionTitle + QStringLiteral(")");
        parts << section;
    }
    if (place.bar) parts << (fr ? QStringLiteral("mesure ") : QStringLiteral("bar ")) + QString::number(*place.bar);
    if (place.beat) parts << (fr ? QStringLiteral("temps ") : QStringLiteral("beat ")) + accompaniment::numberText(*place.beat);
    // The key is wrapped in backticks so that quotedForScreen gives it the same marks as the
    // quoted parts of messages: tempo shows as “tempo” in English and « tempo » in French.
    if (place.key) parts << quotedForScreen(QStringLiteral("`") + *place.key + QStringLiteral("`"), fr);
    // With no parts the result is empty, and planProblem relies on that to leave out the colon.
    return parts.join(QStringLiteral(", "));
}

}  // namespace ondrel::app
