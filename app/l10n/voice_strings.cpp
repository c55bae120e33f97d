/*
 * Supplies the French and English wording for sung takes, their report and remarks, the reference
 * voices, imports and sung exercises. A plain label asks french() and returns one of two literals,
 * or a single literal where both languages share the word; sentences with values are joined per
 * language, since word order differs. Enumerated texts go through switches with a fallback after
 * the last case. The longest path is remarkDetail, which formats the numbers of a Remark, takes
 * the fact from remarkFact and the advice from remarkAdvice, and joins them according to the
 * remark's kind. No text is cached, so a change of language shows once callers ask again.
 */
#include "app/l10n/voice_strings.hpp"

#include "app/l10n/strings.hpp"
#include "app/l10n/text_format.hpp"

#include <cmath>
#include <optional>

namespace ondrel::app {

bool VoiceStrings::french() const {
    // Valid only while this object is the base part of an S; the cast also needs S to be a
    // complete type, which strings.hpp provides. S has to offer its own french(), since a lookup
    // that came back to this member would recurse without end.
    return static_cast<const S&>(*this).french();
}

// QStringLiteral builds the string data at compile time, so a fixed label needs no conversion at
// run time. It accepts literals only, which is why texts with values are joined with + instead.
QString VoiceStrings::voiceSection() const {
    return french() ? QStringLiteral("Voix")
                    : QStringLiteral("Voice");
}

QString VoiceStrings::voicePitchTrace() const {
    return french() ? QStringLiteral("Hauteur")
                    : QStringLiteral("Pitch");
}

QString VoiceStrings::voiceTake() const {
    return french() ? QStringLiteral("Prise")
                    : QStringLiteral("Take");
}

QString VoiceStrings::voiceReferences() const {
    return french() ? QStringLiteral("Références")
                    : QStringLiteral("References");
}

QString VoiceStrings::voiceRepeat() const {
    return french() ? QStringLiteral("Répéter")
                    : QStringLiteral("Repeat");
}

QString VoiceStrings::voiceIntervals() const {
    return french() ? QStringLiteral("Intervalles")
                    : QStringLiteral("Intervals");
}

QString VoiceStrings::voiceHeadphones() const {
    return french() ? QStringLiteral("Mets un casque pour que la guitare ou l’accompagnement n’entre pas dans le micro.")
                    : QStringLiteral("Use headphones so the guitar or backing track does not reach the microphone.");
}

QString VoiceStrings::voiceSingToStart() const {
    return french() ? QStringLiteral("Chante : ta hauteur se dessine ici")
                    : QStringLiteral("Sing, and your pitch is drawn here");
}

QString VoiceStrings::voiceTarget() const {
    return french() ? QStringLiteral("Note visée")
                    : QStringLiteral("Target note");
}

// Feminine in French because it answers "Note visée" from voiceTarget. takeNone carries the
// masculine "aucun", so one cannot stand in for the other.
QString VoiceStrings::voiceNoTarget() const {
    return french() ? QStringLiteral("Aucune")
                    : QStringLiteral("None");
}

// The 25 cents are part of the wording, not a parameter. A caller that measures with another
// tolerance makes the sentence false, so change both together. 72 gives "72 % of what you sang was
// within 25 cents".
QString VoiceStrings::voiceInBand(int percent) const {
    return french() ? QString::number(percent) + QStringLiteral(" % de ce que tu as chanté était à moins de 25 cents")
                    : QString::number(percent) + QStringLiteral(" % of what you sang was within 25 cents");
}

// The note is the first argument but comes last in the sentence: "A3" and "+12" give "+12 cents
// from A3". cents arrives as text, so its sign and rounding are settled by the caller.
QString VoiceStrings::voiceCentsFrom(const QString& note, const QString& cents) const {
    return french() ? cents + QStringLiteral(" cents de ") + note
                    : cents + QStringLiteral(" cents from ") + note;
}

QString VoiceStrings::takeEmpty() const {
    return french() ? QStringLiteral("Enregistre une prise : chante, puis arrête. Elle se dessine ici avec ses notes, puis elle est analysée.")
                    : QStringLiteral("Record a take: sing, then stop. It is drawn here with its notes, and analysed.");
}

// time is appended as it comes, after the ellipsis and its space, so the caller picks the clock
// format.
QString VoiceStrings::takeRecording(const QString& time) const {
    return french() ? QStringLiteral("Enregistrement… ") + time
                    : QStringLiteral("Recording… ") + time;
}

QString VoiceStrings::takeAnalysing() const {
    return french() ? QStringLiteral("Analyse de la prise…")
                    : QStringLiteral("Analysing the take…");
}

QString VoiceStrings::takeClear() const {
    return french() ? QStringLiteral("Vider la session")
                    : QStringLiteral("Clear the session");
}

// One wording serves every count, with "(s)" in place of a plural rule: 1 reads "Clear the 1
// take(s)" and 3 reads "Clear the 3 take(s)". Zero has no wording of its own. The text tells the
// user that recordings are lost while library voices stay, so the action behind it has to keep
// that difference.
QString VoiceStrings::takeClearAsk(int count) const {
    return french() ? QStringLiteral("Effacer les ") + QString::number(count) + QStringLiteral(" prise(s) de cette session ? Tes enregistrements sont perdus ; les voix de la bibliothèque y restent.")
                    : QStringLiteral("Clear the ") + QString::number(count) + QStringLiteral(" take(s) of this session? Your recordings are lost; the voices of the library stay in it.");
}

// Describes three gestures: a tap on empty space or on a note, and a drag that selects a stretch.
// If the handling of the gestures changes, this sentence has to follow.
QString VoiceStrings::takeGestures() const {
    return french() ? QStringLiteral("Touche pour placer le curseur ou choisir une note ; glisse pour sélectionner un passage à boucler.")
                    : QStringLiteral("Tap to place the cursor or pick a note; drag to select a stretch to loop.");
}

QString VoiceStrings::takeFit() const {
    return french() ? QStringLiteral("Toute la prise")
                    : QStringLiteral("Whole take");
}

QString VoiceStrings::takeZoomSelection() const {
    return french() ? QStringLiteral("Zoomer sur la sélection")
                    : QStringLiteral("Zoom to the selection");
}

QString VoiceStrings::takeZoomOut() const {
    return french() ? QStringLiteral("Dézoomer")
                    : QStringLiteral("Zoom out");
}

QString VoiceStrings::takeZoomIn() const {
    return french() ? QStringLiteral("Zoomer")
                    : QStringLiteral("Zoom in");
}

QString VoiceStrings::takeToStart() const {
    return french() ? QStringLiteral("Revenir au début")
                    : QStringLiteral("Back to the start");
}

// from and to are both ready-made texts, joined by a spaced en dash: "0:04" and "0:09" give
// "Selection 0:04 – 0:09". Nothing here puts them in order.
QString VoiceStrings::takeSelection(const QString& from, const QString& to) const {
    return french() ? QStringLiteral("Sélection ") + from + QStringLiteral(" – ") + to
                    : QStringLiteral("Selection ") + from + QStringLiteral(" – ") + to;
}

QString VoiceStrings::takeAt(const QString& time) const {
    return french() ? QStringLiteral("à ") + time
                    : QStringLiteral("at ") + time;
}

QString VoiceStrings::takeSelected() const {
    return french() ? QStringLiteral("Passage sélectionné")
                    : QStringLiteral("Selected stretch");
}

// No language test: "note(s)" is written the same in French and in English.
QString VoiceStrings::takeNotesCount(int count) const {
    return QString::number(count) + QStringLiteral(" note(s)");
}

// length must bring its own unit, since the sentence goes straight on after it: "2 s" gives "2 s
// of this take was lost". The text also names the colour red, so it depends on how the gap is
// drawn.
QString VoiceStrings::takeGaps(const QString& length) const {
    return french() ? length + QStringLiteral(" de cette prise ont été perdues, l’ordinateur trop occupé pour les garder : c’est du silence, en rouge.")
                    : length + QStringLiteral(" of this take was lost, the computer too busy to keep it: it is silence, in red.");
}

// The number is shown as given, with nothing added. A caller that holds an index counted from zero
// has to add one first, or the first take reads "Take 0".
QString VoiceStrings::takeNumber(int number) const {
    return french() ? QStringLiteral("Prise ") + QString::number(number)
                    : QStringLiteral("Take ") + QString::number(number);
}

QString VoiceStrings::takePhrase(int number) const {
    return QStringLiteral("Phrase ") + QString::number(number);
}

QString VoiceStrings::takePhrases() const {
    return QStringLiteral("Phrases");
}

// The French word here means the singer's passage between registers, as the English "register"
// shows. takeSelected uses the same French word for a stretch of a take, so the two are not
// interchangeable.
QString VoiceStrings::takeBreak() const {
    return french() ? QStringLiteral("passage")
                    : QStringLiteral("register");
}

QString VoiceStrings::takeAnnotate() const {
    return french() ? QStringLiteral("Annoter")
                    : QStringLiteral("Add a note");
}

// In English this reads "Note", exactly like takeNote, but in French the two differ: "Annotation"
// is a written remark, "Note" a musical note. Merging the members because they match in English
// would break the French.
QString VoiceStrings::takeAnnotation() const {
    return french() ? QStringLiteral("Annotation")
                    : QStringLiteral("Note");
}

QString VoiceStrings::takeAnnotationHint() const {
    return french() ? QStringLiteral("Ce qu’il faut retenir ici")
                    : QStringLiteral("What to remember here");
}

QString VoiceStrings::takeAnnotations() const {
    return french() ? QStringLiteral("Tes annotations")
                    : QStringLiteral("Your notes");
}

// The musical note, spelled the same in both languages. For what the user writes down, see
// takeAnnotation.
QString VoiceStrings::takeNote() const {
    return QStringLiteral("Note");
}

QString VoiceStrings::takeLength() const {
    return french() ? QStringLiteral("Durée")
                    : QStringLiteral("Length");
}

QString VoiceStrings::takeError() const {
    return french() ? QStringLiteral("Écart")
                    : QStringLiteral("Off by");
}

QString VoiceStrings::takeVowel() const {
    return french() ? QStringLiteral("Voyelle")
                    : QStringLiteral("Vowel");
}

// Masculine in French; voiceNoTarget holds the feminine form.
QString VoiceStrings::takeNone() const {
    return french() ? QStringLiteral("aucun")
                    : QStringLiteral("none");
}

QString VoiceStrings::takeAttack() const {
    return french() ? QStringLiteral("Attaque")
                    : QStringLiteral("Attack");
}

// Fixes the sign convention for the reader: below zero means that the note was reached from
// underneath. A value shown beside this hint has to be start minus note, so a start 40 cents low
// is −40.
QString VoiceStrings::takeAttackHint() const {
    return french() ? QStringLiteral("négatif : par en dessous")
                    : QStringLiteral("negative: from below");
}

// The French label says outright that the figure is a standard deviation, while the English says
// only "spread". A smaller figure therefore means a steadier note, although the label speaks of
// steadiness.
QString VoiceStrings::takeSpread() const {
    return french() ? QStringLiteral("Stabilité (écart-type)")
                    : QStringLiteral("Steadiness (spread)");
}

// Like voiceInBand, this writes the tolerance of 25 cents into the text, so both depend on the
// same limit.
QString VoiceStrings::takeWithin25() const {
    return french() ? QStringLiteral("À ±25 cents")
                    : QStringLiteral("Within 25 cents");
}

QString VoiceStrings::takeMeanError() const {
    return french() ? QStringLiteral("Écart moyen")
                    : QStringLiteral("Mean error");
}

QString VoiceStrings::reportQuality() const {
    return french() ? QStringLiteral("Prise de son")
                    : QStringLiteral("Recording");
}

QString VoiceStrings::reportVoiced() const {
    return french() ? QStringLiteral("Chanté")
                    : QStringLiteral("Sung");
}

QString VoiceStrings::reportClipped() const {
    return french() ? QStringLiteral("Saturé")
                    : QStringLiteral("Clipped");
}

QString VoiceStrings::reportNoise() const {
    return french() ? QStringLiteral("Voix au-dessus du bruit")
                    : QStringLiteral("Voice above the noise");
}

QString VoiceStrings::reportPeak() const {
    return french() ? QStringLiteral("Crête")
                    : QStringLiteral("Peak");
}

QString VoiceStrings::reportCautions() const {
    return french() ? QStringLiteral("À savoir")
                    : QStringLiteral("Good to know");
}

// This is the range of pitch, "Étendue" in French. The member with the shorter name, reportRange,
// is about loudness.
QString VoiceStrings::reportRangeSection() const {
    return french() ? QStringLiteral("Étendue")
                    : QStringLiteral("Range");
}

// The label states what the range covers instead of naming it: the figures next to it must span 80
// % of the sung time, and the text must change if that share does.
QString VoiceStrings::reportTessitura() const {
    return french() ? QStringLiteral("80 % du temps")
                    : QStringLiteral("80 % of the time");
}

QString VoiceStrings::reportLowHigh() const {
    return french() ? QStringLiteral("Notes tenues")
                    : QStringLiteral("Held notes");
}

QString VoiceStrings::reportRhythm() const {
    return french() ? QStringLiteral("Rythme")
                    : QStringLiteral("Rhythm");
}

QString VoiceStrings::reportAhead() const {
    return french() ? QStringLiteral("Par rapport aux temps")
                    : QStringLiteral("Against the beats");
}

// The sign runs against the word in the name of reportAhead: a positive figure is late, a negative
// one early. A note sung 30 ms after its beat is therefore +30.
QString VoiceStrings::reportAheadHint() const {
    return french() ? QStringLiteral("positif : en retard")
                    : QStringLiteral("positive: late");
}

QString VoiceStrings::reportDeviation() const {
    return french() ? QStringLiteral("Écart à la pulsation")
                    : QStringLiteral("Off the pulse");
}

// French uses "Régularité" both here and in reportRegularity, while English separates "Steadiness"
// from "Regularity". The members stay apart so that each keeps its own English word.
QString VoiceStrings::reportSteadiness() const {
    return french() ? QStringLiteral("Régularité")
                    : QStringLiteral("Steadiness");
}

QString VoiceStrings::reportPulse() const {
    return french() ? QStringLiteral("Pulsation")
                    : QStringLiteral("Pulse");
}

// "Attaques" is the plural of the French word in takeAttack, but English changes terms, from
// "Attack" for one note to "Onsets" here.
QString VoiceStrings::reportOnsets() const {
    return french() ? QStringLiteral("Attaques")
                    : QStringLiteral("Onsets");
}

QString VoiceStrings::reportOnsetRise() const {
    return french() ? QStringLiteral("Attaques, montée")
                    : QStringLiteral("Onsets, rise");
}

QString VoiceStrings::reportDynamics() const {
    return french() ? QStringLiteral("Nuances et souffle")
                    : QStringLiteral("Dynamics and breath");
}

// Loudness, not pitch: the distance between soft and loud. reportRangeSection titles the range of
// pitch.
QString VoiceStrings::reportRange() const {
    return french() ? QStringLiteral("Écart de nuances")
                    : QStringLiteral("Loudness range");
}

QString VoiceStrings::reportBreaths() const {
    return french() ? QStringLiteral("Respirations audibles")
                    : QStringLiteral("Audible breaths");
}

QString VoiceStrings::reportLongest() const {
    return french() ? QStringLiteral("Plus longue phrase")
                    : QStringLiteral("Longest phrase");
}

QString VoiceStrings::reportPronunciation() const {
    return french() ? QStringLiteral("Voyelles")
                    : QStringLiteral("Vowels");
}

QString VoiceStrings::reportMainVowel() const {
    return french() ? QStringLiteral("Voyelle principale")
                    : QStringLiteral("Main vowel");
}

QString VoiceStrings::reportClarity() const {
    return french() ? QStringLiteral("Netteté")
                    : QStringLiteral("Clarity");
}

QString VoiceStrings::reportConsistency() const {
    return french() ? QStringLiteral("Constance")
                    : QStringLiteral("Consistency");
}

QString VoiceStrings::reportResonance() const {
    return french() ? QStringLiteral("Résonance et placement")
                    : QStringLiteral("Resonance");
}

// Two figures share this label, separated by a slash: first the first formant lying on the sung
// fundamental, then on its second harmonic. The values have to be joined in the same order.
QString VoiceStrings::reportTuned() const {
    return french() ? QStringLiteral("F1 sur f0 / sur 2f0")
                    : QStringLiteral("F1 on f0 / on 2f0");
}

// The band limits belong to the label, so the figure beside it must be computed over 2 to 4 kHz.
QString VoiceStrings::reportRing() const {
    return french() ? QStringLiteral("Centre de 2–4 kHz")
                    : QStringLiteral("Centre of 2–4 kHz");
}

QString VoiceStrings::reportSpr() const {
    return french() ? QStringLiteral("Formant du chanteur (SPR)")
                    : QStringLiteral("Singer’s formant (SPR)");
}

QString VoiceStrings::reportBreaks() const {
    return french() ? QStringLiteral("Changements de registre")
                    : QStringLiteral("Register changes");
}

QString VoiceStrings::reportTone() const {
    return french() ? QStringLiteral("Timbre")
                    : QStringLiteral("Tone");
}

QString VoiceStrings::reportBrightness() const {
    return french() ? QStringLiteral("Brillance")
                    : QStringLiteral("Brightness");
}

QString VoiceStrings::reportAlphaHint() const {
    return french() ? QStringLiteral("haut : riche, fort")
                    : QStringLiteral("high: rich, loud");
}

// Both ends of the scale carry a meaning here, so neither a high nor a low value can be presented
// as simply better. The neighbouring hints describe one end only.
QString VoiceStrings::reportH1H2Hint() const {
    return french() ? QStringLiteral("haut : soufflé ; bas : pressé")
                    : QStringLiteral("high: breathy; low: pressed");
}

QString VoiceStrings::reportCppsHint() const {
    return french() ? QStringLiteral("bas : souffle, raucité")
                    : QStringLiteral("low: breath, roughness");
}

QString VoiceStrings::reportSubharmonics() const {
    return french() ? QStringLiteral("Sous-harmoniques")
                    : QStringLiteral("Subharmonics");
}

QString VoiceStrings::reportSubharmonicsHint() const {
    return french() ? QStringLiteral("haut : fry, growl")
                    : QStringLiteral("high: fry, growl");
}

QString VoiceStrings::reportGlide() const {
    return french() ? QStringLiteral("D’une note à l’autre")
                    : QStringLiteral("From note to note");
}

QString VoiceStrings::reportConnected() const {
    return french() ? QStringLiteral("Enchaînements sans coupure")
                    : QStringLiteral("Steps without a break");
}

QString VoiceStrings::reportLegato() const {
    return QStringLiteral("Legato");
}

QString VoiceStrings::reportRegularity() const {
    return french() ? QStringLiteral("Régularité")
                    : QStringLiteral("Regularity");
}

QString VoiceStrings::reportExtent() const {
    return french() ? QStringLiteral("Amplitude crête à crête")
                    : QStringLiteral("Extent, peak to peak");
}

QString VoiceStrings::reportRate() const {
    return french() ? QStringLiteral("Vitesse")
                    : QStringLiteral("Rate");
}

QString VoiceStrings::reportVibratoShare() const {
    return french() ? QStringLiteral("Sur les notes tenues")
                    : QStringLiteral("On the held notes");
}

QString VoiceStrings::reportRelease() const {
    return french() ? QStringLiteral("Fins de phrase")
                    : QStringLiteral("End of phrases");
}

QString VoiceStrings::reportIntonation() const {
    return french() ? QStringLiteral("Justesse")
                    : QStringLiteral("Intonation");
}

// The reference pitch is fixed in the wording. A reading taken against another A would need a
// different label.
QString VoiceStrings::reportTuning() const {
    return french() ? QStringLiteral("Accord par rapport au La 440")
                    : QStringLiteral("Tuning against A 440");
}

// The label announces a signed value, so it has to be displayed with its sign: +8 and −8 lean in
// opposite directions and would look alike without it.
QString VoiceStrings::reportBias() const {
    return french() ? QStringLiteral("Tendance (signée)")
                    : QStringLiteral("Leaning (signed)");
}

QString VoiceStrings::reportDrift() const {
    return french() ? QStringLiteral("Dérive")
                    : QStringLiteral("Drift");
}

// A unit rather than a label, with the same abbreviation in both languages.
QString VoiceStrings::reportPerMinute() const {
    return QStringLiteral("cents/min");
}

// The slash sets the order of the two figures beside it: upward steps first, downward steps
// second.
QString VoiceStrings::reportUpDown() const {
    return french() ? QStringLiteral("montants / descendants")
                    : QStringLiteral("up / down");
}

QString VoiceStrings::remarksTitle() const {
    return french() ? QStringLiteral("Ce que l’outil entend")
                    : QStringLiteral("What the tool hears");
}

QString VoiceStrings::remarksCaution() const {
    return french() ? QStringLiteral("Seuils de travail, pas encore réglés avec des professeurs : ils montrent où écouter. Touche-en une pour la boucler.")
                    : QStringLiteral("Working thresholds, not yet set with teachers: they point where to listen. Tap one to loop it.");
}

// Used when there is nothing to report; the wording covers praise as well as faults, so it is true
// only if both lists are empty.
QString VoiceStrings::remarksNone() const {
    return french() ? QStringLiteral("Rien ne ressort, en bien ou en mal, dans ce style.")
                    : QStringLiteral("Nothing stands out, for good or bad, in this style.");
}

// Three counts of the same type, in the order good, work, listen: 4, 2 and 1 give "4 done well · 2
// to work on · 1 to listen to (style or fault, your call)". The last group carries the same doubt
// that remarkDetail spells out for RemarkKind::listen.
QString VoiceStrings::remarksCount(int good, int work, int listen) const {
    return french() ? QString::number(good) + QStringLiteral(" réussi(s) · ") + QString::number(work) + QStringLiteral(" à travailler · ") + QString::number(listen) + QStringLiteral(" à écouter (style ou défaut, à toi de juger)")
                    : QString::number(good) + QStringLiteral(" done well · ") + QString::number(work) + QStringLiteral(" to work on · ") + QString::number(listen) + QStringLiteral(" to listen to (style or fault, your call)");
}

// The number two is written in the sentence, so it has to agree with the count of analysed voices
// from which thresholds of the style are used. style is set in the middle of the sentence and
// should read well there, as in "add two analysed Soul voices".
QString VoiceStrings::remarksDefaults(const QString& style) const {
    return french() ? QStringLiteral("Seuils par défaut : ajoute deux voix ") + style + QStringLiteral(" analysées dans Références pour des seuils propres au style.")
                    : QStringLiteral("Default thresholds: add two analysed ") + style + QStringLiteral(" voices in References for thresholds of the style.");
}

// The count comes before the style here, while referencesProfile takes them the other way round. 3
// and "Soul" give "Thresholds taken from your 3 Soul reference voices"; the lone space literal
// keeps the number and the style apart in English. The 95 % is fixed in the text and must match
// the rule that sets the thresholds.
QString VoiceStrings::remarksFromReferences(int count, const QString& style) const {
    return french() ? QStringLiteral("Seuils tirés de tes ") + QString::number(count) + QStringLiteral(" voix de référence ") + style + QStringLiteral(" : signalé quand c’est au-delà de ce qu’elles font sur 95 % de leurs notes.")
                    : QStringLiteral("Thresholds taken from your ") + QString::number(count) + QStringLiteral(" ") + style + QStringLiteral(" reference voices: told when beyond what they do on 95 % of their notes.");
}

QString VoiceStrings::compareTitle(const QString& style) const {
    return french() ? QStringLiteral("Cette prise face au style ") + style
                    : QStringLiteral("This take against ") + style;
}

// Explains how to read the comparison: the median first, then the extremes. It also gives the rule
// that voiceKindRawHint and voiceKindMixedHint repeat: tone is compared between raw voices only,
// because mixing alters it.
QString VoiceStrings::referencesHint() const {
    return french() ? QStringLiteral("Médiane des voix, et de la plus basse à la plus haute. La façon de chanter se compare d’un enregistrement à l’autre ; le timbre, seulement entre voix brutes.")
                    : QStringLiteral("Median of the voices, and from the lowest to the highest. How a voice is sung compares across recordings; its tone only between raw voices.");
}

QString VoiceStrings::referencesAll() const {
    return french() ? QStringLiteral("Tous")
                    : QStringLiteral("All");
}

QString VoiceStrings::referencesOpen() const {
    return french() ? QStringLiteral("Ouvrir dans Prise")
                    : QStringLiteral("Open in Take");
}

// Both an explanation and an instruction: opening the voice once is what gets it analysed, so the
// text relies on that behaviour.
QString VoiceStrings::referencesNotAnalysed() const {
    return french() ? QStringLiteral("Pas encore analysée : ouvre-la une fois.")
                    : QStringLiteral("Not analysed yet: open it once.");
}

QString VoiceStrings::referencesExport() const {
    return french() ? QStringLiteral("Exporter")
                    : QStringLiteral("Export");
}

// The style opens the line, so it should come capitalised: "Blues" and 4 give "Blues · what its 4
// voice(s) have in common". French leaves out the "(s)" because "voix" has one form for singular
// and plural.
QString VoiceStrings::referencesProfile(const QString& style, int count) const {
    return french() ? style + QStringLiteral(" · ce que ses ") + QString::number(count) + QStringLiteral(" voix ont en commun")
                    : style + QStringLiteral(" · what its ") + QString::number(count) + QStringLiteral(" voice(s) have in common");
}

QString VoiceStrings::voiceKindRaw() const {
    return french() ? QStringLiteral("Voix brute")
                    : QStringLiteral("Raw voice");
}

QString VoiceStrings::voiceKindRawHint() const {
    return french() ? QStringLiteral("Telle qu’enregistrée, avant mixage : toutes les mesures sont comparables, timbre compris.")
                    : QStringLiteral("As recorded, before mixing: every measure can be compared, tone included.");
}

QString VoiceStrings::voiceKindMixed() const {
    return french() ? QStringLiteral("Mixée ou extraite")
                    : QStringLiteral("Mixed or extracted");
}

// The counterpart of voiceKindRawHint: equalising and compression change the tone but not the way
// a line is sung, so only the second kind of measure stays comparable.
QString VoiceStrings::voiceKindMixedHint() const {
    return french() ? QStringLiteral("Égalisée, compressée ou extraite d’un mix : la façon de chanter est comparable, pas le timbre.")
                    : QStringLiteral("Equalised, compressed or taken out of a mix: how it is sung can be compared, not its tone.");
}

QString VoiceStrings::libraryEmpty() const {
    return french() ? QStringLiteral("Aucune voix gardée pour l’instant. Importe la voix lead d’une session, ou une voix extraite d’un morceau.")
                    : QStringLiteral("No voice kept yet. Import the lead voice of a session, or a voice taken out of a song.");
}

QString VoiceStrings::libraryForget() const {
    return french() ? QStringLiteral("Retirer de la bibliothèque")
                    : QStringLiteral("Remove from the library");
}

QString VoiceStrings::libraryUnreadable() const {
    return french() ? QStringLiteral("Cette voix ne peut plus être lue.")
                    : QStringLiteral("This voice can no longer be read.");
}

// In French the noun "voix" never changes, so the optional plural sits on the participle: "2 voix
// ajoutée(s)". English puts it on the noun.
QString VoiceStrings::libraryAdded(int count) const {
    return french() ? QString::number(count) + QStringLiteral(" voix ajoutée(s) à la bibliothèque")
                    : QString::number(count) + QStringLiteral(" voice(s) added to the library");
}

QString VoiceStrings::voices(int count) const {
    return french() ? QString::number(count) + QStringLiteral(" voix")
                    : QString::number(count) + QStringLiteral(" voice(s)");
}

// place ends the sentence without a full stop after it, so a path is shown with nothing stuck to
// its end.
QString VoiceStrings::exportDone(int count, const QString& place) const {
    return french() ? QString::number(count) + QStringLiteral(" voix exportée(s) dans ") + place
                    : QString::number(count) + QStringLiteral(" voice(s) exported to ") + place;
}

QString VoiceStrings::exportFailed() const {
    return french() ? QStringLiteral("Le corpus n’a pas pu être écrit.")
                    : QStringLiteral("The corpus could not be written.");
}

QString VoiceStrings::exportUnavailable() const {
    return french() ? QStringLiteral("L’export n’est pas encore disponible sur cet appareil.")
                    : QStringLiteral("Export is not available on this device yet.");
}

QString VoiceStrings::voiceRepeatHint() const {
    return french() ? QStringLiteral("Une courte phrase est jouée. Chante-la en retour, note après note.")
                    : QStringLiteral("A short phrase is played. Sing it back, note by note.");
}

QString VoiceStrings::voiceIntervalHint() const {
    return french() ? QStringLiteral("Une note est jouée. Chante les intervalles demandés à partir d’elle.")
                    : QStringLiteral("A note is played. Sing the intervals asked, from that note.");
}

QString VoiceStrings::voiceExercise() const {
    return french() ? QStringLiteral("Exercice")
                    : QStringLiteral("Exercise");
}

QString VoiceStrings::voicePlaying() const {
    return french() ? QStringLiteral("Écoute…")
                    : QStringLiteral("Listen…");
}

// step is set after an article, so it should be a lower-case interval name such as the one from
// voiceFifth: "Sing the fifth", or "Chante la quinte" in French. A capitalised title such as
// voiceThirdThenFifth would not fit.
QString VoiceStrings::voiceSing(const QString& step) const {
    return french() ? QStringLiteral("Chante la ") + step
                    : QStringLiteral("Sing the ") + step;
}

// number counts from one, as the reader does: 2 and 4 give "Sing note 2 of 4". An index from zero
// has to be raised by one before the call.
QString VoiceStrings::voiceSingNote(int number, int count) const {
    return french() ? QStringLiteral("Chante la note ") + QString::number(number) + QStringLiteral(" sur ") + QString::number(count)
                    : QStringLiteral("Sing note ") + QString::number(number) + QStringLiteral(" of ") + QString::number(count);
}

QString VoiceStrings::voiceWellDone() const {
    return french() ? QStringLiteral("Bravo !")
                    : QStringLiteral("Well done!");
}

QString VoiceStrings::voiceNewNote() const {
    return french() ? QStringLiteral("Nouvel exercice")
                    : QStringLiteral("New exercise");
}

QString VoiceStrings::voiceHearNote() const {
    return french() ? QStringLiteral("Écouter la note")
                    : QStringLiteral("Hear the note");
}

QString VoiceStrings::voiceHearAnswer() const {
    return french() ? QStringLiteral("Écouter la réponse")
                    : QStringLiteral("Hear the answer");
}

QString VoiceStrings::voiceShowSolution() const {
    return french() ? QStringLiteral("Voir la solution")
                    : QStringLiteral("Show the solution");
}

QString VoiceStrings::voiceSolution() const {
    return QStringLiteral("Solution");
}

// What was sung comes first, what was asked second; both are QString, so a swap compiles and
// reverses the meaning. "A3" and "B3" give "Heard A3, asked B3".
QString VoiceStrings::voiceHeardAsked(const QString& heard, const QString& asked) const {
    return french() ? QStringLiteral("Entendu : ") + heard + QStringLiteral(", demandé : ") + asked
                    : QStringLiteral("Heard ") + heard + QStringLiteral(", asked ") + asked;
}

// Tells the singer that an offset on the first note is not counted again in the intervals. Sing 20
// cents high and then a fifth of exactly 700 cents, and the fifth is right although it lies 20
// cents above the one built on the played note.
QString VoiceStrings::voiceYourNote(const QString& cents) const {
    return french() ? QStringLiteral("Ta note était à ") + cents + QStringLiteral(" cents de la note jouée : les intervalles sont jugés depuis elle.")
                    : QStringLiteral("Your note was ") + cents + QStringLiteral(" cents from the note played: the intervals are judged from it.");
}

QString VoiceStrings::voiceOctaveFree() const {
    return french() ? QStringLiteral("Toutes les octaves comptent : chante là où ta voix est à l’aise.")
                    : QStringLiteral("Any octave counts: sing where it suits your voice.");
}

// Reads on into one of the two choices below, voiceFromSung or voiceFromPlayed, which begin in
// lower case for that reason: "Judged from" and then "the note you sing".
QString VoiceStrings::voiceJudgedFrom() const {
    return french() ? QStringLiteral("Jugé depuis")
                    : QStringLiteral("Judged from");
}

QString VoiceStrings::voiceFromSung() const {
    return french() ? QStringLiteral("la note que tu chantes")
                    : QStringLiteral("the note you sing");
}

QString VoiceStrings::voiceFromPlayed() const {
    return french() ? QStringLiteral("la note jouée")
                    : QStringLiteral("the note played");
}

// Lower case, for use inside a sentence, where takeNote is the capitalised label.
QString VoiceStrings::voiceTheNote() const {
    return QStringLiteral("note");
}

// The lower-case form suits running text; voiceOctaveOnly is the same word as a title. They differ
// only in the first letter, so replacing one with the other shows up as wrong capitals.
QString VoiceStrings::voiceOctave() const {
    return QStringLiteral("octave");
}

QString VoiceStrings::voiceOctaveOnly() const {
    return QStringLiteral("Octave");
}

// The text says plain "third", leaving out "major". It stays clear because voiceThirdMinor always
// spells out its quality.
QString VoiceStrings::voiceThirdMajor() const {
    return french() ? QStringLiteral("tierce")
                    : QStringLiteral("third");
}

QString VoiceStrings::voiceThirdMinor() const {
    return french() ? QStringLiteral("tierce mineure")
                    : QStringLiteral("minor third");
}

QString VoiceStrings::voiceFourth() const {
    return french() ? QStringLiteral("quarte")
                    : QStringLiteral("fourth");
}

QString VoiceStrings::voiceFifth() const {
    return french() ? QStringLiteral("quinte")
                    : QStringLiteral("fifth");
}

QString VoiceStrings::voiceSixth() const {
    return french() ? QStringLiteral("sixte")
                    : QStringLiteral("sixth");
}

// A title for a whole exercise, capitalised and in the order in which the intervals are sung. The
// lower-case names of the single steps come from voiceThirdMajor, voiceFifth and the like.
QString VoiceStrings::voiceThirdThenFifth() const {
    return french() ? QStringLiteral("Tierce, puis quinte")
                    : QStringLiteral("Third, then fifth");
}

QString VoiceStrings::voiceMinorThirdThenFifth() const {
    return french() ? QStringLiteral("Tierce mineure, puis quinte")
                    : QStringLiteral("Minor third, then fifth");
}

// The same two intervals as voiceThirdThenFifth in the opposite order, so the order of the words
// is what tells the exercises apart.
QString VoiceStrings::voiceFifthThenThird() const {
    return french() ? QStringLiteral("Quinte, puis tierce")
                    : QStringLiteral("Fifth, then third");
}

QString VoiceStrings::voiceFourthThenSixth() const {
    return french() ? QStringLiteral("Quarte, puis sixte")
                    : QStringLiteral("Fourth, then sixth");
}

QString VoiceStrings::importTitle() const {
    return french() ? QStringLiteral("Importer des voix de référence")
                    : QStringLiteral("Import reference voices");
}

QString VoiceStrings::importWav() const {
    return french() ? QStringLiteral("Ouvrir des fichiers WAV")
                    : QStringLiteral("Open WAV files");
}

QString VoiceStrings::importZip() const {
    return french() ? QStringLiteral("Ouvrir une session ou un corpus (ZIP)")
                    : QStringLiteral("Open a session or a corpus (ZIP)");
}

QString VoiceStrings::importWhereTitle() const {
    return french() ? QStringLiteral("Où trouver des voix")
                    : QStringLiteral("Where to find voices");
}

// Leads to the two ways of opening files: a session as a ZIP, an extracted voice as a WAV. These
// match the labels of importZip and importWav, so a change in the accepted formats touches all
// three.
QString VoiceStrings::importWhere() const {
    return french() ? QStringLiteral("La bibliothèque Cambridge-MT propose gratuitement des centaines de sessions multipistes — pop, soul, blues, rock — avec la voix lead telle qu’enregistrée, avant mixage. Télécharge une session (un ZIP) sur le site, puis ouvre-la ici. Une voix extraite d’un morceau (avec Demucs ou Ultimate Vocal Remover) s’ouvre comme un fichier WAV.")
                    : QStringLiteral("The Cambridge-MT library offers hundreds of free multitrack sessions — pop, soul, blues, rock — with the lead voice as it was recorded, before mixing. Download a session (a ZIP) on the site, then open it here. A voice taken out of a song (with Demucs or Ultimate Vocal Remover) is opened as a WAV file.");
}

QString VoiceStrings::importCatalogue() const {
    return french() ? QStringLiteral("Ouvrir le catalogue Cambridge-MT")
                    : QStringLiteral("Open the Cambridge-MT catalogue");
}

QString VoiceStrings::importTerms() const {
    return french() ? QStringLiteral("Les sessions sont pour ton usage personnel : elles restent sur cet appareil, seules leurs mesures sont comparées.")
                    : QStringLiteral("The sessions are for your own practice: they stay on this device, and only their measures are compared.");
}

QString VoiceStrings::importVoice() const {
    return french() ? QStringLiteral("voix")
                    : QStringLiteral("voice");
}

// The question mark makes it a suggestion for the user to check, not a statement about the file.
QString VoiceStrings::importLead() const {
    return french() ? QStringLiteral("voix lead ?")
                    : QStringLiteral("lead voice?");
}

QString VoiceStrings::importAnalysed() const {
    return french() ? QStringLiteral("analysée")
                    : QStringLiteral("analysed");
}

QString VoiceStrings::importHave() const {
    return french() ? QStringLiteral("déjà dans la bibliothèque")
                    : QStringLiteral("already in the library");
}

// Lists the sample formats that can be read, so it must follow the reader when that gains or loses
// one. importRefused uses it too, both for its own unreadable case and as the fallback.
QString VoiceStrings::importUnreadable() const {
    return french() ? QStringLiteral("illisible (WAV 16, 24 ou 32 bits, ou flottant)")
                    : QStringLiteral("cannot be read (WAV of 16, 24 or 32 bits, or floats)");
}

// Turns the reason for a refusal into a short fragment, in lower case and without a full stop, so
// it can stand beside a file name. The language is read once, ahead of the switch.
QString VoiceStrings::importRefused(ImportRefusal refusal) const {
    const bool fr = french();
    switch (refusal) {
    case ImportRefusal::notWav: return fr ? QStringLiteral("pas un fichier WAV") : QStringLiteral("not a WAV file");
    case ImportRefusal::noAudio: return fr ? QStringLiteral("aucun son dedans") : QStringLiteral("no audio in it");
    case ImportRefusal::cutFile: return fr ? QStringLiteral("fichier coupé avant son son") : QStringLiteral("the file is cut off before its sound");
    case ImportRefusal::unreadable: return importUnreadable();
    case ImportRefusal::silent: return fr ? QStringLiteral("rien que du silence") : QStringLiteral("silence only");
    // The limit is written into the text as 500 MB. If the size check changes, this wording has to
    // change with it.
    case ImportRefusal::tooLarge: return fr ? QStringLiteral("plus de 500 Mo : trop gros pour être lu") : QStringLiteral("larger than 500 MB: too large to read");
    }
    // Reached for a value without a case above. The general message still tells the user that the
    // file was not taken, where an empty text would leave the refusal unexplained.
    return importUnreadable();
}

QString VoiceStrings::importNothing() const {
    return french() ? QStringLiteral("Aucun fichier WAV dedans.")
                    : QStringLiteral("No WAV file in it.");
}

// The feminine "coupée" agrees with "voix". length is a ready-made duration, so "10 min" gives
// "cut to 10 min".
QString VoiceStrings::importCut(const QString& length) const {
    return french() ? QStringLiteral("coupée à ") + length
                    : QStringLiteral("cut to ") + length;
}

// English gives the same "note(s)" as takeNotesCount, but what is counted here is written
// annotations, as the French shows.
QString VoiceStrings::importAnnotations(int count) const {
    return french() ? QString::number(count) + QStringLiteral(" annotation(s)")
                    : QString::number(count) + QStringLiteral(" note(s)");
}

QString VoiceStrings::importCorpus(int count) const {
    return french() ? QStringLiteral("Corpus Ondrel Studio, ") + QString::number(count) + QStringLiteral(" voix")
                    : QStringLiteral("Ondrel Studio corpus, ") + QString::number(count) + QStringLiteral(" voice(s)");
}

// The count stands in the middle of the phrase with no noun, which avoids a plural in either
// language: 3 gives "Add 3 to the library".
QString VoiceStrings::importAdd(int count) const {
    return french() ? QStringLiteral("Ajouter ") + QString::number(count) + QStringLiteral(" à la bibliothèque")
                    : QStringLiteral("Add ") + QString::number(count) + QStringLiteral(" to the library");
}

// Gives the short heading of a remark; remarkDetail writes the sentence that goes with it. A new
// RemarkCode needs a case here and in remarkFact, and one in remarkAdvice if there is something to
// suggest.
QString VoiceStrings::remarkTitle(RemarkCode code) const {
    const bool fr = french();
    switch (code) {
    case RemarkCode::offPitch: return fr ? QStringLiteral("À côté de la note") : QStringLiteral("Off the note");
    case RemarkCode::unsteady: return fr ? QStringLiteral("Note instable") : QStringLiteral("Unsteady");
    case RemarkCode::wideVibrato: return fr ? QStringLiteral("Vibrato large") : QStringLiteral("Wide vibrato");
    // English has one word for this, while French describes it as a slow and wide vibrato. The
    // next case is its opposite in speed, so the two headings should stay clearly distinct.
    case RemarkCode::wobble: return fr ? QStringLiteral("Vibrato lent et large") : QStringLiteral("Wobble");
    case RemarkCode::bleat: return fr ? QStringLiteral("Vibrato rapide") : QStringLiteral("Fast vibrato");
    case RemarkCode::scoop: return fr ? QStringLiteral("Attaque par en dessous") : QStringLiteral("Scoop");
    case RemarkCode::fromAbove: return fr ? QStringLiteral("Attaque par au-dessus") : QStringLiteral("From above");
    case RemarkCode::sag: return fr ? QStringLiteral("Fin qui baisse") : QStringLiteral("End sags");
    case RemarkCode::fall: return fr ? QStringLiteral("Chute en fin de note") : QStringLiteral("Fall-off");
    case RemarkCode::flipUp: return fr ? QStringLiteral("Remontée en fin de note") : QStringLiteral("Flip up");
    case RemarkCode::slowGlide: return fr ? QStringLiteral("Glissé") : QStringLiteral("Slide");
    case RemarkCode::registerFlip: return fr ? QStringLiteral("Changement de registre") : QStringLiteral("Register change");
    // From here on the headings are praise. None of these four codes has a case in remarkAdvice,
    // so their detail is the fact alone.
    case RemarkCode::heldInTune: return fr ? QStringLiteral("Tenue juste") : QStringLiteral("Held in tune");
    case RemarkCode::evenVibrato: return fr ? QStringLiteral("Beau vibrato") : QStringLiteral("Even vibrato");
    case RemarkCode::phraseInTune: return fr ? QStringLiteral("Phrase juste") : QStringLiteral("Phrase in tune");
    case RemarkCode::cleanLeap: return fr ? QStringLiteral("Saut net") : QStringLiteral("Clean leap");
    }
    // A code without a case gives a null QString, hence a remark with an empty heading. With no
    // default in the switch, the compiler can still warn about the enumerator left out.
    return {};
}

namespace {

// The fact of a remark, with its parts already written.
QString remarkFact(bool fr, RemarkCode code, const QString& amount, const QString& signedAmount, const QString& rate,
                   const QString& notes, const QString& count) {
    // Each case picks the parts it needs. notes is either empty or begins with its own space, so
    // it goes directly before the punctuation: "The end drops 30 cents." or "The end drops 30
    // cents (3 notes).". Where words such as "below" or "drops" give the direction, the unsigned
    // amount is used; a sign as well would say it twice.
    switch (code) {
    // Nothing in the wording says sharp or flat, so the sign has to: a value of −37.6 for a single
    // note reads "−38 cents from the note.".
    case RemarkCode::offPitch:
        return fr ? signedAmount + QStringLiteral(" cents de la note") + notes + QStringLiteral(".")
                  : signedAmount + QStringLiteral(" cents from the note") + notes + QStringLiteral(".");
    case RemarkCode::unsteady:
        return fr ? QStringLiteral("La hauteur bouge de ") + amount + QStringLiteral(" cents") + notes + QStringLiteral(".")
                  : QStringLiteral("The pitch wanders by ") + amount + QStringLiteral(" cents") + notes + QStringLiteral(".");
    // Needs both numbers of the remark: a value of 142.3 and a rate of 5.6 give "A vibrato of 142
    // cents peak to peak at 5.6 Hz.". The value is therefore the full width, not the swing to one
    // side.
    case RemarkCode::wideVibrato:
        return fr ? QStringLiteral("Un vibrato de ") + amount + QStringLiteral(" cents crête à crête à ") + rate + QStringLiteral(" Hz") + notes + QStringLiteral(".")
                  : QStringLiteral("A vibrato of ") + amount + QStringLiteral(" cents peak to peak at ") + rate + QStringLiteral(" Hz") + notes + QStringLiteral(".");
    // The advice is already inside this sentence, as it is for bleat below. That is why neither
    // code has a case in remarkAdvice; adding one would give the singer two pieces of advice in a
    // row.
    case RemarkCode::wobble:
        return fr ? amount + QStringLiteral(" cents à ") + rate + QStringLiteral(" Hz") + notes + QStringLiteral(" : lent et large, il s’entend comme un chevrotement. Allège la note et le souffle.")
                  : amount + QStringLiteral(" cents at ") + rate + QStringLiteral(" Hz") + notes + QStringLiteral(": slow and wide, heard as a wobble. Lighten the note and the breath.");
    // Speed is the whole point here, so only the rate is shown and the amount is left out. A
    // remark of this kind without a rate would read "0.0 Hz".
    case RemarkCode::bleat:
        return fr ? rate + QStringLiteral(" Hz") + notes + QStringLiteral(" : rapide, il s’entend comme un bêlement. Relâche la gorge.")
                  : rate + QStringLiteral(" Hz") + notes + QStringLiteral(": fast, heard as a bleat. Release the throat.");
    // Only the size of the value is used, since the code itself says that the start was low: 45
    // and −45 both read "From 45 cents below.".
    case RemarkCode::scoop:
        return fr ? QStringLiteral("Depuis ") + amount + QStringLiteral(" cents en dessous") + notes + QStringLiteral(".")
                  : QStringLiteral("From ") + amount + QStringLiteral(" cents below") + notes + QStringLiteral(".");
    case RemarkCode::fromAbove:
        return fr ? QStringLiteral("Depuis ") + amount + QStringLiteral(" cents au-dessus") + notes + QStringLiteral(".")
                  : QStringLiteral("From ") + amount + QStringLiteral(" cents above") + notes + QStringLiteral(".");
    case RemarkCode::sag:
        return fr ? QStringLiteral("La fin descend de ") + amount + QStringLiteral(" cents") + notes + QStringLiteral(".")
                  : QStringLiteral("The end drops ") + amount + QStringLiteral(" cents") + notes + QStringLiteral(".");
    case RemarkCode::fall:
        return fr ? QStringLiteral("Tombe de ") + amount + QStringLiteral(" cents à la fin") + notes + QStringLiteral(".")
                  : QStringLiteral("Falls ") + amount + QStringLiteral(" cents at the end") + notes + QStringLiteral(".");
    case RemarkCode::flipUp:
        return fr ? QStringLiteral("Remonte de ") + amount + QStringLiteral(" cents à la fin") + notes + QStringLiteral(".")
                  : QStringLiteral("Rises ") + amount + QStringLiteral(" cents at the end") + notes + QStringLiteral(".");
    // For this code the value is a time in milliseconds, not a distance in cents: 180 gives "180
    // ms to reach the note.".
    case RemarkCode::slowGlide:
        return fr ? amount + QStringLiteral(" ms pour atteindre la note") + notes + QStringLiteral(".")
                  : amount + QStringLiteral(" ms to reach the note") + notes + QStringLiteral(".");
    // Describes a single event, so the number of notes is left out even when the remark carries a
    // count.
    case RemarkCode::registerFlip:
        return fr ? QStringLiteral("Un saut de ") + amount + QStringLiteral(" cents avec un changement de couleur.")
                  : QStringLiteral("A jump of ") + amount + QStringLiteral(" cents with a change of colour.");
    case RemarkCode::heldInTune:
        return fr ? QStringLiteral("À ") + amount + QStringLiteral(" cents près, et stable") + notes + QStringLiteral(".")
                  : QStringLiteral("Within ") + amount + QStringLiteral(" cents and steady") + notes + QStringLiteral(".");
    case RemarkCode::evenVibrato:
        return fr ? amount + QStringLiteral(" cents à ") + rate + QStringLiteral(" Hz, sur la note") + notes + QStringLiteral(".")
                  : amount + QStringLiteral(" cents at ") + rate + QStringLiteral(" Hz, on the note") + notes + QStringLiteral(".");
    // The count is printed directly and not through notes, so it appears even below two. A count
    // of 6 and a value of 18.2 give "6 notes, all within 18 cents.". The value has to be the
    // largest distance in the phrase, or "all" would be untrue.
    case RemarkCode::phraseInTune:
        return fr ? count + QStringLiteral(" notes, toutes à ") + amount + QStringLiteral(" cents près.")
                  : count + QStringLiteral(" notes, all within ") + amount + QStringLiteral(" cents.");
    // The sign tells a leap up from a leap down: 702 reads "A leap of +702 cents, landed on the
    // note.", roughly a fifth upward.
    case RemarkCode::cleanLeap:
        return fr ? QStringLiteral("Un saut de ") + signedAmount + QStringLiteral(" cents, posé sur la note.")
                  : QStringLiteral("A leap of ") + signedAmount + QStringLiteral(" cents, landed on the note.");
    }
    // An unhandled code gives a null fact. remarkAdvice has nothing for such a code unless it was
    // given a case, so remarkDetail would return an empty text.
    return {};
}

// The advice of a remark, for the codes that have one.
std::optional<QString> remarkAdvice(bool fr, RemarkCode code) {
    // Each advice starts in lower case and ends with a full stop, because remarkDetail either sets
    // it after a colon or raises its first letter. Keep new texts in that form, or one of the two
    // joins will look wrong.
    switch (code) {
    case RemarkCode::offPitch: return fr ? QStringLiteral("reprends-la lentement sur la note jouée.") : QStringLiteral("sing it slowly against the note played.");
    case RemarkCode::unsteady: return fr ? QStringLiteral("garde un souffle régulier sur toute la note.") : QStringLiteral("keep the air steady through the note.");
    case RemarkCode::wideVibrato: return fr ? QStringLiteral("commence la note droite et laisse venir un vibrato plus serré ensuite.") : QStringLiteral("start the note straight and let a narrower vibrato come later.");
    case RemarkCode::scoop: return fr ? QStringLiteral("vise la note elle-même.") : QStringLiteral("aim for the note itself.");
    case RemarkCode::fromAbove: return fr ? QStringLiteral("vise un peu plus bas en attaquant la note.") : QStringLiteral("aim a little lower as the note begins.");
    case RemarkCode::sag: return fr ? QStringLiteral("garde le soutien jusqu’au bout de la note.") : QStringLiteral("hold the support to the very end of the note.");
    case RemarkCode::fall: return fr ? QStringLiteral("tiens la note jusqu’au bout.") : QStringLiteral("hold the note to its end.");
    case RemarkCode::flipUp: return fr ? QStringLiteral("finis sur la note.") : QStringLiteral("end on the note.");
    case RemarkCode::slowGlide: return fr ? QStringLiteral("enchaîne les notes plus vite.") : QStringLiteral("join the notes more quickly.");
    case RemarkCode::registerFlip: return fr ? QStringLiteral("lisse le passage entre les registres.") : QStringLiteral("smooth the passage between registers.");
    // Catches the codes that are praise and the two whose fact already contains advice. Because of
    // this default the compiler does not warn when a new code has no advice; the detail is then
    // just the fact.
    default: return std::nullopt;
    }
}

}  // namespace

// Builds the full sentence in three steps: format the numbers, fetch the fact, then add the advice
// if there is one. The numbers are written once up front, so both languages show the same figures.
QString VoiceStrings::remarkDetail(const Remark& remark) const {
    const bool fr = french();
    // The sign is removed before rounding, so equal distances above and below zero give the same
    // digits: 37.6 and −37.6 both become 38. The sign is put back separately in signedAmount, from
    // the unrounded value.
    const long long rounded = text_format::roundHalfAway(std::abs(remark.value));
    // The plain digits, for facts whose words already give the direction. signedAmount builds on
    // this text and sets a plus or the true minus sign U+2212 in front, except when the rounded
    // value is 0: −0.3 reads "0", not "−0".
    const QString amount = QString::number(rounded);
    // A value that rounds to nothing reads "0", without a sign.
    const QString signedAmount =
        rounded == 0 ? amount : (remark.value > 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + amount;
    // One decimal is kept because vibrato rates lie close together: 5.62 reads "5.6". A missing
    // rate becomes "0.0", which goes unseen for codes whose fact does not mention a rate.
    // QString::number ignores the locale, so the decimal mark is a point in French too.
    const QString rate = QString::number(remark.rate.value_or(0.0), 'f', 1);
    const QString count = QString::number(remark.count);
    // A remark about one note, or with no count, adds nothing; from two notes on it adds for
    // instance " (3 notes)". The space in front belongs to this text, so an empty value leaves no
    // gap before the full stop.
    const QString notes = remark.count < 2 ? QString() : QStringLiteral(" (") + count + QStringLiteral(" notes)");
    const QString fact = remarkFact(fr, remark.code, amount, signedAmount, rate, notes, count);
    const auto advice = remarkAdvice(fr, remark.code);
    // Praise, wobble and bleat end here, with the fact unchanged and no space after it.
    if (!advice) return fact;
    // For something that may be intended, the advice is made conditional. A scoop of 45 cents
    // reads "From 45 cents below. If it is meant, it is style; if not: aim for the note itself.".
    // The advice keeps its small letter because it follows a colon.
    if (remark.kind == RemarkKind::listen) {
        return fact + (fr ? QStringLiteral(" Si c’est voulu, c’est du style ; sinon : ") : QStringLiteral(" If it is meant, it is style; if not: "))
            + *advice;
    }
    // For the other kinds the advice is a sentence of its own and takes a capital: "From 45 cents
    // below. Aim for the note itself.".
    return fact + QStringLiteral(" ") + _capital(*advice);
}

// Names one row of a style profile. The first labels are descriptions and are translated; the last
// four are technical symbols written alike in both languages, so they skip the language test.
QString VoiceStrings::profileMeasure(ProfileMeasure measure) const {
    const bool fr = french();
    switch (measure) {
    case ProfileMeasure::heldError: return fr ? QStringLiteral("Notes tenues : écart à la note") : QStringLiteral("Held notes: distance from the note");
    // The third label to fix the limit at 25 cents, after voiceInBand and takeWithin25. Changing
    // the tolerance means changing all of them.
    case ProfileMeasure::heldWithin25: return fr ? QStringLiteral("Notes tenues à moins de 25 cents") : QStringLiteral("Held notes within 25 cents");
    case ProfileMeasure::spread: return fr ? QStringLiteral("Instabilité dans la note") : QStringLiteral("Wandering within a note");
    case ProfileMeasure::vibratoShare: return fr ? QStringLiteral("Notes tenues avec vibrato") : QStringLiteral("Held notes with vibrato");
    case ProfileMeasure::vibratoRate: return fr ? QStringLiteral("Vitesse du vibrato") : QStringLiteral("Vibrato rate");
    case ProfileMeasure::vibratoExtent: return fr ? QStringLiteral("Largeur du vibrato") : QStringLiteral("Vibrato width");
    case ProfileMeasure::scoops: return fr ? QStringLiteral("Notes attaquées par en dessous") : QStringLiteral("Notes scooped from below");
    case ProfileMeasure::fromAbove: return fr ? QStringLiteral("Notes attaquées par au-dessus") : QStringLiteral("Notes reached from above");
    case ProfileMeasure::endsDown: return fr ? QStringLiteral("Fins de phrase qui descendent") : QStringLiteral("Phrase ends that drop");
    case ProfileMeasure::legato: return fr ? QStringLiteral("Notes liées") : QStringLiteral("Notes joined");
    case ProfileMeasure::glide: return fr ? QStringLiteral("Glissé entre les notes") : QStringLiteral("Glide between notes");
    case ProfileMeasure::tessituraLow: return fr ? QStringLiteral("Tessiture, bas") : QStringLiteral("Tessitura, low");
    case ProfileMeasure::tessituraHigh: return fr ? QStringLiteral("Tessiture, haut") : QStringLiteral("Tessitura, high");
    case ProfileMeasure::cpps: return QStringLiteral("CPPS");
    case ProfileMeasure::h1h2: return QStringLiteral("H1*–H2*");
    case ProfileMeasure::alpha: return QStringLiteral("Alpha");
    case ProfileMeasure::spr: return QStringLiteral("SPR");
    }
    // A measure without a case gets a null QString, so its row would show a value with no name.
    return {};
}

// Only classical and other are translated; the remaining styles go by the same name in both
// languages. The names are capitalised, which suits texts that begin with the style, such as
// referencesProfile.
QString VoiceStrings::referenceStyleName(ReferenceStyle style) const {
    const bool fr = french();
    switch (style) {
    case ReferenceStyle::pop: return QStringLiteral("Pop");
    case ReferenceStyle::soul: return QStringLiteral("Soul");
    case ReferenceStyle::blues: return QStringLiteral("Blues");
    case ReferenceStyle::rock: return QStringLiteral("Rock");
    case ReferenceStyle::jazz: return QStringLiteral("Jazz");
    case ReferenceStyle::classical: return fr ? QStringLiteral("Classique") : QStringLiteral("Classical");
    case ReferenceStyle::other: return fr ? QStringLiteral("Autre") : QStringLiteral("Other");
    }
    return {};
}

// Raises the first letter of an advice that starts its own sentence: "aim for the note itself."
// becomes "Aim for the note itself.". The rest of the text is copied unchanged, so capitals
// further on survive.
QString VoiceStrings::_capital(const QString& text) {
    // An empty text is returned as it is, since it has no first letter to change.
    if (text.isEmpty()) return text;
    // The first UTF-16 unit by the full case mapping, which may give more than one unit.
    return text.left(1).toUpper() + text.mid(1);
}

}  // namespace ondrel::app
