/*
 * Supplies the wording for the rig: presets and snapshots, blocks and knobs, the sound engine's
 * troubles, gear categories and the medals of the models. Caller values are joined in with + or
 * filled into numbered places with arg(), and a few texts are the same in both languages. The
 * medal texts work together: rigGradeReason takes its words from rigGradeMeaning and rigGradeName,
 * and uses scoreGrade and closeCap to explain a grade that it is given. Apart from the table of
 * French knob names, which rigControlName builds once, nothing is kept between calls.
 */
#include "app/l10n/rig_strings.hpp"

#include "app/l10n/strings.hpp"
#include "app/l10n/text_format.hpp"

#include <QHash>
#include <QStringList>

namespace ondrel::app {

// The cast to S is resolved at compile time and not checked at run time, so it holds only while
// this object is the RigStrings part of an S. It needs the complete type from strings.hpp.
bool RigStrings::french() const {
    return static_cast<const S&>(*this).french();
}

// The same word serves in both languages, so the language is not asked for.
QString RigStrings::rigPresets() const {
    return QStringLiteral("Presets");
}

QString RigStrings::rigSearchPresets() const {
    return french() ? QStringLiteral("Chercher dans les presets")
                    : QStringLiteral("Search the presets");
}

QString RigStrings::rigNoPresetYet() const {
    return french() ? QStringLiteral("Pas encore de preset. Garde le rig en place pour le retrouver, avec des instantanés de ses réglages.")
                    : QStringLiteral("No preset yet. Keep the rig on the board to find it again, with snapshots of how it is set.");
}

QString RigStrings::rigKeepRig() const {
    return french() ? QStringLiteral("Garder ce rig")
                    : QStringLiteral("Keep this rig");
}

QString RigStrings::rigKeepRigAs() const {
    return french() ? QStringLiteral("Garder ce rig sous le nom")
                    : QStringLiteral("Keep this rig as");
}

QString RigStrings::rigLoad() const {
    return french() ? QStringLiteral("Charger")
                    : QStringLiteral("Load");
}

QString RigStrings::rigReplacePreset(const QString& name) const {
    return french() ? QStringLiteral("Remplacer le preset «\u00A0") + name + QStringLiteral("\u00A0»\u00A0?")
                    : QStringLiteral("Replace the preset \"") + name + QStringLiteral("\"?");
}

// The name is that of the preset coming in, not of the rig that is about to be replaced.
QString RigStrings::rigReplaceBoard(const QString& name) const {
    return french() ? QStringLiteral("Remplacer le rig en place par «\u00A0") + name + QStringLiteral("\u00A0»\u00A0?")
                    : QStringLiteral("Replace the rig on the board with \"") + name + QStringLiteral("\"?");
}

// Says that the snapshots go along with the preset, so the wording has to follow what the deletion
// really takes.
QString RigStrings::rigDeletePreset(const QString& name) const {
    return french() ? QStringLiteral("Supprimer «\u00A0") + name + QStringLiteral("\u00A0» et ses instantanés\u00A0?")
                    : QStringLiteral("Delete \"") + name + QStringLiteral("\" and its snapshots?");
}

QString RigStrings::rigDeleteSnapshot(const QString& name) const {
    return french() ? QStringLiteral("Supprimer l’instantané «\u00A0") + name + QStringLiteral("\u00A0»\u00A0?")
                    : QStringLiteral("Delete the snapshot \"") + name + QStringLiteral("\"?");
}

QString RigStrings::rigImport() const {
    return french() ? QStringLiteral("Importer")
                    : QStringLiteral("Import");
}

// The name opens the sentence in both languages and is not quoted.
QString RigStrings::rigImported(const QString& name) const {
    return french() ? name + QStringLiteral(" importé")
                    : name + QStringLiteral(" imported");
}

QString RigStrings::rigExportToFile() const {
    return french() ? QStringLiteral("Exporter dans un fichier")
                    : QStringLiteral("Export to a file");
}

QString RigStrings::rigDuplicate() const {
    return french() ? QStringLiteral("Dupliquer")
                    : QStringLiteral("Duplicate");
}

QString RigStrings::rigStartEmptyNext() const {
    return french() ? QStringLiteral("Démarrer à vide la prochaine fois")
                    : QStringLiteral("Start empty next time");
}

QString RigStrings::rigRestoreAtStart() const {
    return french() ? QStringLiteral("Retrouver mon dernier rig au démarrage")
                    : QStringLiteral("Bring my last rig back at start");
}

QString RigStrings::rigNothingByThatName() const {
    return french() ? QStringLiteral("Rien ne porte ce nom.")
                    : QStringLiteral("Nothing by that name.");
}

// Lower case and without a full stop, in contrast to the full sentences here, so it reads as a
// clause and not as a message by itself.
QString RigStrings::rigLooperNotKept() const {
    return french() ? QStringLiteral("les enregistrements du looper ne sont pas gardés")
                    : QStringLiteral("the looper's recordings are not kept");
}

QString RigStrings::rigKeepSnapshot() const {
    return french() ? QStringLiteral("Garder les réglages en instantané")
                    : QStringLiteral("Keep the settings as a snapshot");
}

QString RigStrings::rigKeepSettingsAs() const {
    return french() ? QStringLiteral("Garder ces réglages sous le nom")
                    : QStringLiteral("Keep these settings as");
}

QString RigStrings::rigKeepSettingsNow() const {
    return french() ? QStringLiteral("Garder les réglages actuels")
                    : QStringLiteral("Keep the settings as now");
}

QString RigStrings::rigModifiedKeep() const {
    return french() ? QStringLiteral("modifié · garder")
                    : QStringLiteral("modified · keep");
}

QString RigStrings::rigNoPresetHint() const {
    return french() ? QStringLiteral("Garde le rig en preset pour en avoir des instantanés.")
                    : QStringLiteral("Keep the rig as a preset to have snapshots of it.");
}

// A numbered name: 2 gives "Snapshot 2". The number is shown as passed, so a caller that counts
// from zero has to add one.
QString RigStrings::rigSnapshotN(int n) const {
    return french() ? QStringLiteral("Instantané ") + QString::number(n)
                    : QStringLiteral("Snapshot ") + QString::number(n);
}

QString RigStrings::rigSnapshotColour() const {
    return french() ? QStringLiteral("Couleur")
                    : QStringLiteral("Colour");
}

QString RigStrings::rigAddBlock() const {
    return french() ? QStringLiteral("AJOUTER UN BLOC")
                    : QStringLiteral("ADD BLOCK");
}

QString RigStrings::rigFull() const {
    return french() ? QStringLiteral("RIG PLEIN")
                    : QStringLiteral("RIG FULL");
}

QString RigStrings::rigNoPedal() const {
    return french() ? QStringLiteral("Aucune pédale sur le pedalboard. Ajoutes-en une depuis la chaîne en dessous.")
                    : QStringLiteral("No pedal on the board. Add one from the chain below.");
}

QString RigStrings::rigMore() const {
    return french() ? QStringLiteral("Plus")
                    : QStringLiteral("More");
}

QString RigStrings::rigRemove() const {
    return french() ? QStringLiteral("Retirer")
                    : QStringLiteral("Remove");
}

QString RigStrings::rigMoveTowardsInput() const {
    return french() ? QStringLiteral("Déplacer vers l’entrée")
                    : QStringLiteral("Move towards the input");
}

QString RigStrings::rigMoveTowardsOutput() const {
    return french() ? QStringLiteral("Déplacer vers la sortie")
                    : QStringLiteral("Move towards the output");
}

// Names a block by its id alone, as in "Block 7".
QString RigStrings::rigBlock(int id) const {
    return french() ? QStringLiteral("Bloc ") + QString::number(id)
                    : QStringLiteral("Block ") + QString::number(id);
}

// The error text is passed through untranslated, after the block's name. French sets a no-break
// space before the colon.
QString RigStrings::rigBlockFailed(const QString& name, const QString& error) const {
    return french() ? name + QStringLiteral("\u00A0: ") + error
                    : name + QStringLiteral(": ") + error;
}

QString RigStrings::rigLevel() const {
    return french() ? QStringLiteral("Niveau")
                    : QStringLiteral("Level");
}

// The word order turns with the language: "Bass" gives "Gain Bass" in French and "Bass gain" in
// English, so one fixed ending cannot serve both.
QString RigStrings::rigGain(const QString& name) const {
    return french() ? QStringLiteral("Gain ") + name
                    : name + QStringLiteral(" gain");
}

// Turns the name of a knob into what is shown beside it. English keeps the name except for two
// long ones. French looks it up without regard to case or outer spaces, first whole and then
// without a number at its end. A name that is not known comes back exactly as it was given, with
// its own capitals and spaces.
QString RigStrings::rigControlName(const QString& name) const {
    if (!french()) {
        // The octaver's names in the short form the harmonizer's take, so that they fit their knobs.
        const QString key = name.trimmed().toLower();
        // The key is in lower case, so "Octave Up" and " octave up " both give "Oct Up".
        if (key == QStringLiteral("octave up")) return QStringLiteral("Oct Up");
        if (key == QStringLiteral("octave down")) return QStringLiteral("Oct Down");
        return name;
    }
    // Built on the first French call and shared by all later ones; the language makes this first
    // initialization thread-safe, and the table is const afterwards. Keys must be in lower case
    // and trimmed, because the lookup key is, and an entry with a capital would never be found.
    // Several keys may share a text, as "rate" and "speed" both give "Vitesse".
    static const QHash<QString, QString> names{
        {QStringLiteral("attack"), QStringLiteral("Attaque")},
        {QStringLiteral("age"), QStringLiteral("Âge")},
        {QStringLiteral("bass"), QStringLiteral("Graves")},
        {QStringLiteral("channel"), QStringLiteral("Canal")},
        {QStringLiteral("character"), QStringLiteral("Type")},
        {QStringLiteral("cut"), QStringLiteral("Coupure")},
        {QStringLiteral("damping"), QStringLiteral("Amorti")},
        {QStringLiteral("decay"), QStringLiteral("Déclin")},
        {QStringLiteral("depth"), QStringLiteral("Prof.")},
        {QStringLiteral("detune"), QStringLiteral("Désacc.")},
        {QStringLiteral("drive"), QStringLiteral("Satur.")},
        {QStringLiteral("dry"), QStringLiteral("Direct")},
        {QStringLiteral("feedback"), QStringLiteral("Réinj.")},
        {QStringLiteral("fifth"), QStringLiteral("Quinte")},
        {QStringLiteral("filter"), QStringLiteral("Filtre")},
        {QStringLiteral("hum"), QStringLiteral("Bruit")},
        {QStringLiteral("level"), QStringLiteral("Niveau")},
        {QStringLiteral("middle"), QStringLiteral("Médiums")},
        {QStringLiteral("mix"), QStringLiteral("Mélange")},
        {QStringLiteral("oct down"), QStringLiteral("Oct. bas")},
        {QStringLiteral("oct up"), QStringLiteral("Oct. haut")},
        {QStringLiteral("octave down"), QStringLiteral("Oct. bas")},
        {QStringLiteral("octave up"), QStringLiteral("Oct. haut")},
        {QStringLiteral("output"), QStringLiteral("Sortie")},
        {QStringLiteral("presence"), QStringLiteral("Présence")},
        {QStringLiteral("rate"), QStringLiteral("Vitesse")},
        {QStringLiteral("repeat"), QStringLiteral("Répét.")},
        {QStringLiteral("sens"), QStringLiteral("Sensib.")},
        {QStringLiteral("size"), QStringLiteral("Taille")},
        {QStringLiteral("speed"), QStringLiteral("Vitesse")},
        {QStringLiteral("spread"), QStringLiteral("Largeur")},
        {QStringLiteral("sweep"), QStringLiteral("Balayage")},
        {QStringLiteral("time"), QStringLiteral("Temps")},
        {QStringLiteral("tone"), QStringLiteral("Timbre")},
        {QStringLiteral("treble"), QStringLiteral("Aigus")},
        {QStringLiteral("2 oct up"), QStringLiteral("2 oct. haut")},
    };
    const QString key = name.trimmed().toLower();
    // The whole name goes first, so an entry that holds a digit itself, such as "2 oct up", is
    // found before any number is cut off.
    if (const auto found = names.find(key); found != names.end()) return *found;
    // A number after the name: "Level 2", "Decay3".
    qsizetype end = key.size();
    while (end > 0 && key.at(end - 1).isDigit()) --end;
    // After the loop, end is the length of the name without its last digits. Zero means that the
    // name is all digits or empty, and the full size means that no digit ends it. Either way there
    // is no base name left to try.
    if (end == 0 || end == key.size()) return name;
    // For "level 2" end is 6, so the number is "2" and the text before it is "level " with its
    // space. For "decay3" end is 5 and the number is "3".
    const QString number = key.mid(end);
    // The space before the number has to go, or "level " would miss the entry "level".
    const QString base = key.left(end).trimmed();
    // The space is put back only if the name had one: "Level 2" gives "Niveau 2", while "Decay3"
    // gives "Déclin3". Several spaces before the number shrink to one, since only the character
    // next to it is looked at.
    if (const auto found = names.find(base); found != names.end())
        return *found + (key.at(end - 1) == u' ' ? QStringLiteral(" ") : QString()) + number;
    // The base is unknown too, so the original name is kept, number included.
    return name;
}

QString RigStrings::rigFileOpen() const {
    return french() ? QStringLiteral("Ouvrir") : QStringLiteral("Open");
}

QString RigStrings::rigFileUp() const {
    return french() ? QStringLiteral("Dossier parent") : QStringLiteral("Folder above");
}

QString RigStrings::rigFileName() const {
    return french() ? QStringLiteral("Nom du fichier") : QStringLiteral("File name");
}

// The name fills the one numbered place in a single arg() call. Text that has been put in is not
// searched again, so a file name that holds "%1" is shown as it is.
QString RigStrings::rigFileExists(const QString& name) const {
    return french() ? QStringLiteral("Un fichier «\u00A0%1\u00A0» existe déjà dans ce dossier. Le remplacer\u00A0?").arg(name)
                    : QStringLiteral("A file named “%1” already exists in this folder. Replace it?").arg(name);
}

// Takes both levels as ready text, first the one now in force and then the one the user had set.
// Both are QStrings, so a swap would compile and turn the message round.
QString RigStrings::rigOutputTrimmed(const QString& trimmed, const QString& chosen) const {
    // Each place appears twice, and arg() fills every occurrence of a number. With "-6 dB" and "0
    // dB" the English text ends "go back to 0 dB or keep -6 dB". Giving both values in one call
    // matters: with two calls, a % place inside the first value could be filled by the second.
    return french() ? QStringLiteral("Le son saturait\u00A0: la SORTIE a été baissée à %1 (vous aviez %2). "
                                     "Touchez SORTIE pour revenir à %2 ou garder %1.")
                          .arg(trimmed, chosen)
                    : QStringLiteral("The sound was clipping: OUTPUT was turned down to %1 (you had %2). "
                                     "Tap OUTPUT to go back to %2 or keep %1.")
                          .arg(trimmed, chosen);
}

// The short form of rigOutputTrimmed, with the same order of arguments but without the advice on
// what to tap.
QString RigStrings::rigOutputTrimTip(const QString& trimmed, const QString& chosen) const {
    return french() ? QStringLiteral("Baissée à %1 contre la saturation (vous aviez %2)").arg(trimmed, chosen)
                    : QStringLiteral("Turned down to %1 against clipping (you had %2)").arg(trimmed, chosen);
}

// Takes the level the user had chosen, where rigTrimKeep takes the lowered one. Together the two
// label the choice that rigOutputTrimmed describes.
QString RigStrings::rigTrimBack(const QString& chosen) const {
    return french() ? QStringLiteral("Revenir à %1").arg(chosen) : QStringLiteral("Back to %1").arg(chosen);
}

QString RigStrings::rigTrimKeep(const QString& trimmed) const {
    return french() ? QStringLiteral("Garder %1").arg(trimmed) : QStringLiteral("Keep %1").arg(trimmed);
}

QString RigStrings::rigClear() const {
    return french() ? QStringLiteral("Effacer")
                    : QStringLiteral("Clear");
}

// The detail comes after the colon as it is, in whatever language it was given.
QString RigStrings::rigRefused(const QString& detail) const {
    return french() ? QStringLiteral("Refusé\u00A0: ") + detail
                    : QStringLiteral("Refused: ") + detail;
}

QString RigStrings::rigProtocolLog() const {
    return french() ? QStringLiteral("Journal du protocole")
                    : QStringLiteral("Protocol log");
}

QString RigStrings::rigCpu() const {
    return QStringLiteral("CPU");
}

// Starts in lower case in both languages, so it suits a status line more than a sentence.
QString RigStrings::rigConnecting(const QString& engine) const {
    return french() ? QStringLiteral("connexion à ") + engine
                    : QStringLiteral("connecting to ") + engine;
}

QString RigStrings::rigEngineRestarting() const {
    return french() ? QStringLiteral("Le moteur du son s’est arrêté. Il redémarre, avec votre rig…")
                    : QStringLiteral("The sound engine stopped. It is starting again, with your rig…");
}

// Three stops within a minute is written out in words, not passed in, so another restart limit
// needs new wording here in both languages.
QString RigStrings::rigEngineGaveUp() const {
    // Neighbouring literals are joined when the program is compiled, so the space at the end of
    // the first piece is what keeps the words apart.
    return french() ? QStringLiteral("Le moteur du son s’est arrêté trois fois en une minute : il n’est plus "
                                     "relancé de lui-même. Vos réglages sont gardés.")
                    : QStringLiteral("The sound engine stopped three times within a minute, so it is not started "
                                     "again by itself. Your settings are kept.");
}

// The reason stands in parentheses inside the sentence, and the full stop follows them. It reads
// best as a short phrase with no full stop of its own.
QString RigStrings::rigEngineCannotStart(const QString& reason) const {
    return french() ? QStringLiteral("Le moteur du son ne peut pas démarrer (") + reason +
                          QStringLiteral("). Le studio continue, sans le son.")
                    : QStringLiteral("The sound engine cannot start (") + reason +
                          QStringLiteral("). The studio goes on without sound.");
}

QString RigStrings::rigEngineBack() const {
    return french() ? QStringLiteral("Le son est revenu : le moteur a repris votre rig.")
                    : QStringLiteral("The sound is back: the engine has your rig again.");
}

// Tells which gear the new engine turned down. The gear comes as one ready text, and count only
// picks the pronoun: "Fuzz" with 1 ends in "refused it", "Fuzz, Chorus" with 2 in "refused them".
// The number itself is not shown, so it has to agree with the names in the text.
QString RigStrings::rigEngineBackWithout(const QString& gear, int count) const {
    if (french())
        return QStringLiteral("Le son est revenu, mais sans %1 : le nouveau moteur %2. Votre session garde le rig "
                              "entier jusqu’à ce que vous changiez quelque chose.")
            .arg(gear, count == 1 ? QStringLiteral("l’a refusé") : QStringLiteral("les a refusés"));
    // Both values go into one arg() call, so a "%2" inside the name of a piece of gear is not
    // taken for the second place.
    return QStringLiteral("The sound is back, but without %1: the new engine refused %2. Your session keeps the whole "
                          "rig until you change something.")
        .arg(gear, count == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

// A bare clause, without capital or full stop, that can give a reason inside a longer text.
QString RigStrings::rigGearNotKept() const {
    return french() ? QStringLiteral("son fichier n’avait pas été gardé") : QStringLiteral("its file was not kept");
}

QString RigStrings::rigRestartEngine() const {
    return french() ? QStringLiteral("Relancer le moteur") : QStringLiteral("Restart the engine");
}

// The brief counterpart of the full engine messages, in lower case and without advice.
QString RigStrings::rigEngineStoppedShort() const {
    return french() ? QStringLiteral("moteur du son arrêté") : QStringLiteral("sound engine stopped");
}

// Speaks of the audio system and not of the engine, which has its own messages above. It tells the
// user to wait, since the sound returns without any action.
QString RigStrings::rigSoundLost() const {
    return french() ? QStringLiteral("Plus de son : le système audio ne répond plus. Le son reviendra de lui-même "
                                     "dès qu'il répondra.")
                    : QStringLiteral("No sound: the audio system stopped answering. The sound comes back by itself "
                                     "once it answers again.");
}

QString RigStrings::rigSoundLostShort() const {
    return french() ? QStringLiteral("pas de son") : QStringLiteral("no sound");
}

// Answers rigSoundLost, while rigEngineBack is the good news after an engine restart. Keep the two
// apart, as they name different causes.
QString RigStrings::rigSoundBack() const {
    return french() ? QStringLiteral("Le son est revenu : le système audio répond de nouveau.")
                    : QStringLiteral("The sound is back: the audio system answers again.");
}

// The short form: 12 gives "rev. 12". rigStatus spells the word out.
QString RigStrings::rigRevision(int revision) const {
    return french() ? QStringLiteral("rév. ") + QString::number(revision)
                    : QStringLiteral("rev. ") + QString::number(revision);
}

// The status is set in front untranslated, with two spaces on each side of the dot: "ready" and 12
// give "ready  ·  revision 12".
QString RigStrings::rigStatus(const QString& status, int revision) const {
    return french() ? status + QStringLiteral("  ·  révision ") + QString::number(revision)
                    : status + QStringLiteral("  ·  revision ") + QString::number(revision);
}

QString RigStrings::rigEverything() const {
    return french() ? QStringLiteral("Tout")
                    : QStringLiteral("Everything");
}

QString RigStrings::rigPickGear() const {
    return french() ? QStringLiteral("Choisis un matériel pour le regarder.")
                    : QStringLiteral("Pick a piece of gear to look at it.");
}

QString RigStrings::rigAddToRig() const {
    return french() ? QStringLiteral("AJOUTER AU RIG")
                    : QStringLiteral("ADD TO THE RIG");
}

QString RigStrings::rigIsFull() const {
    return french() ? QStringLiteral("LE RIG EST PLEIN")
                    : QStringLiteral("THE RIG IS FULL");
}

// The error follows the colon unchanged, so only the opening words depend on the language.
QString RigStrings::rigDoesNotBuild(const QString& error) const {
    return french() ? QStringLiteral("Impossible de le construire\u00A0: ") + error
                    : QStringLiteral("It does not build: ") + error;
}

QString RigStrings::rigFromTone3000() const {
    return french() ? QStringLiteral("Une capture de TONE3000 : pas un circuit, donc pas de médaille.")
                    : QStringLiteral("A capture from TONE3000: not a circuit, so no medal.");
}

QString RigStrings::rigLooper() const {
    return QStringLiteral("Looper");
}

QString RigStrings::rigFeedback() const {
    return french() ? QStringLiteral("Feedback\u00A0: ce qui est gardé des couches précédentes")
                    : QStringLiteral("Feedback: how much of the older layers is kept");
}

QString RigStrings::rigUndoOverdub() const {
    return french() ? QStringLiteral("Annuler le dernier overdub")
                    : QStringLiteral("Undo the last overdub");
}

// Only exactly one takes the singular: 1 gives "1 snapshot" and 3 gives "3 snapshots".
QString RigStrings::rigSnapshots(int n) const {
    if (french()) return QString::number(n) + (n == 1 ? QStringLiteral(" instantané") : QStringLiteral(" instantanés"));
    return QString::number(n) + (n == 1 ? QStringLiteral(" snapshot") : QStringLiteral(" snapshots"));
}

// Follows the same rule as rigSnapshots: 1 gives "1 block", 4 gives "4 blocks".
QString RigStrings::rigBlocks(int n) const {
    if (french()) return QString::number(n) + (n == 1 ? QStringLiteral(" bloc") : QStringLiteral(" blocs"));
    return QString::number(n) + (n == 1 ? QStringLiteral(" block") : QStringLiteral(" blocks"));
}

// A factor of one has its own sentence, because "1 times the sample rate" would read badly. A
// factor of 4 gives "Runs at 4 times the sample rate".
QString RigStrings::rigRunsAtTimes(int factor) const {
    if (french()) {
        return factor == 1 ? QStringLiteral("Tourne à la fréquence d’échantillonnage")
                           : QStringLiteral("Tourne à ") + QString::number(factor)
                                 + QStringLiteral(" fois la fréquence d’échantillonnage");
    }
    return factor == 1 ? QStringLiteral("Runs at the sample rate")
                       : QStringLiteral("Runs at ") + QString::number(factor)
                             + QStringLiteral(" times the sample rate");
}

// Translates the names it knows and passes on the rest. The comparison is exact, capitals
// included, so "generic" is not matched and comes back as it is.
QString RigStrings::rigVersion(const QString& version) const {
    if (version == u"Generic") return french() ? QStringLiteral("Modèles SPICE génériques") : QStringLiteral("Generic SPICE models");
    if (version == u"Nexperia") return french() ? QStringLiteral("Modèles Nexperia") : QStringLiteral("Nexperia models");
    // An unknown version is shown under its own name, so a new one appears without a change here,
    // though untranslated.
    return version;
}

// Category names for both languages. Where musicians use the English word in French too, as with
// "Fuzz" or "Boost", the case returns one text without looking at fr.
QString RigStrings::rigCategory(Category category) const {
    const bool fr = french();
    // Without a default case, a compiler that checks switches over enums can report a category
    // that has no name yet.
    switch (category) {
    case Category::dynamics: return QStringLiteral("Compression");
    case Category::boost: return QStringLiteral("Boost");
    case Category::drive: return fr ? QStringLiteral("Overdrive et distorsion") : QStringLiteral("Overdrive & distortion");
    case Category::fuzz: return QStringLiteral("Fuzz");
    case Category::modulation: return QStringLiteral("Modulation");
    case Category::pitch: return QStringLiteral("Pitch");
    case Category::space: return fr ? QStringLiteral("Delay et reverb") : QStringLiteral("Delay & reverb");
    case Category::looping: return QStringLiteral("Looper");
    case Category::amp: return fr ? QStringLiteral("Amplis") : QStringLiteral("Amplifiers");
    case Category::cabinet: return fr ? QStringLiteral("Baffles") : QStringLiteral("Cabinets");
    }
    // For a value outside the cases; gives a null QString instead of running off the end of the
    // function, which would be undefined.
    return {};
}

// Describes the shape of the gear in lower case, so that it can stand inside a line of text.
QString RigStrings::rigForm(Form form) const {
    const bool fr = french();
    switch (form) {
    case Form::pedalMini: return fr ? QStringLiteral("mini pédale") : QStringLiteral("mini pedal");
    // Shares the answer of the next case: a form listed as other is called a plain pedal.
    case Form::pedal:
    case Form::other: return fr ? QStringLiteral("pédale") : QStringLiteral("pedal");
    case Form::pedalDouble: return fr ? QStringLiteral("double pédale") : QStringLiteral("double pedal");
    case Form::lunchbox: return QStringLiteral("lunchbox");
    case Form::head: return fr ? QStringLiteral("tête") : QStringLiteral("head");
    case Form::combo1x12: return QStringLiteral("combo 1x12");
    case Form::combo2x12: return QStringLiteral("combo 2x12");
    case Form::halfStack: return QStringLiteral("half stack");
    case Form::fullStack: return QStringLiteral("full stack");
    case Form::cabinet1x12: return fr ? QStringLiteral("baffle 1x12") : QStringLiteral("cabinet 1x12");
    case Form::cabinet2x12: return fr ? QStringLiteral("baffle 2x12") : QStringLiteral("cabinet 2x12");
    case Form::cabinet4x12: return fr ? QStringLiteral("baffle 4x12") : QStringLiteral("cabinet 4x12");
    }
    return {};
}

// Just the name of the medal. rigGradeReason puts it into its sentence, in small letters for
// French, so the name has to read well there too.
QString RigStrings::rigGradeName(Grade grade) const {
    const bool fr = french();
    switch (grade) {
    case Grade::unknown: return fr ? QStringLiteral("Pas noté") : QStringLiteral("Not graded");
    case Grade::broken: return fr ? QStringLiteral("Cassé") : QStringLiteral("Broken");
    case Grade::tin: return fr ? QStringLiteral("Étain") : QStringLiteral("Tin");
    case Grade::bronze: return QStringLiteral("Bronze");
    case Grade::silver: return fr ? QStringLiteral("Argent") : QStringLiteral("Silver");
    case Grade::gold: return fr ? QStringLiteral("Or") : QStringLiteral("Gold");
    case Grade::platinum: return fr ? QStringLiteral("Platine") : QStringLiteral("Platinum");
    }
    return {};
}

// Explains what a grade stands for in general, without the figures of one model; rigGradeReason
// gives those. The limits in these texts repeat the numbers in scoreGrade and closeCap, so they
// have to change together.
QString RigStrings::rigGradeMeaning(Grade grade) const {
    const bool fr = french();
    switch (grade) {
    case Grade::unknown:
        return fr ? QStringLiteral("Modèle pas encore noté.") : QStringLiteral("Model not graded yet.");
    case Grade::broken:
        return fr ? QStringLiteral("Modèle cassé : il ne se construit pas ou ne converge pas.")
                  : QStringLiteral("Model broken: it does not build or does not converge.");
    // The 40 is the lowest score that scoreGrade takes as bronze.
    case Grade::tin:
        return fr ? QStringLiteral("Étain : le modèle tourne, mais son score est sous 40 : loin de ngspice, ou loin de la vraie pédale aux réglages comparés.")
                  : QStringLiteral("Tin: the model runs, but its score is under 40: far from ngspice, or far from the real pedal at the settings compared.");
    case Grade::bronze:
        return fr ? QStringLiteral("Bronze : bien résolu (colle à ngspice) ; pas montré proche de la vraie pédale.")
                  : QStringLiteral("Bronze: solved right (agrees with ngspice); not shown close to the real pedal.");
    // One, three and five close settings, here and in the next two cases, are the steps of
    // closeCap.
    case Grade::silver:
        return fr ? QStringLiteral("Argent : proche de la vraie pédale à un réglage.")
                  : QStringLiteral("Silver: close to the real pedal at one setting.");
    case Grade::gold:
        return fr ? QStringLiteral("Or : proche de la vraie pédale à trois réglages.")
                  : QStringLiteral("Gold: close to the real pedal at three settings.");
    case Grade::platinum:
        return fr ? QStringLiteral("Platine : proche de la vraie pédale à cinq réglages.")
                  : QStringLiteral("Platinum: close to the real pedal at five settings.");
    }
    return {};
}

namespace {

// The medal that the score alone would earn, before the number of close settings holds it back.
// The limits are tested from the top down, so the first one reached decides: 80 is gold and 79 is
// silver. It never gives unknown or broken.
Grade scoreGrade(int score) {
    if (score >= 92) return Grade::platinum;
    if (score >= 80) return Grade::gold;
    if (score >= 60) return Grade::silver;
    if (score >= 40) return Grade::bronze;
    // Catches everything below 40, negative scores included.
    return Grade::tin;
}

// The highest medal that the close settings allow, and how many close settings the next one needs
// (0 when there is none above).
struct Cap {
    Grade grade;
    // A total, not how many are missing: with 4 close settings the next medal still says 5.
    int nextNeeds;
};

// The tests run from the highest down. With 2 close settings the first to hold is the one for 1,
// which gives silver and 3 for the next medal. Five or more give platinum and 0, as no medal is
// above it.
Cap closeCap(int close) {
    if (close >= 5) return {Grade::platinum, 0};
    if (close >= 3) return {Grade::gold, 5};
    if (close >= 1) return {Grade::silver, 3};
    // Without a single close setting bronze is the limit, however high the score.
    return {Grade::bronze, 1};
}

}  // namespace

// Explains in a few sentences why a model has its grade. The grade comes from the caller and is
// not worked out again; the facts only serve to account for it. The sentences follow a fixed
// order: score, distance from ngspice, comparison with a real pedal, then what held the grade
// back.
QString RigStrings::rigGradeReason(Grade grade, const GradeFacts& facts) const {
    const bool fr = french();
    // A broken model gets its general meaning even when facts are present, and this comes before
    // the test for measurements so that it is not reported as merely unmeasured.
    if (grade == Grade::broken) return rigGradeMeaning(Grade::broken);
    // Without measurements the other facts are not read at all, and one sentence is the whole
    // answer.
    if (!facts.measured) {
        return fr ? QStringLiteral("Pas encore mesuré : ni contre ngspice, ni contre une vraie pédale.")
                  : QStringLiteral("Not measured yet: neither against ngspice nor a real pedal.");
    }
    // From here on there are at least two sentences, because the ngspice part and the real pedal
    // part each add one whether or not there is a figure.
    QStringList sentences;
    // The score may be absent, and then its sentence is left out. The wording is the same in both
    // languages.
    if (facts.score) sentences << QStringLiteral("Score ") + QString::number(*facts.score) + QStringLiteral("/100.");
    if (!facts.ngspice) {
        sentences << (fr ? QStringLiteral("Pas comparé à ngspice.") : QStringLiteral("Not compared with ngspice."));
    } else {
        // The distance is made into text once, since both languages use it, and fr goes along to
        // the formatter.
        const QString distance = text_format::decimal(*facts.ngspice, 1, fr, true);
        sentences << (fr ? QStringLiteral("À ") + distance + QStringLiteral(" dB de ngspice (plus c’est bas, plus c’est proche).")
                         : distance + QStringLiteral(" dB from ngspice (the lower, the closer)."));
    }
    // Zero comparisons get the "never compared" sentence below, and the number of close ones is
    // then not mentioned.
    if (facts.compared >= 1) {
        const QString compared = QString::number(facts.compared);
        // The plural ending of "réglage" and "setting", which both take an s from two on.
        const QString s = facts.compared >= 2 ? QStringLiteral("s") : QString();
        if (fr) {
            // French also puts the adjective in the plural: 0 gives "aucun proche", 1 gives "1
            // proche" and 2 gives "2 proches".
            const QString close = facts.close == 0
                ? QStringLiteral("aucun proche")
                : QString::number(facts.close) + QStringLiteral(" proche") + (facts.close >= 2 ? QStringLiteral("s") : QString());
            sentences << QStringLiteral("Comparé à une vraie pédale à ") + compared + QStringLiteral(" réglage") + s
                             + QStringLiteral(" : ") + close + QStringLiteral(".");
        } else {
            // The English "close" does not change, so only the number or "none" varies. Three
            // compared and one close give "Compared with a real pedal at 3 settings: 1 close."
            const QString close = facts.close == 0 ? QStringLiteral("none") : QString::number(facts.close);
            sentences << QStringLiteral("Compared with a real pedal at ") + compared + QStringLiteral(" setting") + s
                             + QStringLiteral(": ") + close + QStringLiteral(" close.");
        }
    } else {
        sentences << (fr ? QStringLiteral("Jamais comparé à une vraie pédale.") : QStringLiteral("Never compared with a real pedal."));
    }
    // Set once the sentence on the next medal is added, so that the one on tin is not added after
    // it.
    bool stopped = false;
    // Without a score there is nothing to hold the grade against, so the reason for stopping is
    // left out.
    if (facts.score) {
        const Grade byScore = scoreGrade(*facts.score);
        const Cap cap = closeCap(facts.close);
        // Says that the close settings held the grade back only if the score alone earns more and
        // the grade is just what closeCap allows. Score 85 with 1 close setting and a silver
        // grade: the score gives gold, the cap is silver, and the next medal needs 3. With 3 close
        // settings and gold, the score earns no more and nothing is added. The < relies on Grade
        // listing its medals from lowest to highest.
        if (grade < byScore && grade == cap.grade && cap.nextNeeds > 0) {
            const QString needed = QString::number(cap.nextNeeds);
            // The number needed is 1, 3 or 5, and only 1 takes the singular.
            const QString s = cap.nextNeeds >= 2 ? QStringLiteral("s") : QString();
            if (fr) {
                // The name is put in small letters because it stands in mid-sentence; in French
                // the plural s goes on both "réglage" and "proche".
                sentences << QStringLiteral("La note s’arrête à ") + rigGradeName(grade).toLower()
                                 + QStringLiteral(" : la médaille suivante demande ") + needed + QStringLiteral(" réglage") + s
                                 + QStringLiteral(" proche") + s + QStringLiteral(".");
            } else {
                // English keeps the capital of the medal: "It stops at Silver: the next medal
                // needs 3 close settings."
                sentences << QStringLiteral("It stops at ") + rigGradeName(grade) + QStringLiteral(": the next medal needs ")
                                 + needed + QStringLiteral(" close setting") + s + QStringLiteral(".");
            }
            stopped = true;
        }
    }
    // Gives the limit for tin only when there is a score, so that the sentence can be read against
    // the "Score 35/100." at the start.
    if (!stopped && grade == Grade::tin && facts.score) {
        sentences << (fr ? QStringLiteral("L’étain, c’est un score sous 40.") : QStringLiteral("Tin is a score under 40."));
    }
    // One space between the sentences; each carries its own full stop.
    return sentences.join(QLatin1Char(' '));
}

// Names the state of the looper in capitals. "OVERDUB" is the same in both languages.
QString RigStrings::rigLoopState(LoopState state) const {
    const bool fr = french();
    switch (state) {
    case LoopState::empty: return fr ? QStringLiteral("VIDE") : QStringLiteral("EMPTY");
    case LoopState::recording: return fr ? QStringLiteral("ENREGISTREMENT") : QStringLiteral("RECORDING");
    case LoopState::playing: return fr ? QStringLiteral("LECTURE") : QStringLiteral("PLAYING");
    case LoopState::overdubbing: return QStringLiteral("OVERDUB");
    case LoopState::stopped: return fr ? QStringLiteral("ARRÊTÉ") : QStringLiteral("STOPPED");
    }
    // For a value that none of the cases names; the text is then empty.
    return {};
}

}  // namespace ondrel::app
