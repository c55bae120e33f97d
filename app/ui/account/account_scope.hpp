#pragma once
// The account above a place in the screen: the root view puts one AccountScope around the whole
// app, and anything below finds the account through maybeOf (the presets dialog, the tools page).
// The scope tells its dependants (accountChanged) whenever the account tells its listeners, so
// bindings on the account are evaluated again.
#include "app/server/account.hpp"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace ondrel::app {

class AccountScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* account READ accountObject WRITE setAccount NOTIFY accountChanged)
  public:
    explicit AccountScope(QQuickItem* parent = nullptr);

    Account* account() const { return account_; }
    QObject* accountObject() const;
    void setAccount(QObject* account);

    // The account of the nearest scope above the item (visual parents, then QObject parents),
    // itself included; none without a scope.
    static Account* maybeOf(const QObject* context);

  signals:
    void accountChanged();

  private:
    QPointer<Account> account_;
    QMetaObject::Connection listener_;
};

}  // namespace ondrel::app
