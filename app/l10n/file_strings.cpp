/*
 * Turns a failed file write into a sentence for the user, in two steps. fileWriteReason maps an
 * error code to a short phrase, and the other members put such a phrase after a statement of what
 * was not written. The phrases carry no full stop because those members add it.
 */
#include "app/l10n/file_strings.hpp"

#include "app/l10n/strings.hpp"

#include <cerrno>

namespace ondrel::app {

bool FileStrings::french() const {
    return static_cast<const S&>(*this).french();
}

// Expects an errno value, which the caller must have saved before another call could overwrite it.
// Codes that come down to the same thing for the user share one phrase.
QString FileStrings::fileWriteReason(int code) const {
    const bool fr = french();
    switch (code) {
        case ENOSPC:
        // A used-up quota is worded like a full disk, since either way there is no room left for
        // this user.
        case EDQUOT:
            return fr ? QStringLiteral("Il n’y a plus de place sur le disque") : QStringLiteral("No space left on the disk");
        case EACCES:
        case EPERM:
        // A read-only file system is grouped with missing permissions: in each case the folder
        // cannot be written.
        case EROFS:
            return fr ? QStringLiteral("Le dossier ne peut pas être écrit") : QStringLiteral("The folder cannot be written");
        case ENOENT:
            return fr ? QStringLiteral("Le dossier n’existe pas") : QStringLiteral("The folder does not exist");
        case ENOTDIR:
            return fr ? QStringLiteral("Une partie du chemin n’est pas un dossier")
                      : QStringLiteral("A part of the path is not a folder");
        case EISDIR:
            return fr ? QStringLiteral("Un dossier porte déjà ce nom") : QStringLiteral("A folder already has that name");
        case ENAMETOOLONG:
            return fr ? QStringLiteral("Le nom du fichier est trop long") : QStringLiteral("The file name is too long");
        case EFBIG:
            return fr ? QStringLiteral("Le fichier est trop gros pour ce disque")
                      : QStringLiteral("The file is too large for this disk");
        case EIO:
            return fr ? QStringLiteral("Le disque a signalé une erreur") : QStringLiteral("The disk reported an error");
        case ENXIO:
        case ENODEV:
            return fr ? QStringLiteral("Le disque n’est plus là") : QStringLiteral("The disk is no longer there");
        case EBUSY:
        case ETXTBSY:
            return fr ? QStringLiteral("Le fichier est utilisé ailleurs") : QStringLiteral("The file is in use elsewhere");
        case EMFILE:
        case ENFILE:
            return fr ? QStringLiteral("Trop de fichiers sont ouverts") : QStringLiteral("Too many files are open");
        case ENOMEM:
            return fr ? QStringLiteral("La mémoire manque") : QStringLiteral("Not enough memory");
        // Keeps the number in the text so that an unlisted code can still be identified: 9999
        // gives "The system refused the write (error 9999)". A code of 0 also ends up here, so
        // call this only after a real failure.
        default:
            return fr ? QStringLiteral("Le système a refusé l’écriture (erreur %1)").arg(code)
                      : QStringLiteral("The system refused the write (error %1)").arg(code);
    }
}

// Adds the full stop itself, so reason must come without one. For "take.wav" and the phrase for
// ENOSPC the English result is "take.wav was not saved: No space left on the disk."
QString FileStrings::fileNotSaved(const QString& name, const QString& reason) const {
    return french() ? name + QStringLiteral(" n’a pas été enregistré\u00A0: ") + reason + u'.'
                    : name + QStringLiteral(" was not saved: ") + reason + u'.';
}

QString FileStrings::fileDataNotExported(const QString& reason) const {
    return french() ? QStringLiteral("Tes données n’ont pas été exportées\u00A0: ") + reason + u'.'
                    : QStringLiteral("Your data was not exported: ") + reason + u'.';
}

// Follows the same rule as the two members above: a reason without a closing mark, already in the
// language of the sentence.
QString FileStrings::fileCorpusNotWritten(const QString& reason) const {
    return french() ? QStringLiteral("Le corpus n’a pas pu être écrit\u00A0: ") + reason + u'.'
                    : QStringLiteral("The corpus could not be written: ") + reason + u'.';
}

}  // namespace ondrel::app
