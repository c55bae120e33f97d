#pragma once

#include <QString>
#include <QStringList>
#include <QList>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of the account page, online presets and server failures. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class AccountStrings {
public:
    QString accountSection() const;
    QString accountWhatFor() const;
    QString accountSignIn() const;
    QString accountCreate() const;
    QString accountEmail() const;
    QString accountPassword() const;
    QString accountInvite() const;
    QString accountInviteHint() const;
    QString accountInviteHelp() const;
    QString accountNoRecovery() const;
    QString accountProgressSent() const;
    QString accountField(const QString& field, const QStringList& messages) const;
    QString accountSignedInAs(const QString& address) const;
    QString accountSyncProgress() const;
    QString accountSyncProgressOn() const;
    QString accountSyncProgressOff() const;
    QString accountSyncing() const;
    QString accountSynced() const;
    QString accountEraseServerProgress() const;
    QString accountEraseServerProgressBody() const;
    QString accountEraseServerProgressConfirm() const;
    QString accountServerProgressErased() const;
    QString accountEraseKeepsServer() const;
    QString accountSignOut() const;
    QString accountDelete() const;
    QString accountDeleteTitle() const;
    QString accountDeleteBody() const;
    QString accountDeleteSure() const;
    QString accountDeleteConfirm() const;
    QString accountDeleted() const;
    QString accountSignedOutByServer() const;
    QString accountOnline() const;
    QString accountOnDevice() const;
    QString accountNoneOnline() const;
    QString accountPutOnline() const;
    QString accountPutOnlineDone(const QString& name) const;
    QString accountDownload() const;
    QString accountDownloaded(const QString& name) const;
    QString accountReplaceLocal(const QString& name) const;
    QString accountMissingBlocks(const QList<int>& blocks) const;
    QString accountDeleteOnline(const QString& name) const;
    QString accountFailure(const ServerFailure& failure) const;

protected:
    AccountStrings() = default;

private:
    bool french() const;
    // The minutes to wait before trying again: the retry-after time (60 s when none), rounded to
    // whole minutes and kept between 1 and 2^20.
    static long long _minutes(const ServerFailure& failure);
};


}  // namespace ondrel::app
