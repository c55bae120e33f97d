/*
 * Turns the outcomes of preset, snapshot, session and store operations into text for the user,
 * passing an English and a French wording at each choice. The text has two shapes: whole sentences
 * that stand as a notice, and lower-case fragments without a full stop, such as those of why,
 * shaped to sit inside such a sentence. Wordings are completed either by the local filled helper,
 * which replaces names in braces, or by joining pieces. The methods are const and only build
 * strings, so claims such as "Nothing was changed" hold only if the caller has seen to it.
 */
#include "app/rig/preset_notices.hpp"

#include "app/rig/bounded_read.hpp"
#include "app/rig/store_failures.hpp"

#include "app/l10n/strings.hpp"
#include "app/rig/file_writer.hpp"

#include <cerrno>
#include <cstring>

#include <initializer_list>
#include <string>

namespace ondrel::app {
namespace {

// A placeholder and its replacement. The key includes its braces, as in "{name}". Both members are
// views, so the strings behind them must live until filled returns; temporaries made in the call
// itself do.
struct Field {
    std::string_view key;
    std::string_view value;
};

// The text with each field's value in place of its key, in one pass: what a value brings in (a
// name with braces in it) is never taken for a key.
std::string filled(std::string_view text, std::initializer_list<Field> fields) {
    // For "{name} copy" with the value "Lead", the key matches at 0, "Lead" is appended, at jumps
    // by the 6 characters of the key, and " copy" is then copied one character at a time.
    std::string out;
    std::size_t at = 0;
    // Each turn must advance at, by a key's length or by one character. An empty key would match
    // everywhere and advance nothing, so keys must not be empty.
    while (at < text.size()) {
        bool put = false;
        // The first matching field wins. The keys used here end with their only closing brace, so
        // none is the beginning of another and the order of the fields does not matter.
        for (const Field& field : fields)
            if (text.substr(at, field.key.size()) == field.key) {
                out += field.value;
                at += field.key.size();
                put = true;
                break;
            }
        // Copies one byte, not one letter. Accented UTF-8 text still comes out whole, because its
        // bytes are copied in order and the keys are plain ASCII. A placeholder with no field is
        // left in the text as it stands.
        if (!put) out += text[at++];
    }
    return out;
}

}  // namespace

// Only a count of exactly 1 takes the singular sentence, which carries no number. With 3 the
// result is "3 presets could not be read. They were set aside."
std::string PresetNotices::setAside(int count) const {
    if (count == 1)
        return t("A preset could not be read. It was set aside.", "Un preset n’a pas pu être lu. Il a été mis de côté.");
    const std::string number = std::to_string(count);
    return filled(t("{count} presets could not be read. They were set aside.",
                    "{count} presets n’ont pas pu être lus. Ils ont été mis de côté."),
                  {{"{count}", number}});
}

// Puts the sentence of setAside first, then the kept names with their reasons. The list should
// hold at least one file: an empty one would read "0 presets" followed by no names.
std::string PresetNotices::setAsideAs(const std::vector<KeptAside>& files) const {
    const bool one = files.size() == 1;
    std::string names;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The separator goes before each name but the first: " and " before the last, a comma
        // before the others. Three files read "a (…), b (…) and c (…)", two read "a (…) and b
        // (…)".
        if (i > 0) names += i + 1 == files.size() ? t(" and ", " et ") : ", ";
        names += files[i].kept;
        // A single reason follows a colon; several are put in parentheses so that each stays with
        // its own name. The reason must be a fragment without a full stop, since the sentence
        // around it adds one.
        names += one ? t(": ", " : ") + files[i].why : " (" + files[i].why + ")";
    }
    return setAside(static_cast<int>(files.size())) + " " +
           filled(one ? t("It is kept as {files}.", "Il est gardé sous {files}.")
                      : t("They are kept as {files}.", "Ils sont gardés sous {files}."),
                  {{"{files}", names}});
}

std::string PresetNotices::loadedWithLooper(std::string_view name) const {
    return filled(t("{name} is loaded. The looper's recordings are not saved: it starts empty.",
                    "{name} est chargé. Les enregistrements du looper ne sont pas sauvés : il démarre vide."),
                  {{"{name}", name}});
}

