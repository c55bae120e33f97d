/*
 * Supplies the wording for choosing and calibrating audio devices, for latency, takes, the tuner
 * and the fretboard's spoken labels. Each member reads the language through french() at the moment
 * of the call, apart from a few whose text is the same in both languages, and returns a new string
 * without keeping state. Most measured values arrive as strings that are already formatted and are
 * only set between fixed words. The exception is audioOffCalibration, which takes a raw number and
 * formats the sign and decimals itself.
 */
#include "app/l10n/audio_strings.hpp"

#include "app/l10n/strings.hpp"
#include "app/l10n/text_format.hpp"

#include <cmath>

namespace ondrel::app {

// Reaches the flag by casting down to the S this object is part of. The cast is unchecked, so a
// member may be called only on an object that is really an S.
bool AudioStrings::french() const {
    return static_cast<const S&>(*this).french();
}

QString AudioStrings::audioChooseDevices() const {
    return french() ? QStringLiteral("Choisis les périphériques audio")
                    : QStringLiteral("Choose audio devices");
}

QString AudioStrings::audioStartsWhenConfirmed() const {
    return french() ? QStringLiteral("L’audio démarre quand tu confirmes.")
                    : QStringLiteral("Audio starts when you confirm.");
}

// The capitals are part of the stored text here and in the other headings. No case conversion is
// done, which keeps the accent of the French word under the control of whoever edits it.
QString AudioStrings::audioInputHeading() const {
    return french() ? QStringLiteral("ENTRÉE")
                    : QStringLiteral("INPUT");
}

QString AudioStrings::audioOutputHeading() const {
    return french() ? QStringLiteral("SORTIE")
                    : QStringLiteral("OUTPUT");
}

QString AudioStrings::audioDevice() const {
    return french() ? QStringLiteral("Périphérique")
                    : QStringLiteral("Device");
}

QString AudioStrings::audioAutomatic() const {
    return french() ? QStringLiteral("Automatique")
                    : QStringLiteral("Automatic");
}

// French puts a space before a colon. Where it is written as U+00A0, a line break cannot leave the
// colon alone at the start of the next line, so keep it when editing. The outputs are appended as
// given, so a list must arrive already joined.
QString AudioStrings::audioAutomaticVia(const QString& outputs) const {
    return french() ? QStringLiteral("Automatique\u00A0: ") + outputs
                    : QStringLiteral("Automatic: ") + outputs;
}

QString AudioStrings::audioPhoneSpeaker() const {
    return french() ? QStringLiteral("Haut-parleur du téléphone")
                    : QStringLiteral("Phone speaker");
}

QString AudioStrings::audioStart() const {
    return french() ? QStringLiteral("Démarrer l’audio")
                    : QStringLiteral("Start audio");
}

QString AudioStrings::audioStarting() const {
    return french() ? QStringLiteral("Démarrage…")
                    : QStringLiteral("Starting…");
}

QString AudioStrings::audioEngineDidNotStart() const {
    return french() ? QStringLiteral("Le moteur audio n’a pas démarré.")
                    : QStringLiteral("The audio engine did not start.");
}

QString AudioStrings::audioCouldNotSelectInput() const {
    return french() ? QStringLiteral("Impossible de sélectionner le périphérique d’entrée.")
                    : QStringLiteral("Could not select the input device.");
}

// The same word serves both languages, so no flag is read.
QString AudioStrings::audioTitle() const {
    return QStringLiteral("Audio");
}

QString AudioStrings::audioEngineHeading() const {
    return french() ? QStringLiteral("MOTEUR")
                    : QStringLiteral("ENGINE");
}

QString AudioStrings::audioSampleRate() const {
    return french() ? QStringLiteral("Fréquence d’échantillonnage")
                    : QStringLiteral("Sample rate");
}

QString AudioStrings::audioBufferSize() const {
    return french() ? QStringLiteral("Taille du tampon")
                    : QStringLiteral("Buffer size");
}

// The caller works out the milliseconds, since the sample rate is not known here, and passes them
// without a unit. With 256 frames and "5.3" the English text is "256 samples  (5.3 ms)", with two
// spaces before the bracket.
QString AudioStrings::audioBufferChoice(int frames, const QString& ms) const {
    return french() ? QString::number(frames) + QStringLiteral(" échantillons  (") + ms + QStringLiteral(" ms)")
                    : QString::number(frames) + QStringLiteral(" samples  (") + ms + QStringLiteral(" ms)");
}

QString AudioStrings::audioSetByEngine() const {
    return french() ? QStringLiteral("Fixé par le moteur")
                    : QStringLiteral("Set by the engine");
}

// Takes a single total that must already include both buffers and the rig's share, because the
// bracket says so and nothing is added up here.
QString AudioStrings::audioLatencyNote(const QString& ms) const {
    return french() ? QStringLiteral("De l’entrée à la sortie\u00A0: ") + ms + QStringLiteral(" ms (un tampon à l’entrée, un à la sortie, et ce que le rig ajoute).")
                    : QStringLiteral("From input to output: ") + ms + QStringLiteral(" ms (one buffer in, one out, and what the rig adds).");
}

// Sets five figures into one sentence without checking them. The total is not computed from the
// four parts, so the caller must pass figures that agree. With total "12", input "4", waiting "1",
// rig "2" and output "5", the parts add up to the 12 that the sentence opens with.
QString AudioStrings::audioLatencyMeasured(const QString& total, const QString& input, const QString& waiting, const QString& rig, const QString& output) const {
    return french() ? QStringLiteral("Mesuré de l’entrée à la sortie : ") + total + QStringLiteral(" ms. Entrée ") + input + QStringLiteral(" ms, attente entre l’entrée et la sortie ") + waiting + QStringLiteral(" ms, rig ") + rig + QStringLiteral(" ms, sortie ") + output + QStringLiteral(" ms.")
                    : QStringLiteral("Measured from input to output: ") + total + QStringLiteral(" ms. Input ") + input + QStringLiteral(" ms, waiting between input and output ") + waiting + QStringLiteral(" ms, rig ") + rig + QStringLiteral(" ms, output ") + output + QStringLiteral(" ms.");
}

QString AudioStrings::audioAnInput() const {
    return french() ? QStringLiteral("Une entrée")
                    : QStringLiteral("An input");
}

QString AudioStrings::audioAnAudioFile() const {
    return french() ? QStringLiteral("Un fichier audio")
                    : QStringLiteral("An audio file");
}

QString AudioStrings::audioChannel() const {
    return french() ? QStringLiteral("Canal")
                    : QStringLiteral("Channel");
}

QString AudioStrings::audioFile() const {
    return french() ? QStringLiteral("Fichier")
                    : QStringLiteral("File");
}

QString AudioStrings::audioChooseFile() const {
    return french() ? QStringLiteral("Choisir un fichier…")
                    : QStringLiteral("Choose a file...");
}

QString AudioStrings::audioDone() const {
    return french() ? QStringLiteral("TERMINÉ")
                    : QStringLiteral("DONE");
}

QString AudioStrings::audioCalibrate() const {
    return french() ? QStringLiteral("Calibrer d’après son niveau")
                    : QStringLiteral("Calibrate from its level");
}

// The minimum gain named here is also the condition under which audioInterfaceLevel quotes its
// figure, so the two texts need to stay in step.
QString AudioStrings::audioCalibrateHint() const {
    return french() ? QStringLiteral("Laisse le gain de la carte au minimum, sur son entrée instrument : les pédales reçoivent alors les volts de la guitare.")
                    : QStringLiteral("Leave the interface’s gain at its minimum, on its instrument input: the pedals then get the volts of the guitar.");
}

// No unit is added after the level, so the string has to bring its own.
QString AudioStrings::audioCalibrated(const QString& level) const {
    return french() ? QStringLiteral("Calibré à ") + level + QStringLiteral(".")
                    : QStringLiteral("Calibrated at ") + level + QStringLiteral(".");
}

// The two arguments follow different rules: level must carry its unit, whereas volts is a bare
// number because " V" is written here. Passing volts with a unit would show it twice.
QString AudioStrings::audioInterfaceLevel(const QString& level, const QString& volts) const {
    return french() ? QStringLiteral("Entrée instrument : ") + level + QStringLiteral(" au plein échelle, gain au minimum (") + volts + QStringLiteral(" V crête).")
                    : QStringLiteral("Instrument input: ") + level + QStringLiteral(" at full scale, gain at minimum (") + volts + QStringLiteral(" V peak).");
}

// The source is shown as it comes, after the label, with no translation or closing mark.
QString AudioStrings::audioInterfaceSource(const QString& source) const {
    return french() ? QStringLiteral("Chiffre du fabricant : ") + source
                    : QStringLiteral("Figure from the maker: ") + source;
}

// For a model without an entry of its own whose maker does have one. The sentence says that the
// level is assumed from that maker's other interfaces, so the level passed must be the maker's and
// not the general one used by audioCalibrateUnknown. The maker's name goes in unchanged, and
// English adds the possessive after it, so it should be passed without one.
QString AudioStrings::audioCalibrateByMaker(const QString& maker, const QString& level) const {
    return french() ? QStringLiteral("Ce modèle n’est pas dans la table : calibrée, on suppose qu’elle atteint le plein échelle à ") + level + QStringLiteral(", le niveau des interfaces ") + maker + QStringLiteral(" qu’elle contient. Un fabricant garde à peu près le même niveau d’un modèle à l’autre ; un dB de plus ou de moins est possible.")
                    : QStringLiteral("This model is not in the table: calibrated, it is taken to reach full scale at ") + level + QStringLiteral(", the level of ") + maker + QStringLiteral("’s interfaces in it. A maker keeps much the same level from one model to the next; a dB or so either way is possible.");
}

// For an interface with neither its own entry nor one from its maker to lean on. The text gives a
// wider error, a few dB, than the dB or so of audioCalibrateByMaker, so choosing the wrong one of
// the two misstates how far the level can be off.
QString AudioStrings::audioCalibrateUnknown(const QString& level) const {
    return french() ? QStringLiteral("Cette interface n’est pas dans la table : calibrée, on suppose qu’elle atteint le plein échelle à ") + level + QStringLiteral(", le niveau habituel d’une entrée instrument. Les pédales peuvent recevoir quelques dB de trop ou de moins.")
                    : QStringLiteral("This interface is not in the table: calibrated, it is taken to reach full scale at ") + level + QStringLiteral(", the usual level of an instrument input. The pedals may get a few dB too much or too little.");
}

QString AudioStrings::audioInputFallback() const {
    return french() ? QStringLiteral("Entrée")
                    : QStringLiteral("Input");
}

QString AudioStrings::audioSamples(int n) const {
    return french() ? QString::number(n) + QStringLiteral(" échantillons")
                    : QString::number(n) + QStringLiteral(" samples");
}

// Names the action and not the state, so this label belongs on an input that is now open, and
// audioUnmuteInput on one that is muted.
QString AudioStrings::audioMuteInput() const {
    return french() ? QStringLiteral("Couper l’entrée audio")
                    : QStringLiteral("Mute device input");
}

QString AudioStrings::audioUnmuteInput() const {
    return french() ? QStringLiteral("Réactiver l’entrée audio")
                    : QStringLiteral("Unmute device input");
}

QString AudioStrings::audioRecord() const {
    return french() ? QStringLiteral("Enregistrer")
                    : QStringLiteral("Record");
}

// "REC" stays as it is in French too. The elapsed time must arrive formatted, for example "0:42"
// for "REC 0:42".
QString AudioStrings::audioRecording(const QString& elapsed) const {
    return QStringLiteral("REC ") + elapsed;
}

QString AudioStrings::audioTakes() const {
    return french() ? QStringLiteral("Prises")
                    : QStringLiteral("Takes");
}

QString AudioStrings::audioTakeSaved(const QString& name) const {
    return french() ? name + QStringLiteral(" enregistré")
                    : name + QStringLiteral(" saved");
}

// The word order differs between the languages: for "Take 3" French puts the name last,
// "Impossible de récupérer Take 3", and English puts it first, "Take 3 could not be fetched". This
// is why the whole sentence is built here and not from a shared prefix.
QString AudioStrings::audioTakeNotFetched(const QString& name) const {
    return french() ? QStringLiteral("Impossible de récupérer ") + name
                    : name + QStringLiteral(" could not be fetched");
}

QString AudioStrings::audioLoop() const {
    return french() ? QStringLiteral("Boucle")
                    : QStringLiteral("Loop");
}

QString AudioStrings::audioMetronome() const {
    return french() ? QStringLiteral("Métronome")
                    : QStringLiteral("Metronome");
}

QString AudioStrings::audioTuner() const {
    return french() ? QStringLiteral("Accordeur")
                    : QStringLiteral("Tuner");
}

// Describes the present state first and then what a tap does. It fits only while the rig can be
// heard; audioTunerMutedHint is the counterpart for silence, and swapping them would announce the
// opposite of what happens.
QString AudioStrings::audioTunerSoundHint() const {
    return french() ? QStringLiteral("Le rig joue pendant l’accordage\u00A0: touche pour le couper")
                    : QStringLiteral("The rig plays while tuning: tap to silence it");
}

QString AudioStrings::audioTunerMutedHint() const {
    return french() ? QStringLiteral("Silence pendant l’accordage\u00A0: touche pour entendre le rig")
                    : QStringLiteral("Silent while tuning: tap to hear the rig");
}

QString AudioStrings::audioPlayANote() const {
    return french() ? QStringLiteral("Joue une note")
                    : QStringLiteral("Play a note");
}

// Holds only units, which are alike in both languages. The decimal mark and the sign of the cents
// are up to the caller: "440.0" and "+3" give "440.0 Hz   +3 cents".
QString AudioStrings::audioPitchReading(const QString& hertz, const QString& cents) const {
    return hertz + QStringLiteral(" Hz   ") + cents + QStringLiteral(" cents");
}

QString AudioStrings::audioProtocol() const {
    return french() ? QStringLiteral("PROTOCOLE")
                    : QStringLiteral("PROTOCOL");
}

// Lower case in both languages, unlike the headings, and so is audioDelay.
QString AudioStrings::audioMeters() const {
    return french() ? QStringLiteral("niveaux")
                    : QStringLiteral("meters");
}

QString AudioStrings::audioDelay() const {
    return french() ? QStringLiteral("délai")
                    : QStringLiteral("delay");
}

// Does not shorten anything: line must already be cut, and length is only the number to display.
// Passing "abc" and 500 gives "abc... (500 characters)", so length should be that of the full
// line, not of the piece shown.
QString AudioStrings::audioTruncatedLine(const QString& line, int length) const {
    return french() ? line + QStringLiteral("… (") + QString::number(length) + QStringLiteral(" caractères)")
                    : line + QStringLiteral("... (") + QString::number(length) + QStringLiteral(" characters)");
}

// A full spoken sentence for a range of frets. From 5 to 8 with notes "X" it reads "Fretboard,
// frets 5 to 8: X". The notes come as one string that is already in the right language, since
// nothing in it is translated here.
QString AudioStrings::audioFretboardSemantics(int from, int to, const QString& notes) const {
    return french() ? QStringLiteral("Manche, cases ") + QString::number(from) + QStringLiteral(" à ") + QString::number(to) + QStringLiteral("\u00A0: ") + notes
                    : QStringLiteral("Fretboard, frets ") + QString::number(from) + QStringLiteral(" to ") + QString::number(to) + QStringLiteral(": ") + notes;
}

// Starts in lower case and has no closing mark, so it can stand inside a longer list. String 6,
// fret 5, note "A" and degree "1" give "string 6 fret 5 A, degree 1". Note and degree are inserted
// as given.
QString AudioStrings::audioFretNoteSemantics(int string, int fret, const QString& note, const QString& degree) const {
    return french() ? QStringLiteral("corde ") + QString::number(string) + QStringLiteral(" case ") + QString::number(fret) + QStringLiteral(" ") + note + QStringLiteral(", degré ") + degree
                    : QStringLiteral("string ") + QString::number(string) + QStringLiteral(" fret ") + QString::number(fret) + QStringLiteral(" ") + note + QStringLiteral(", degree ") + degree;
}

QString AudioStrings::audioOffCalibration(double offset) const {
    // Always signed: "+" from 0 up, U+2212 below.
    const QString sign = offset >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212");
    // The sign is already in place, so only the magnitude is formatted; passing a negative offset
    // would put a second minus in front. For -2.5 the sign is U+2212 and the number handed on is
    // 2.5. The sign is chosen from the offset before any rounding, and the language is passed
    // along for the formatting.
    const QString value = sign + text_format::decimal(std::abs(offset), 1, french(), false);
    return french() ? QStringLiteral("Le niveau d’entrée est à ") + value + QStringLiteral(" dB : les pédales reçoivent la guitare hors de sa calibration.")
                    : QStringLiteral("The input level is at ") + value + QStringLiteral(" dB: the pedals get the guitar off its calibration.");
}

}  // namespace ondrel::app
