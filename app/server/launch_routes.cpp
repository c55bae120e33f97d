#include "app/server/launch_routes.hpp"

#include "app/server/ids.hpp"

#include <QMetaObject>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>
#include <utility>

namespace ondrel::app {
namespace {

// Far beyond any invite link: a longer argument is not one.
constexpr qsizetype longestLink = 2048;
constexpr std::size_t mostWaiting = 8;
// Far beyond an invitation code's ten characters with their blanks and hyphens.
constexpr qsizetype longestCode = 64;

LinkCheck refused(const char* reason) { return {LinkVerdict::refused, QString::fromLatin1(reason)}; }

void logRefusal(const LinkCheck& check) {
    std::fprintf(stderr, "invite link refused: %s\n", qPrintable(check.reason));
    std::fflush(stderr);
}

}  // namespace

LinkCheck checkLink(const QString& argument) {
    const qsizetype colon = argument.indexOf(QLatin1Char(':'));
    if (colon < 0 || argument.left(colon).compare(appScheme, Qt::CaseInsensitive) != 0) return {};
    if (argument.size() > longestLink) return refused("the link is too long");
    const QUrl uri(argument, QUrl::StrictMode);
    if (!uri.isValid()) return refused("the link does not parse");
    if (uri.host() != QLatin1String("invite") || !uri.userInfo().isEmpty() || uri.port() != -1)
        return refused("the link is not an invite link");
    if (!uri.path().isEmpty() && uri.path() != QLatin1String("/")) return refused("the link has a path");
    if (uri.hasFragment()) return refused("the link has a fragment");
    const QUrlQuery query(uri);
    if (query.allQueryItemValues(QStringLiteral("code")).size() > 1) return refused("the link has more than one code");
    const std::optional<QString> code = inviteCodeOf(uri);
    if (!code) return refused("the link has no code");
    // The code is taken as written (the account page and the server judge it); only what no code
    // can hold is refused: characters beside letters, digits, blanks and hyphens, or a long text.
    if (code->size() > longestCode) return refused("the code is too long");
    for (const QChar c : *code)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-' && c != u' ')
            return refused("the code holds a character no code has");
    return {LinkVerdict::taken, {}};
}

LaunchRoutes::LaunchRoutes(const QStringList& arguments, QObject* parent) : QObject(parent) {
    for (const QString& argument : arguments) {
        const LinkCheck check = checkLink(argument);
        if (check.verdict == LinkVerdict::refused) logRefusal(check);
        if (check.verdict == LinkVerdict::taken && !start_) start_ = argument;
    }
}

void LaunchRoutes::observe(Observer observer) {
    observer_ = std::move(observer);
    // The waiting routes came after the start route, which the observer reads once it observes:
    // they follow it, from the event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            while (observer_ && !waiting_.empty()) {
                const QString route = std::move(waiting_.front());
                waiting_.pop_front();
                hand(route);
            }
        },
        Qt::QueuedConnection);
}

LinkVerdict LaunchRoutes::push(const QString& argument) {
    const LinkCheck check = checkLink(argument);
    if (check.verdict == LinkVerdict::refused) logRefusal(check);
    if (check.verdict != LinkVerdict::taken) return check.verdict;
    if (observer_ && waiting_.empty()) {
        hand(argument);
    } else {
        if (waiting_.size() == mostWaiting) waiting_.pop_front();
        waiting_.push_back(argument);
    }
    return LinkVerdict::taken;
}

void LaunchRoutes::hand(const QString& route) {
    // The observer answers whether it handled the route; a taken link needs no other observer.
    observer_(QUrl(route, QUrl::StrictMode));
}

}  // namespace ondrel::app