// Tells the user that the rig is as it was, so it suits only a load that was given up before
// anything in it changed. The asset is shown exactly as passed.
std::string PresetNotices::needsGear(std::string_view name, std::string_view asset) const {
    return filled(t("{name} needs a piece of gear that is not here ({asset}), so nothing was changed.",
                    "{name} a besoin d’un matériel absent ({asset}), donc rien n’a changé."),
                  {{"{name}", name}, {"{asset}", asset}});
}

// The detail ends the notice and nothing is added after it, so it has to bring its own full stop
// if one is wanted.
std::string PresetNotices::notLoaded(std::string_view name, std::string_view detail) const {
    return filled(t("{name} could not be loaded: {detail}", "{name} n’a pas pu être chargé : {detail}"),
                  {{"{name}", name}, {"{detail}", detail}});
}

std::string PresetNotices::readOnly(std::string_view name) const {
    return filled(t("{name} ships with the app and cannot be changed: duplicate it to make it yours.",
                    "{name} est fourni avec l’app et ne peut pas être modifié : duplique-le pour en faire le tien."),
                  {{"{name}", name}});
}

std::string PresetNotices::snapshotNotOfRig(std::string_view snapshot, std::string_view preset) const {
    return filled(t("{snapshot} is not of this rig: load {preset} to use it.",
                    "{snapshot} n’est pas de ce rig : charge {preset} pour l’utiliser."),
                  {{"{snapshot}", snapshot}, {"{preset}", preset}});
}

// For a capture that is absent; snapshotNotBuilt covers gear whose building failed and so also
// carries an error.
std::string PresetNotices::snapshotNeedsCapture(std::string_view snapshot, std::string_view asset) const {
    return filled(t("{snapshot} needs a capture that is not here ({asset}), so nothing was changed.",
                    "{snapshot} a besoin d’une capture absente ({asset}), donc rien n’a changé."),
                  {{"{snapshot}", snapshot}, {"{asset}", asset}});
}

// The error goes in parentheses in the middle of the sentence, so it reads best as a short
// fragment.
std::string PresetNotices::snapshotNotBuilt(std::string_view snapshot, std::string_view gear,
                                            std::string_view error) const {
    return filled(t("{snapshot} needs {gear}, which could not be built ({error}), so nothing was changed.",
                    "{snapshot} a besoin de {gear}, qui n’a pas pu être construit ({error}), donc rien n’a changé."),
                  {{"{snapshot}", snapshot}, {"{gear}", gear}, {"{error}", error}});
}

// Does not look at whether the name is taken or is already a copy: "Lead copy" becomes "Lead copy
// copy".
std::string PresetNotices::copyName(std::string_view name) const {
    return filled(t("{name} copy", "{name} (copie)"), {{"{name}", name}});
}

std::string PresetNotices::sessionNeedsTone3000() const {
    return t("The last session needs TONE3000 models. Load a saved preset to reconnect.",
             "La dernière session nécessite des modèles TONE3000. Chargez un preset enregistré pour vous reconnecter.");
}

// Names the gear left out, joined by commas only. The number of entries chooses singular or
// plural, and an empty list would give a plural sentence with no names, so it is meant for one or
// more.
std::string PresetNotices::sessionBackWithout(const std::vector<std::string>& gear) const {
    std::string names;
    for (const std::string& name : gear) names += (names.empty() ? "" : ", ") + name;
    const bool one = gear.size() == 1;
    // The verb travels with the pronoun because French puts half of its negation there: "il n’est"
    // is completed by "plus là" in the sentence, as "it is" is by "not here any more".
    const std::string pronoun = one ? t("it is", "il n’est") : t("they are", "ils ne sont");
    return filled(t("The last session is back without {gear}: {pronoun} not here any more. It is kept as it was "
                    "until you load a preset.",
                    "La dernière session est revenue sans {gear} : {pronoun} plus là. Elle est gardée telle "
                    "quelle jusqu’à ce que vous chargiez un preset."),
                  {{"{gear}", names}, {"{pronoun}", pronoun}});
}

// ---- the notices of the store's failures (store_failures.hpp) ----

