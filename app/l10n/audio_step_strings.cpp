/*
 * Supplies the labels of a sound player and the messages for sounds that cannot be played. Each
 * call builds a new QString and keeps nothing, so a text already on screen changes language only
 * when it is asked for again. The language comes from the S object around this part, by way of
 * french(). Messages are either fixed, chosen by a MediumProblem value, or completed with a reason
 * or a number from the caller.
 */
#include "app/l10n/audio_step_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

// Casts down to the enclosing S and asks it, with no virtual call. This is valid only while the
// object really is the base part of an S; on any other object the behaviour would be undefined.
bool AudioStepStrings::french() const {
    return static_cast<const S&>(*this).french();
}

QString AudioStepStrings::soundLoading() const {
    return french() ? QStringLiteral("Chargement du son…")
                    : QStringLiteral("Loading the sound…");
}

QString AudioStepStrings::soundPlay() const {
    return french() ? QStringLiteral("Lire")
                    : QStringLiteral("Play");
}

// The word is the same in both languages, so the flag is not read.
QString AudioStepStrings::soundPause() const {
    return QStringLiteral("Pause");
}

QString AudioStepStrings::soundRestart() const {
    return french() ? QStringLiteral("Au début")
                    : QStringLiteral("From the start");
}

QString AudioStepStrings::soundLoop() const {
    return french() ? QStringLiteral("En boucle")
                    : QStringLiteral("Loop");
}

// Takes a whole percentage, not a ratio: 75 gives "Vitesse 75 %" or "Speed 75 %", while a ratio of
// 1 for normal speed would read "1 %".
QString AudioStepStrings::soundSpeed(int percent) const {
    return french() ? QStringLiteral("Vitesse ") + QString::number(percent) + QStringLiteral(" %")
                    : QStringLiteral("Speed ") + QString::number(percent) + QStringLiteral(" %");
}

QString AudioStepStrings::soundPitchKept() const {
    return french() ? QStringLiteral("Ralenti, il garde sa hauteur.")
                    : QStringLiteral("Slowed, it keeps its pitch.");
}

QString AudioStepStrings::soundUnplayable() const {
    return french() ? QStringLiteral("Ce moteur ne lit pas les fichiers son.")
                    : QStringLiteral("This engine cannot play sound files.");
}

// The reason is appended as it comes, neither translated nor closed with a full stop, so a French
// sentence can end in a reason worded in another language.
QString AudioStepStrings::soundRefused(const QString& reason) const {
    return french() ? QStringLiteral("Le moteur ne l’a pas lu : ") + reason
                    : QStringLiteral("The engine would not play it: ") + reason;
}

// Picks a whole sentence per problem, so the caller needs no text of its own. Without a default
// case, a compiler that checks enum switches can point out a new enumerator that has no message
// yet.
QString AudioStepStrings::mediumProblem(MediumProblem problem) const {
    const bool fr = french();
    switch (problem) {
    case MediumProblem::notDownloaded:
        return fr ? QStringLiteral("Ce son n’est pas encore téléchargé : il vient avec les leçons, une fois connecté.")
                  : QStringLiteral("This sound is not downloaded yet: it comes with the lessons, once connected.");
    case MediumProblem::notOnServer:
        return fr ? QStringLiteral("Ce son n’est pas sur le serveur.") : QStringLiteral("This sound is not on the server.");
    case MediumProblem::damaged:
        return fr ? QStringLiteral("Ce son est arrivé abîmé (ce n’est pas le fichier que sa leçon nomme) ; il est téléchargé à nouveau avec les leçons.")
                  : QStringLiteral("This sound came damaged (it is not the file its lesson names); it is downloaded again with the lessons.");
    case MediumProblem::noServer:
        return fr ? QStringLiteral("Ce son n’est pas téléchargé, et cette version de l’app n’a pas de serveur d’où le télécharger.")
                  : QStringLiteral("This sound is not downloaded, and this build of the app has no server to download it from.");
    case MediumProblem::otherLanguage:
        return fr ? QStringLiteral("Ce son n’a pas encore de version dans cette langue.")
                  : QStringLiteral("This sound has no version in this language yet.");
    }
    // Reached only by a value that none of the cases name. The result is then a null QString,
    // which shows as no text.
    return {};
}

}  // namespace ondrel::app
