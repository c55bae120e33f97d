#pragma once
// The routes the desktop hands the app on this platform: the program's arguments at start, and the
// arguments of each later start of the program, which the window runner hands to the studio that
// already runs. Only arguments of the app's scheme "ondrelstudio" are routes; every other argument
// is left to whoever reads it. A route is taken only when it is an invite link with a well-formed
// code ("ondrelstudio://invite?code=" and ten characters of the invitation alphabet, hyphens and
// blanks aside): any other link of the scheme is refused, with one "invite link refused: " line
// on standard error that says why (never the code), and has no effect.
#include "app/server/invite_links.hpp"

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

namespace ondrel::app {

enum class LinkVerdict { notALink, taken, refused };

struct LinkCheck {
    LinkVerdict verdict = LinkVerdict::notALink;
    QString reason;  // why a link was refused
};

// What the desktop's link-handling makes of an argument.
LinkCheck checkLink(const QString& argument);

class LaunchRoutes final : public QObject, public RouteSource {
    Q_OBJECT
  public:
    // The start route is the first taken link among the arguments (each refused one is logged).
    explicit LaunchRoutes(const QStringList& arguments, QObject* parent = nullptr);

    std::optional<QString> startRoute() const override { return start_; }
    // Hands the routes pushed before there was an observer to it, in their order, from the event
    // loop (after the observer has read the start route).
    void observe(Observer observer) override;

    // An argument of a later start: taken as a route, refused, or no link. Routes pushed before
    // there is an observer wait for it (the newest few: a flood keeps only the last ones).
    LinkVerdict push(const QString& argument);

  private:
    void hand(const QString& route);

    std::optional<QString> start_;
    Observer observer_;
    std::deque<QString> waiting_;
};

}  // namespace ondrel::app
