/*
 * Carries an Account for everything beneath it and lets any object search upward for the nearest
 * scope, where the search ends even if that scope holds no account.
 */
#include "app/ui/account/account_scope.hpp"

#include "app/server/account.hpp"

namespace ondrel::app {

AccountScope::AccountScope(QQuickItem* parent) : QQuickItem(parent) {}

QObject* AccountScope::accountObject() const { return account_.data(); }

void AccountScope::setAccount(QObject* account) {
    Account* a = qobject_cast<Account*>(account);
    if (a == account_) return;
    disconnect(listener_);
    account_ = a;
    if (account_) listener_ = connect(account_, &Account::changed, this, &AccountScope::accountChanged);
    emit accountChanged();
}

Account* AccountScope::maybeOf(const QObject* context) {
    for (const QObject* at = context; at != nullptr;) {
        if (const auto* scope = qobject_cast<const AccountScope*>(at)) return scope->account();
        const auto* item = qobject_cast<const QQuickItem*>(at);
        // An item without a visual parent, or an object that is no item, continues through its
        // QObject parent.
        at = item != nullptr && item->parentItem() != nullptr ? item->parentItem() : at->parent();
    }
    return nullptr;
}

}  // namespace ondrel::app
