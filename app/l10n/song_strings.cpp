/*
 * Turns the values of a song, such as bar numbers, tempos, a key or a capo fret, into finished
 * labels in French or English. Members whose wording differs ask french(), which reads the flag of
 * the S object that holds this part, so no language is stored here. Arguments are joined in as
 * they come, without translation, so a caller has to pass key names, patterns and section names
 * already in the language of the page. songTempo stands outside the class and needs no language.
 */
#include "app/l10n/song_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

// The cast goes down from this base part to the S around it and is not checked at run time. It
// holds only while a SongStrings exists solely as a base of an S, which the protected constructor
// supports. The include of strings.hpp is needed because the cast requires the full definition of
// S.
bool SongStrings::french() const {
    return static_cast<const S&>(*this).french();
}

QString SongStrings::songPiece() const {
    return french() ? QStringLiteral("LE MORCEAU")
                    : QStringLiteral("THE PIECE");
}

QString SongStrings::songPractise() const {
    return french() ? QStringLiteral("LE JOUER")
                    : QStringLiteral("PLAY IT");
}

QString SongStrings::songPlayThrough() const {
    return french() ? QStringLiteral("Le jouer en entier")
                    : QStringLiteral("Play it through");
}

// The French pronoun is feminine here, so the phrase suits a feminine noun such as "partie", while
// songPlayThrough uses the masculine one for "morceau".
QString SongStrings::songLoop() const {
    return french() ? QStringLiteral("La jouer en boucle")
                    : QStringLiteral("Loop it");
}

QString SongStrings::songMoreWays() const {
    return french() ? QStringLiteral("Sur une piste à moi, ou en silence…")
                    : QStringLiteral("Over a track of my own, or silent…");
}

QString SongStrings::songSound() const {
    return french() ? QStringLiteral("SON")
                    : QStringLiteral("SOUND");
}

QString SongStrings::songSections() const {
    return french() ? QStringLiteral("PARTIES")
                    : QStringLiteral("SECTIONS");
}

QString SongStrings::songHarmony() const {
    return french() ? QStringLiteral("HARMONIE")
                    : QStringLiteral("HARMONY");
}

QString SongStrings::songKeyChords(const QString& key) const {
    return french() ? QStringLiteral("Les accords de la tonalité de ") + key
                    : QStringLiteral("The chords of the key of ") + key;
}

QString SongStrings::songOutsideKey() const {
    return french() ? QStringLiteral("hors de la tonalité")
                    : QStringLiteral("outside the key");
}

// The two languages order the parts differently: with "Solo", "A" and "blues scale", English gives
// "Solo: the A blues scale", while French puts the pattern before the root, joined by "de".
QString SongStrings::songScale(const QString& section, const QString& root, const QString& pattern) const {
    return french() ? section + QStringLiteral(" : ") + pattern + QStringLiteral(" de ") + root
                    : section + QStringLiteral(": the ") + root + QStringLiteral(" ") + pattern;
}

// The mark follows "bpm" with no space between, so it must bring its own separator, or be empty:
// 120, an empty mark, 3 and 4 give "120 bpm · 3/4".
QString songTempo(int bpm, const QString& mark, int beats, int unit) {
    return QString::number(bpm) + QStringLiteral(" bpm") + mark + QStringLiteral(" · ") + QString::number(beats) + QStringLiteral("/") + QString::number(unit);
}

QString SongStrings::songTechniques() const {
    return QStringLiteral("TECHNIQUES");
}

QString SongStrings::songRightsLabel() const {
    return french() ? QStringLiteral("DROITS")
                    : QStringLiteral("RIGHTS");
}

QString SongStrings::songHolder(const QString& holder) const {
    return french() ? QStringLiteral("Musique : ") + holder
                    : QStringLiteral("Music: ") + holder;
}

QString SongStrings::songProvidedBy(const QString& provider) const {
    return french() ? QStringLiteral("Fourni par ") + provider
                    : QStringLiteral("Provided by ") + provider;
}

QString SongStrings::songNoRecording() const {
    return french() ? QStringLiteral("Aucun enregistrement n’est fourni avec l’application, ni jamais la copie d’un enregistrement : écoute la tablature jouée par la guitare de l’application.")
                    : QStringLiteral("No recording comes with the app, nor ever a copy of one: listen to the tablature played by the app’s own guitar.");
}