std::string StoreNotices::problem(const PresetProblem& problem) const {
    // The three numbers are converted up front, though not every kind uses them all: where serves
    // the kinds about one block or snapshot, limit the kinds that exceed a maximum. They are
    // printed as they come, with no offset, so whoever fills where decides if counting starts at 0
    // or 1.
    const std::string value = std::to_string(problem.value);
    const std::string limit = std::to_string(problem.limit);
    const std::string where = std::to_string(problem.where);
    // Starts with a space because it is appended directly after the full stop of each message.
    const std::string unchanged = t(" Nothing was changed.", " Rien n’a changé.");
    switch (problem.kind) {
        case PresetProblem::Kind::snapshots:
            return t("This preset holds ", "Ce preset contient ") + value +
                   t(" snapshots, more than the ", " instantanés, plus que les ") + limit +
                   t(" a preset may hold.", " qu’un preset peut contenir.") + unchanged;
        // With a value of 40 and a limit of 32 this reads "This preset holds 40 blocks, more than
        // the 32 a rig may hold. Nothing was changed."
        case PresetProblem::Kind::blocks:
            return t("This preset holds ", "Ce preset contient ") + value + t(" blocks, more than the ", " blocs, plus que les ") +
                   limit + t(" a rig may hold.", " qu’un rig peut contenir.") + unchanged;
        case PresetProblem::Kind::snapshotBlocks:
            return t("Snapshot ", "L’instantané ") + where + t(" of this preset names ", " de ce preset nomme ") + value +
                   t(" blocks, more than the ", " blocs, plus que les ") + limit +
                   t(" a rig may hold.", " qu’un rig peut contenir.") + unchanged;
        // The limit is not used: the allowed values are a fixed set written into the text, which
        // must be edited in both languages, here and in why, if that set changes.
        case PresetProblem::Kind::oversampling:
            return t("Block ", "Le bloc ") + where + t(" of this preset has the oversampling ", " de ce preset a le suréchantillonnage ") +
                   value + t(": it may be 1, 2, 4 or 8.", " : il peut être 1, 2, 4 ou 8.") + unchanged;
        case PresetProblem::Kind::position:
            return t("Snapshot ", "L’instantané ") + where + t(" of this preset names the place ", " de ce preset nomme la place ") +
                   value + t(", which is not in the rig.", ", qui n’est pas dans le rig.") + unchanged;
    }
    // Reached only when the kind is none of the cases above, so a kind added without a case gets
    // this general sentence.
    return t("This preset cannot be read.", "Ce preset ne peut pas être lu.") + unchanged;
}

// The gear is named only when its name is known; an empty name would leave empty quotation marks,
// so it takes a sentence of its own.
std::string StoreNotices::damaged(const DamagedAsset& damaged) const {
    if (damaged.name.empty())
        return t("This preset file cannot be opened: a piece of gear in it was changed after the file was saved.",
                 "Ce fichier de preset ne peut pas être ouvert : une pièce du matériel qu’il contient a été "
                 "modifiée après l’enregistrement du fichier.") +
               t(" Nothing was changed.", " Rien n’a changé.");
    return t("This preset file cannot be opened: its gear “", "Ce fichier de preset ne peut pas être ouvert : "
                                                             "son matériel « ") +
           damaged.name +
           t("” was changed after the file was saved.", " » a été modifié après l’enregistrement du fichier.") +
           t(" Nothing was changed.", " Rien n’a changé.");
}

// A system error code of 0 means there is no system failure to put into words, so the failure's
// own message is passed on untranslated. Otherwise the reason is made in the user's language and
// converted from Qt's string to UTF-8, the form the rest of the text is joined in.
std::string StoreNotices::writeReason(const FileSystemError& failure) const {
    if (systemErrorOf(failure) == 0) return failure.message;
    return writeFailureReason(failure, S(french_)).toStdString();
}

// The reason lands between a colon and a full stop that this method adds, as in sessionNotKept and
// takeNotKept.
std::string StoreNotices::notKept(std::string_view name, const FileSystemError& failure) const {
    return std::string(name) + t(" could not be kept: ", " n’a pas pu être gardé : ") + writeReason(failure) +
           t(". Try again once that is mended.", ". Réessayez une fois cela réglé.");
}

