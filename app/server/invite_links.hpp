#pragma once
// Invite links: app links of the scheme "ondrelstudio" with the host "invite", or scheme-less
// links with the path "/invite", carrying an invitation code in the query parameter "code".
// InviteLinks catches the link the app was started with and those handed to the running app, and
// offers the last code to the shell, which passes it to the account.
//
// The routes come through RouteSource, a small interface of ours: nothing on this platform hands
// the app routes, so the shipped app has no source and only tests feed one.
#include "app/ui/app_shell_services.hpp"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace ondrel::app {

// The scheme of the app's links.
inline constexpr QLatin1String appScheme{"ondrelstudio"};

// The code an app link carries, trimmed and as typed (not normalized); none for any other URI and
// for a link whose code is empty.
std::optional<QString> inviteCodeOf(const QUrl& uri);

// The routes the system hands the app: the one it was started with, and later pushed ones.
class RouteSource {
  public:
    // Answers whether a pushed route was handled.
    using Observer = std::function<QCoro::Task<bool>(QUrl route)>;
    virtual ~RouteSource() = default;
    // The route the app was started with, as text; none when there was none.
    virtual std::optional<QString> startRoute() const = 0;
    // Registers the observer of pushed routes.
    virtual void observe(Observer observer) = 0;
};

class InviteLinks final : public InviteNotifier {
    Q_OBJECT
  public:
    // Observes the source's pushed routes and reads its start route; no source, no links.
    explicit InviteLinks(RouteSource* source = nullptr, QObject* parent = nullptr);

    // The last code caught, or none.
    std::optional<QString> value() const override { return code_; }
    void clear() override;
    void set(std::optional<QString> code);

    // A pushed route: handled when it carries a code (which becomes the value), and also when it
    // has the app's scheme without a usable code (swallowed); other routes are left alone.
    QCoro::Task<bool> pushed(QUrl route);

  private:
    std::optional<QString> code_;
};

}  // namespace ondrel::app