// A range of one bar takes the singular: 5 and 5 give "Bar 5", 5 and 8 give "Bars 5–8" or "Mesures
// 5 à 8". The bounds are printed in the order given, so the caller passes the lower one first.
QString SongStrings::songBars(int first, int last) const {
    if (first == last) return (french() ? QStringLiteral("Mesure ") : QStringLiteral("Bar ")) + QString::number(first);
    if (french()) return QStringLiteral("Mesures ") + QString::number(first) + QStringLiteral(" à ") + QString::number(last);
    return QStringLiteral("Bars ") + QString::number(first) + QStringLiteral("–") + QString::number(last);
}

// Equal tempos mean a loop at constant speed and name the tempo once: 60, 60, 4 gives "4 times
// round at 60 bpm", and 60, 80, 4 gives "4 times round, from 60 to 80 bpm".
QString SongStrings::songLoopTempo(int from, int to, int times) const {
    const QString n = QString::number(times);
    if (french()) {
        if (from == to) return n + QStringLiteral(" tours à ") + QString::number(from) + QStringLiteral(" bpm");
        return n + QStringLiteral(" tours, de ") + QString::number(from) + QStringLiteral(" à ") + QString::number(to) + QStringLiteral(" bpm");
    }
    if (from == to) return n + QStringLiteral(" times round at ") + QString::number(from) + QStringLiteral(" bpm");
    return n + QStringLiteral(" times round, from ") + QString::number(from) + QStringLiteral(" to ") + QString::number(to) + QStringLiteral(" bpm");
}

QString SongStrings::songKey(const QString& tonic, bool minor) const {
    if (french()) return QStringLiteral("Tonalité : ") + tonic + (minor ? QStringLiteral(" mineur") : QStringLiteral(" majeur"));
    return QStringLiteral("Key: ") + tonic + (minor ? QStringLiteral(" minor") : QStringLiteral(" major"));
}

// Only 0 means no capo; any other number is printed as the fret. The addition binds tighter than
// the conditional, so the number joins the second text alone.
QString SongStrings::songCapo(int fret) const {
    if (french()) return fret == 0 ? QStringLiteral("Sans capodastre") : QStringLiteral("Capodastre en case ") + QString::number(fret);
    return fret == 0 ? QStringLiteral("No capo") : QStringLiteral("Capo at fret ") + QString::number(fret);
}

// The flag decides, not the notes: when standard is true the list is ignored. Otherwise the notes
// are joined by spaces in list order, so D, A, D, G, A, D reads "Tuning: D A D G A D".
QString SongStrings::songTuning(const QStringList& notes, bool standard) const {
    if (french()) return standard ? QStringLiteral("Accordage standard") : QStringLiteral("Accordage : ") + notes.join(QLatin1Char(' '));
    return standard ? QStringLiteral("Standard tuning") : QStringLiteral("Tuning: ") + notes.join(QLatin1Char(' '));
}

// Keys are matched exactly, lower case included. A key without a case here comes back unchanged,
// so a new technique shows its bare key until it gets a line.
QString SongStrings::songTechnique(const QString& key) const {
    const bool fr = french();
    if (key == u"h") return QStringLiteral("Hammer-on");
    if (key == u"p") return QStringLiteral("Pull-off");
    if (key == u"s") return fr ? QStringLiteral("Glissé") : QStringLiteral("Slide");
    if (key == u"b") return QStringLiteral("Bend");
    if (key == u"v") return QStringLiteral("Vibrato");
    if (key == u"m") return fr ? QStringLiteral("Étouffé paume") : QStringLiteral("Palm mute");
    if (key == u"n") return fr ? QStringLiteral("Harmonique naturelle") : QStringLiteral("Natural harmonic");
    if (key == u"r") return fr ? QStringLiteral("Laisser sonner") : QStringLiteral("Let ring");
    if (key == u"t") return fr ? QStringLiteral("Liaison") : QStringLiteral("Tie");
    return key;
}

QString SongStrings::songRights(SongRights rights) const {
    const bool fr = french();
    switch (rights) {
    case SongRights::own: return fr ? QStringLiteral("Œuvre originale : écrite pour l’application") : QStringLiteral("Own work: written for the app");
    case SongRights::licensed: return fr ? QStringLiteral("Sous licence") : QStringLiteral("Licensed");
    case SongRights::publicDomain: return fr ? QStringLiteral("Domaine public") : QStringLiteral("Public domain");
    }
    // Reached only by a value outside the three cases, which gives a null string. With no default
    // in the switch, compilers that warn about unhandled enumerators can point out a newly added
    // one.
    return {};
}

}  // namespace ondrel::app
