/*
 * Names MIDI sources and the things they can drive, and words the steps of linking one to the
 * other. midiSource describes the control on the device, while members such as midiBypass,
 * midiSnapshot and midiLoop describe targets; midiLearned joins two finished names into a
 * sentence. Snapshots and tracks count from 0 in the arguments and from 1 in the text. The
 * functions only build text and change no link.
 */
#include "app/l10n/midi_strings.hpp"

#include "app/l10n/strings.hpp"
#include "app/l10n/text_format.hpp"

namespace ondrel::app {

bool MidiStrings::french() const {
    return static_cast<const S&>(*this).french();
}

QString MidiStrings::midiTitle() const {
    return french() ? QStringLiteral("Contrôleurs MIDI")
                    : QStringLiteral("MIDI controllers");
}

QString MidiStrings::midiDevices() const {
    return french() ? QStringLiteral("Contrôleurs")
                    : QStringLiteral("Controllers");
}

QString MidiStrings::midiNoDevice() const {
    return french() ? QStringLiteral("Aucun contrôleur. Branche-en un en USB, ou sur une interface qui a des prises MIDI.")
                    : QStringLiteral("No controller. Plug one in by USB, or into an interface with MIDI ports.");
}

QString MidiStrings::midiLearn() const {
    return french() ? QStringLiteral("Apprendre en MIDI")
                    : QStringLiteral("Learn MIDI");
}

QString MidiStrings::midiLearnAlso() const {
    return french() ? QStringLiteral("Apprendre aussi")
                    : QStringLiteral("Learn also");
}

QString MidiStrings::midiWaiting() const {
    return french() ? QStringLiteral("Tourne un potard ou frappe un pad de ton contrôleur…")
                    : QStringLiteral("Turn a knob or hit a pad on your controller…");
}

QString MidiStrings::midiCancel() const {
    return french() ? QStringLiteral("Arrêter l’apprentissage")
                    : QStringLiteral("Stop learning");
}

QString MidiStrings::midiForget() const {
    return french() ? QStringLiteral("Oublier le MIDI")
                    : QStringLiteral("Forget MIDI");
}

// Both names go in as given and the full stop is added here, so neither should bring its own: "CC
// 7" and "Volume" give "CC 7 now drives Volume."
QString MidiStrings::midiLearned(const QString& source, const QString& target) const {
    return french() ? source + QStringLiteral(" pilote maintenant ") + target + QStringLiteral(".")
                    : source + QStringLiteral(" now drives ") + target + QStringLiteral(".");
}

// Calls the source only "It", so this makes sense only after a sentence that names the source,
// such as the one from midiLearned.
QString MidiStrings::midiTaken(const QString& target) const {
    return french() ? QStringLiteral("Il ne pilote plus ") + target + QStringLiteral(".")
                    : QStringLiteral("It no longer drives ") + target + QStringLiteral(".");
}

QString MidiStrings::midiMoveToRig() const {
    return french() ? QStringLiteral("Garder avec ce preset")
                    : QStringLiteral("Keep with this preset");
}

QString MidiStrings::midiMoveToController() const {
    return french() ? QStringLiteral("Garder sur cet appareil, pour tous les presets")
                    : QStringLiteral("Keep on this device, for every preset");
}

QString MidiStrings::midiMomentary() const {
    return french() ? QStringLiteral("Seulement tant qu’on appuie")
                    : QStringLiteral("Only while held");
}

QString MidiStrings::midiReversed() const {
    return french() ? QStringLiteral("Inversé")
                    : QStringLiteral("Reversed");
}

QString MidiStrings::midiNotInRig() const {
    return french() ? QStringLiteral("absent de ce rig")
                    : QStringLiteral("not in this rig");
}

QString MidiStrings::midiBypass(const QString& block) const {
    return french() ? block + QStringLiteral(" marche/arrêt")
                    : block + QStringLiteral(" on/off");
}

QString MidiStrings::midiPreviousSnapshot() const {
    return french() ? QStringLiteral("Snapshot précédent")
                    : QStringLiteral("Previous snapshot");
}

QString MidiStrings::midiNextSnapshot() const {
    return french() ? QStringLiteral("Snapshot suivant")
                    : QStringLiteral("Next snapshot");
}

QString MidiStrings::midiMetronome() const {
    return french() ? QStringLiteral("Métronome marche/arrêt")
                    : QStringLiteral("Metronome on/off");
}

// The English term is used in both languages.
QString MidiStrings::midiTapTempo() const {
    return QStringLiteral("Tap tempo");
}

// Turns two fractions of 1 into percent, so 0.25 and 0.75 read "25–75 %". Each end is rounded by
// itself, and they are neither limited to 0–100 nor put in order.
QString midiRange(double low, double high) {
    return QString::number(text_format::roundHalfAway(low * 100)) + QStringLiteral("–")
        + QString::number(text_format::roundHalfAway(high * 100)) + QStringLiteral(" %");
}

QString MidiStrings::midiSource(const MidiSource& source) const {
    // Stays empty if source.kind matches none of the cases below, as there is no default.
    QString kind;
    switch (source.kind) {
    case MidiKind::cc: kind = QStringLiteral("CC ") + QString::number(source.number); break;
    case MidiKind::cc14:
        // A 14-bit controller is a pair of messages: MIDI puts the fine part 32 numbers above the
        // coarse one, so number 1 is shown as "CC 1/33".
        kind = QStringLiteral("CC ") + QString::number(source.number) + QStringLiteral("/") + QString::number(source.number + 32);
        break;
    case MidiKind::note: kind = QStringLiteral("note ") + QString::number(source.number); break;
    // The program number is left out, so program changes from one device and channel all read the
    // same.
    case MidiKind::program: kind = QStringLiteral("program change"); break;
    }
    // fromStdString reads the bytes as UTF-8, so the device name must be stored that way to keep
    // its accents.
    QString text = QString::fromStdString(source.device) + QStringLiteral(" · ") + kind;
    // Channel 0 is not written. Other values are shown one higher, so 9 ends the text with "ch
    // 10".
    if (source.channel != 0) text += QStringLiteral(" · ch ") + QString::number(source.channel + 1);
    return text;
}

// The index is not checked against the number of snapshots; 0 gives "Snapshot 1".
QString MidiStrings::midiSnapshot(int index) const {
    return QStringLiteral("Snapshot ") + QString::number(index + 1);
}

// Writes the looper's name, the track and the action in that order: "Looper", track 0 and
// LoopAction::record give "Looper track 1 record". The name is used as given, while the words
// after it follow the language.
QString MidiStrings::midiLoop(const QString& looper, int track, LoopAction action) const {
    const bool fr = french();
    QString word;
    // A new LoopAction needs its own case here, or the text ends after the track number and a
    // space.
    switch (action) {
    case LoopAction::record: word = fr ? QStringLiteral("enregistrer") : QStringLiteral("record"); break;
    case LoopAction::play: word = fr ? QStringLiteral("lire") : QStringLiteral("play"); break;
    case LoopAction::stop: word = fr ? QStringLiteral("arrêter") : QStringLiteral("stop"); break;
    case LoopAction::undo: word = fr ? QStringLiteral("annuler") : QStringLiteral("undo"); break;
    case LoopAction::clear: word = fr ? QStringLiteral("effacer") : QStringLiteral("clear"); break;
    }
    return looper + (fr ? QStringLiteral(" piste ") : QStringLiteral(" track ")) + QString::number(track + 1)
        + QStringLiteral(" ") + word;
}

}  // namespace ondrel::app
