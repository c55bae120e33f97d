/*
 * Supplies the texts of the account pages in French or English, and turns server failures into
 * sentences for the user. The texts pick their language through french(), which asks the complete
 * strings object at the time of the call, so nothing is cached here. Names, addresses and block
 * numbers are joined in by plain concatenation. accountField explains what is wrong with one field
 * of a form, while accountFailure explains why a whole request failed; both end in a general
 * sentence for what they do not recognise.
 */
#include "app/l10n/account_strings.hpp"

#include "app/l10n/strings.hpp"
#include "app/l10n/text_format.hpp"

#include <algorithm>

namespace ondrel::app {

namespace {

// Writes the numbers as they come, without sorting or shifting them: 2 and 5 give "2, 5". An empty
// list gives an empty text.
QString joined(const QList<int>& numbers) {
    QStringList texts;
    for (int n : numbers) texts << QString::number(n);
    return texts.join(QStringLiteral(", "));
}

}  // namespace

// The language is known to S, the class built on this one, so the object is cast down to it. This
// holds only while the object really is an S, and S must have a french() of its own, or this
// function would call itself without end.
bool AccountStrings::french() const {
    return static_cast<const S&>(*this).french();
}

QString AccountStrings::accountSection() const {
    return french() ? QStringLiteral("Compte")
                    : QStringLiteral("Account");
}

// Says what an account adds and also what works without one; a feature that came to need an
// account would make both versions untrue.
QString AccountStrings::accountWhatFor() const {
    return french() ? QStringLiteral("Un compte garde tes presets en ligne et ta progression dans les leçons sur chaque appareil où tu te connectes. Il n’est pas nécessaire : les leçons, le rig, les outils et la voix marchent sans.")
                    : QStringLiteral("An account keeps your presets online and your progress in lessons on every device you sign in on. You do not need one: the lessons, the rig, the tools and the voice work without it.");
}

QString AccountStrings::accountSignIn() const {
    return french() ? QStringLiteral("Se connecter")
                    : QStringLiteral("Sign in");
}

QString AccountStrings::accountCreate() const {
    return french() ? QStringLiteral("Créer un compte")
                    : QStringLiteral("Create an account");
}

QString AccountStrings::accountEmail() const {
    return french() ? QStringLiteral("E-mail")
                    : QStringLiteral("Email");
}

QString AccountStrings::accountPassword() const {
    return french() ? QStringLiteral("Mot de passe")
                    : QStringLiteral("Password");
}

QString AccountStrings::accountInvite() const {
    return french() ? QStringLiteral("Code d’invitation")
                    : QStringLiteral("Invitation code");
}

// Shows the shape of a code, two groups of five with a hyphen, and is the same in both languages,
// so french() is not asked.
QString AccountStrings::accountInviteHint() const {
    return QStringLiteral("XXXXX-XXXXX");
}

QString AccountStrings::accountInviteHelp() const {
    return french() ? QStringLiteral("Pendant la bêta, un compte se crée avec le code d’une invitation.")
                    : QStringLiteral("During the beta, an account is made with the code of an invitation.");
}

// A promise about data: what is kept online can be lost with the password, what is on the device
// cannot. Keep the two languages equal in this when changing either.
QString AccountStrings::accountNoRecovery() const {
    return french() ? QStringLiteral("Il n’y a pas encore de récupération du mot de passe : un mot de passe oublié perd les presets et la progression gardés en ligne, jamais ce qui est sur cet appareil.")
                    : QStringLiteral("There is no password recovery yet: a forgotten password loses the presets and the progress kept online, never what is on this device.");
}

// Tells the user that progress leaves the device and where to stop it, so it must stay in step
// with the switch on the account page.
QString AccountStrings::accountProgressSent() const {
    return french() ? QStringLiteral("Connecté, ta progression dans les leçons est envoyée au serveur, pour que tes autres appareils l’aient. Tu peux l’arrêter sur cette page.")
                    : QStringLiteral("Signed in, your progress in lessons is sent to the server, so that your other devices have it. You can turn that off on this page.");
}

// The address is appended, not put in through a placeholder, so a percent sign in it is shown as
// it is.
QString AccountStrings::accountSignedInAs(const QString& address) const {
    return french() ? QStringLiteral("Connecté en tant que ") + address
                    : QStringLiteral("Signed in as ") + address;
}

QString AccountStrings::accountSyncProgress() const {
    return french() ? QStringLiteral("Progression sur chaque appareil")
                    : QStringLiteral("Progress on every device");
}

QString AccountStrings::accountSyncProgressOn() const {
    return french() ? QStringLiteral("Ta progression dans les leçons est envoyée au serveur et réunie avec celle de tes autres appareils.")
                    : QStringLiteral("Your progress in lessons is sent to the server and merged with that of your other devices.");
}

// Counterpart of accountSyncProgressOn. Switching off ends the sending but removes nothing from
// the server; the text says so because erasing is a separate action.
QString AccountStrings::accountSyncProgressOff() const {
    return french() ? QStringLiteral("Cet appareil garde sa progression pour lui. Ce que le serveur en a reste jusqu’à ce que tu l’effaces.")
                    : QStringLiteral("This device keeps its progress to itself. What the server holds stays until you erase it.");
}

QString AccountStrings::accountSyncing() const {
    return french() ? QStringLiteral("Synchronisation…")
                    : QStringLiteral("Synchronising…");
}

QString AccountStrings::accountSynced() const {
    return french() ? QStringLiteral("À jour.")
                    : QStringLiteral("Up to date.");
}

// The closing ellipsis is the usual sign that a further step follows before anything is erased;
// the Body and Confirm texts below belong to that step.
QString AccountStrings::accountEraseServerProgress() const {
    return french() ? QStringLiteral("Effacer ma progression sur le serveur…")
                    : QStringLiteral("Erase my progress on the server…");
}

// Warns that the erasure need not last: a device that still syncs sends its own progress again.
QString AccountStrings::accountEraseServerProgressBody() const {
    return french() ? QStringLiteral("Ce que le serveur a de ta progression est effacé. Chaque appareil garde la sienne ; un appareil qui se synchronise renvoie la sienne.")
                    : QStringLiteral("What the server holds of your progress is erased. Each device keeps its own; one that syncs sends its own again.");
}

QString AccountStrings::accountEraseServerProgressConfirm() const {
    return french() ? QStringLiteral("Effacer")
                    : QStringLiteral("Erase");
}

QString AccountStrings::accountServerProgressErased() const {
    return french() ? QStringLiteral("Ta progression sur le serveur a été effacée.")
                    : QStringLiteral("Your progress on the server was erased.");
}

QString AccountStrings::accountEraseKeepsServer() const {
    return french() ? QStringLiteral("Ta progression gardée sur le serveur n’est pas effacée : efface-la depuis la page Compte.")
                    : QStringLiteral("Your progress kept on the server is not erased: erase it from the Account page.");
}

QString AccountStrings::accountSignOut() const {
    return french() ? QStringLiteral("Se déconnecter")
                    : QStringLiteral("Sign out");
}

QString AccountStrings::accountDelete() const {
    return french() ? QStringLiteral("Supprimer le compte…")
                    : QStringLiteral("Delete the account…");
}

QString AccountStrings::accountDeleteTitle() const {
    return french() ? QStringLiteral("Supprimer le compte ?")
                    : QStringLiteral("Delete the account?");
}

// Lists both what goes and what stays, so a change in what the server deletes needs a change here
// in both languages.
QString AccountStrings::accountDeleteBody() const {
    return french() ? QStringLiteral("Le compte s’en va, et avec lui tout ce que le serveur en garde : les presets mis en ligne et la progression. Tout ce qui est sur cet appareil reste : tes presets, ta progression, tes enregistrements.")
                    : QStringLiteral("The account goes, and with it all the server keeps of it: the presets put online and the progress. Everything on this device stays: your presets, your progress, your recordings.");
}

// Spells out the consequence in the user's own voice, unlike the one-word accountDeleteConfirm.
QString AccountStrings::accountDeleteSure() const {
    return french() ? QStringLiteral("Supprimer mon compte et ce que le serveur en garde")
                    : QStringLiteral("Delete my account and what the server keeps of it");
}

QString AccountStrings::accountDeleteConfirm() const {
    return french() ? QStringLiteral("Supprimer")
                    : QStringLiteral("Delete");
}

QString AccountStrings::accountDeleted() const {
    return french() ? QStringLiteral("Le compte a été supprimé. Tout ce qui est sur cet appareil reste.")
                    : QStringLiteral("The account was deleted. Everything on this device stays.");
}

// Also returned by accountFailure for the code `unauthorized`, so the wording has to fit a request
// that was refused as well as a notice shown by itself.
QString AccountStrings::accountSignedOutByServer() const {
    return french() ? QStringLiteral("Le serveur ne prend plus cette connexion (expirée ou révoquée) : tu es déconnecté. Tout ce qui est sur cet appareil reste.")
                    : QStringLiteral("The server no longer takes this sign-in (it expired or was revoked): you are signed out. Everything on this device stays.");
}

QString AccountStrings::accountOnline() const {
    return french() ? QStringLiteral("En ligne")
                    : QStringLiteral("Online");
}

QString AccountStrings::accountOnDevice() const {
    return french() ? QStringLiteral("Sur cet appareil")
                    : QStringLiteral("On this device");
}

// The words between asterisks name a menu entry and must equal the text of accountPutOnline in the
// same language. The asterisks are part of the returned text; nothing here removes them.
QString AccountStrings::accountNoneOnline() const {
    return french() ? QStringLiteral("Aucun preset en ligne. *Mettre en ligne*, dans le menu d’un preset, en envoie une copie.")
                    : QStringLiteral("No preset online yet. *Put online* in a preset’s menu sends a copy.");
}

QString AccountStrings::accountPutOnline() const {
    return french() ? QStringLiteral("Mettre en ligne")
                    : QStringLiteral("Put online");
}

// The name is set between the quotation marks of the language, « » or “ ”, and goes in unchanged.
// The second sentence tells the user that the gear files do not travel with the preset.
QString AccountStrings::accountPutOnlineDone(const QString& name) const {
    return french() ? QStringLiteral("« ") + name + QStringLiteral(" » est en ligne. Ses captures et circuits restent sur cet appareil.")
                    : QStringLiteral("“") + name + QStringLiteral("” is online. Its captures and circuits stay on this device.");
}

QString AccountStrings::accountDownload() const {
    return french() ? QStringLiteral("Télécharger sur cet appareil")
                    : QStringLiteral("Download to this device");
}

QString AccountStrings::accountDownloaded(const QString& name) const {
    return french() ? QStringLiteral("« ") + name + QStringLiteral(" » est sur cet appareil.")
                    : QStringLiteral("“") + name + QStringLiteral("” is on this device.");
}

// A question, as the local preset of that name would be overwritten. The wording in both languages
// has to leave clear which copy is lost.
QString AccountStrings::accountReplaceLocal(const QString& name) const {
    return french() ? QStringLiteral("Un preset « ") + name + QStringLiteral(" » est sur cet appareil. Le remplacer par celui en ligne ?")
                    : QStringLiteral("A preset “") + name + QStringLiteral("” is on this device. Replace it with the online one?");
}

// Blocks 2 and 5 read as "the gear of block 2, 5". The sentence is built for at least one number;
// an empty list would leave a gap where the numbers go.
QString AccountStrings::accountMissingBlocks(const QList<int>& blocks) const {
    return french() ? QStringLiteral("Pas sur cet appareil : le matériel du bloc ") + joined(blocks) + QStringLiteral(". Le preset se charge une fois qu’il est là.")
                    : QStringLiteral("Not on this device: the gear of block ") + joined(blocks) + QStringLiteral(". The preset loads once it is here.");
}

QString AccountStrings::accountDeleteOnline(const QString& name) const {
    return french() ? QStringLiteral("Supprimer « ") + name + QStringLiteral(" » en ligne ? Les presets de cet appareil restent.")
                    : QStringLiteral("Delete “") + name + QStringLiteral("” online? The presets on this device stay.");
}

// Translates the server's English message about a form field into the app's own words. Only the
// first message is used. The comparisons depend on the server's exact wording, so a message
// reworded there falls through to a more general answer.
QString AccountStrings::accountField(const QString& field, const QStringList& messages) const {
    const bool fr = french();
    // With no messages, first is empty and matches none of the texts below: the invite field then
    // gets its own general answer, other fields get "Not valid."
    const QString first = messages.isEmpty() ? QString() : messages.first();
    // Tested before the field is looked at, so an empty value gets the same answer in whichever
    // field it occurs.
    if (first == u"can't be blank") return fr ? QStringLiteral("Nécessaire.") : QStringLiteral("Needed.");
    if (field == u"email" && first == u"is not an email address")
        return fr ? QStringLiteral("Ce n’est pas une adresse e-mail.") : QStringLiteral("This is not an email address.");
    if (field == u"email" && first == u"has already been taken")
        return fr ? QStringLiteral("Un compte a déjà cette adresse : connecte-toi plutôt.")
                  : QStringLiteral("An account already has this address: sign in instead.");
    // Just the start of the message is compared, and the number after it is not read. The 10 here
    // and the 1024 below are fixed in the texts, so they must be changed together with the
    // server's limits.
    if (field == u"password" && first.startsWith(u"should be at least"))
        return fr ? QStringLiteral("Au moins 10 caractères.") : QStringLiteral("At least 10 characters.");
    if (field == u"password" && first.startsWith(u"should be at most"))
        return fr ? QStringLiteral("Au plus 1024 caractères.") : QStringLiteral("At most 1024 characters.");
    // This branch returns in each case: an invite message that is neither "used" nor "expired"
    // counts as a wrong code and does not reach the last line.
    if (field == u"invite") {
        if (first == u"has already been used")
            return fr ? QStringLiteral("Cette invitation a déjà servi.") : QStringLiteral("This invitation has already been used.");
        if (first == u"has expired") return fr ? QStringLiteral("Cette invitation a expiré.") : QStringLiteral("This invitation has expired.");
        return fr ? QStringLiteral("Ce n’est pas un code d’invitation.") : QStringLiteral("This is not an invitation code.");
    }
    return fr ? QStringLiteral("Pas valable.") : QStringLiteral("Not valid.");
}

// Chooses the sentence by the failure's code. The codes are compared whole, so the order of the
// tests does not matter, and a code without a sentence of its own is handled at the end.
QString AccountStrings::accountFailure(const ServerFailure& failure) const {
    const bool fr = french();
    const QString& code = failure.code;
    if (code == u"offline")
        return fr ? QStringLiteral("Le serveur ne répond pas. Vérifie la connexion et réessaie.")
                  : QStringLiteral("The server cannot be reached. Check the connection and try again.");
    if (code == u"invalid_credentials")
        return fr ? QStringLiteral("L’adresse ou le mot de passe est faux.") : QStringLiteral("The address or the password is wrong.");
    if (code == u"too_many_attempts") {
        // Worked out before the language is chosen, so both versions name the same number of
        // minutes.
        const QString minutes = QString::number(_minutes(failure));
        return fr ? QStringLiteral("Trop d’essais avec cette adresse : attends ") + minutes + QStringLiteral(" min et réessaie.")
                  : QStringLiteral("Too many tries with this address: wait ") + minutes + QStringLiteral(" min and try again.");
    }
    // Shares the text for a sign-in ended by the server, so the user reads the same explanation
    // wherever it comes up.
    if (code == u"unauthorized") return accountSignedOutByServer();
    if (code == u"limit_reached")
        return fr ? QStringLiteral("Le serveur n’en garde pas plus pour ce compte.")
                  : QStringLiteral("The server keeps no more of them for this account.");
    if (code == u"not_found") return fr ? QStringLiteral("Le serveur ne l’a plus.") : QStringLiteral("The server no longer has it.");
    if (code == u"invalid")
        return fr ? QStringLiteral("Le serveur ne l’a pas pris : quelque chose n’y est pas valable.")
                  : QStringLiteral("The server did not take it: something in it is not valid.");
    if (code == u"payload_too_large")
        return fr ? QStringLiteral("C’est trop gros pour le serveur.") : QStringLiteral("It is too large for the server.");
    // The unknown code is shown in parentheses, which gives the user something to quote when
    // asking for help.
    return fr ? QStringLiteral("Le serveur n’a pas pu le faire (") + code + QStringLiteral("). Réessaie plus tard.")
              : QStringLiteral("The server could not do it (") + code + QStringLiteral("). Try again later.");
}

// Turns the server's waiting time in seconds into whole minutes for the sentence above, with a
// result of at least 1.
long long AccountStrings::_minutes(const ServerFailure& failure) {
    // Without a waiting time from the server, 60 seconds are assumed, which gives 1 minute.
    const int seconds = failure.retryAfter.value_or(60);
    // Dividing by 60.0 keeps the fraction for rounding: 90 s is 1.5 and gives 2, 89 s gives 1. 20
    // s rounds to 0 and is raised to 1, so the user is not told to wait 0 minutes; the same bound
    // catches negative values. The upper bound is 1048576. std::clamp takes one type for its three
    // arguments, hence the LL suffixes.
    return std::clamp(text_format::roundHalfAway(seconds / 60.0), 1LL, 1LL << 20);
}

}  // namespace ondrel::app