std::string StoreNotices::sessionNotKept(const FileSystemError& failure) const {
    return t("The session could not be kept: ", "La session n’a pas pu être gardée : ") + writeReason(failure) +
           t(". The rig stays as it is and is kept at the next change once that is mended.",
             ". Le rig reste tel quel et sera gardé au prochain changement une fois cela réglé.");
}

// Finds the type of a stored exception by throwing it again and catching it, then words it as a
// fragment to follow "could not be read: ". The exception passed in does not leave this method: a
// type without its own handler ends at the general reason on the last line.
std::string StoreNotices::why(const std::exception_ptr& failure) const {
    try {
        // Rethrowing a null pointer is not allowed, so null skips the throw and falls through to
        // the general reason.
        if (failure) std::rethrow_exception(failure);
    } catch (const PresetProblem& problem) {
        const std::string value = std::to_string(problem.value);
        const std::string limit = std::to_string(problem.limit);
        const std::string where = std::to_string(problem.where);
        // The same kinds as in problem, but as fragments without "Nothing was changed". A new kind
        // needs a case in both; without one here, control leaves the handler and reaches the last
        // line.
        switch (problem.kind) {
            case PresetProblem::Kind::snapshots:
                return filled(t("it holds {value} snapshots, more than the {limit} a preset may hold",
                                "il contient {value} instantanés, plus que les {limit} qu’un preset peut contenir"),
                              {{"{value}", value}, {"{limit}", limit}});
            case PresetProblem::Kind::blocks:
                return filled(t("it holds {value} blocks, more than the {limit} a rig may hold",
                                "il contient {value} blocs, plus que les {limit} qu’un rig peut contenir"),
                              {{"{value}", value}, {"{limit}", limit}});
            case PresetProblem::Kind::snapshotBlocks:
                return filled(t("its snapshot {where} names {value} blocks, more than the {limit} a rig may hold",
                                "son instantané {where} nomme {value} blocs, plus que les {limit} qu’un rig peut "
                                "contenir"),
                              {{"{where}", where}, {"{value}", value}, {"{limit}", limit}});
            case PresetProblem::Kind::oversampling:
                return filled(t("its block {where} has the oversampling {value}, out of its range: it may be 1, 2, 4 "
                                "or 8",
                                "son bloc {where} a le suréchantillonnage {value}, hors de sa plage : il peut être 1, "
                                "2, 4 ou 8"),
                              {{"{where}", where}, {"{value}", value}});
            case PresetProblem::Kind::position:
                return filled(t("its snapshot {where} names the place {value}, out of the rig",
                                "son instantané {where} nomme la place {value}, hors du rig"),
                              {{"{where}", where}, {"{value}", value}});
        }
    } catch (const FileTooLarge& large) {
        // The size shown is the limit the app reads up to, not the size of the file.
        return filled(t("it is larger than the {size} MB the app reads of such a file",
                        "il dépasse les {size} Mo que l’app lit d’un tel fichier"),
                      {{"{size}", std::to_string(megabytesOf(large.largest))}});
    } catch (const SystemFileError& refused) {
        // The reason in the user's language: the system's own text is English only.
        std::string reason;
        // The codes are errno values. The two permission codes share one wording, and a code
        // without a case is shown by number: 24 gives "error 24".
        switch (refused.code) {
            case EACCES:
            case EPERM:
                reason = t("permission denied", "permission refusée");
                break;
            case EIO:
                reason = t("the disk reported an error", "le disque a signalé une erreur");
                break;
            case EISDIR:
                reason = t("it is a folder", "c’est un dossier");
                break;
            case ENOMEM:
                reason = t("not enough memory", "la mémoire manque");
                break;
            default:
                reason = t("error ", "erreur ") + std::to_string(refused.code);
        }
        return t("the system would not read it (", "le système refuse de le lire (") + reason + ")";
    } catch (...) {
    }
    // Common end for a null failure, an exception of another type, and a preset problem whose kind
    // has no case.
    return t("its content is damaged", "son contenu est endommagé");
}

