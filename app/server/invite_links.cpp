/*
 * Reads the invitation code out of links and keeps the last one caught. The start route fills
 * code_ in the constructor; later routes that carry a code go through pushed to set, which signals
 * the change.
 */
#include "app/server/invite_links.hpp"

#include <QUrlQuery>

#include <utility>

namespace ondrel::app {

std::optional<QString> inviteCodeOf(const QUrl& uri) {
    const bool appLink = uri.scheme() == appScheme ? uri.host() == QLatin1String("invite")
                                                   : uri.scheme().isEmpty() && (uri.path() == QLatin1String("/invite") ||
                                                                                uri.path() == QLatin1String("invite"));
    if (!appLink) return std::nullopt;
    const QString code = QUrlQuery(uri).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).trimmed();
    if (code.isEmpty()) return std::nullopt;
    return code;
}

InviteLinks::InviteLinks(RouteSource* source, QObject* parent) : InviteNotifier(parent) {
    if (source == nullptr) return;
    source->observe([this](QUrl route) { return pushed(std::move(route)); });
    if (const std::optional<QString> start = source->startRoute()) {
        const QUrl uri(*start, QUrl::StrictMode);
        // Written directly, without set, so a start code emits no changed; readers find it through
        // value().
        if (uri.isValid()) code_ = inviteCodeOf(uri);
    }
}

void InviteLinks::clear() { set(std::nullopt); }

void InviteLinks::set(std::optional<QString> code) {
    // Catching the held code again emits nothing.
    if (code == code_) return;
    code_ = std::move(code);
    emit changed();
}

QCoro::Task<bool> InviteLinks::pushed(QUrl route) {
    if (std::optional<QString> code = inviteCodeOf(route)) {
        set(std::move(code));
        co_return true;
    }
    co_return route.scheme() == appScheme;
}

}  // namespace ondrel::app