// Says that the board starts without the session, so it fits when no other copy of the rig could
// be used; sessionSetAsideFromCopy is its counterpart for when one could.
std::string StoreNotices::sessionSetAside(std::string_view kept, std::string_view why) const {
    return filled(t("The last session (session.json) could not be read: {why}. It was kept beside it as {kept}, and "
                    "the board starts without it.",
                    "La dernière session (session.json) n’a pas pu être lue : {why}. Elle a été gardée à côté sous "
                    "{kept}, et le rig démarre sans elle."),
                  {{"{why}", why}, {"{kept}", kept}});
}

std::string StoreNotices::sessionSetAsideFromCopy(std::string_view kept, std::string_view why) const {
    return filled(t("The last session (session.json) could not be read: {why}. It was kept beside it as {kept}, and "
                    "the board starts with the last rig that could be read.",
                    "La dernière session (session.json) n’a pas pu être lue : {why}. Elle a été gardée à côté sous "
                    "{kept}, et le rig démarre avec le dernier rig qui a pu être lu."),
                  {{"{why}", why}, {"{kept}", kept}});
}

// Builds one sentence from the entry's description, the file's name derived from the kept name,
// the reason, and the kept name itself.
std::string StoreNotices::recordSetAside(std::string_view entry, std::string_view kept, std::string_view why) const {
    // What each record holds, in the user's words; a name the app does not know is told as it is.
    struct Held {
        std::string_view entry, english, french;
    };
    // Matched by exact entry name, so a renamed record must be renamed here too or the user sees
    // its bare entry name.
    static constexpr Held held[] = {
        {sessionCopyEntry, "a second copy of the last session", "une seconde copie de la dernière session"},
        {"session_options", "the start-up options", "les options de démarrage"},
        {"midi", "the MIDI controller's mappings", "les réglages du contrôleur MIDI"},
        {"calibration", "the input calibrations", "les calibrations des entrées"},
        {"tone3000-library", "the downloaded TONE3000 captures", "les captures TONE3000 téléchargées"},
        {"shell", "the app's pages as they were left", "les pages de l’app telles qu’elles ont été laissées"},
        {"appearance", "the appearance", "l’apparence"},
        {"account", "the account", "le compte"},
        {"progress_sync", "the state of the progress sync", "l’état de la synchronisation des progrès"},
        {"progress", "the practice history", "l’historique de pratique"},
        {"lessons", "the lessons' state", "l’état des leçons"},
        {"arrangements", "the arrangements", "les arrangements"},
    };
    // Starts as the entry's own name, which stays if the table has no match.
    std::string what(entry);
    for (const Held& record : held)
        if (record.entry == entry) what = t(record.english, record.french);
    // The file's own name: the kept name without what setting it aside appended.
    const std::string_view file = kept.substr(0, kept.rfind(".damaged"));
    // For a kept name of "midi.json.damaged" the file is "midi.json". If ".damaged" does not
    // occur, rfind gives npos and substr returns the whole name, so file and kept read the same.
    return filled(t("{file}, where the app keeps {what}, could not be read: {why}. It was set aside as {kept}.",
                    "{file}, où l’app garde {what}, n’a pas pu être lu : {why}. Il a été mis de côté sous {kept}."),
                  {{"{file}", file}, {"{what}", what}, {"{why}", why}, {"{kept}", kept}});
}

// The whole-sentence form of the size reason in why, for a file whose reading was refused
// outright. It too shows the limit and not the file's own size.
std::string StoreNotices::tooLarge(const FileTooLarge& large) const {
    return filled(t("This file is larger than the {size} MB the app reads of such a file, so it was not read. Nothing "
                    "was changed.",
                    "Ce fichier dépasse les {size} Mo que l’app lit d’un tel fichier : il n’a pas été lu. Rien n’a "
                    "changé."),
                  {{"{size}", std::to_string(megabytesOf(large.largest))}});
}

// Promises that the take is still there to be kept again, so the caller must hold on to it after
// the failed write.
std::string StoreNotices::takeNotKept(const FileSystemError& failure) const {
    return t("The take could not be kept: ", "La prise n’a pas pu être gardée : ") + writeReason(failure) +
           t(". It stays here, to keep once that is mended.", ". Elle reste là, à garder une fois cela réglé.");
}

}  // namespace ondrel::app
