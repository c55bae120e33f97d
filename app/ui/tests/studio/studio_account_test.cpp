// The account page in the whole app, as a person uses it: ondrel_studio on the real engine host,
// pointed at a plain-HTTP account server of the test's own on loopback, driven by XTest clicks and
// key presses. The address field takes the keyboard as the page shows and as the form changes, so
// a sign-in and an account creation are typed without a click in a field; Tab goes on to the next
// field and Enter sends the form; the invitation code reaches the server in its normal form. The
// deletion dialog takes the password as it opens, Escape closes it sending nothing, and a key typed
// after a click on its check box still goes into the field.
#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/ui/tests/studio/studio_rig.hpp"

namespace {

using namespace ondrel::studio_testing;

// An account server on loopback, in a thread of its own (the test's thread sleeps while it waits
// for the window): it answers the account's endpoints under "/api/v1" as a server that takes every
// sign-in would, and keeps each request it got.
class AccountServer final : public QThread {
  public:
    struct Request {
        QString method;
        QString path;
        QJsonObject body;
    };

    AccountServer() {
        start();
        ready_.acquire();
    }
    ~AccountServer() override {
        quit();
        wait();
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

    // The requests of that method and path so far, in arrival order.
    std::vector<Request> requests(const char* method, const char* path) const {
        QMutexLocker lock(&mutex_);
        std::vector<Request> out;
        for (const Request& r : requests_)
            if (r.method == QLatin1String(method) && r.path == QLatin1String(path)) out.push_back(r);
        return out;
    }

  protected:
    void run() override {
        QTcpServer server;
        if (server.listen(QHostAddress::LocalHost, 0)) port_ = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection()) serve(socket);
        });
        ready_.release();
        exec();
    }

  private:
    // Reads each request of the connection (the client keeps it alive for several) and answers it.
    void serve(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            for (;;) {
                const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                if (headEnd < 0) return;
                const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                qsizetype length = 0;
                for (const QByteArray& line : lines) {
                    const qsizetype colon = line.indexOf(':');
                    if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                        length = line.mid(colon + 1).trimmed().toLongLong();
                }
                if (buffer->size() < headEnd + 4 + length) return;
                Request request{QString::fromLatin1(first.value(0)), QString::fromLatin1(first.value(1)),
                                QJsonDocument::fromJson(buffer->mid(headEnd + 4, length)).object()};
                buffer->remove(0, headEnd + 4 + length);
                socket->write(answer(request));
                QMutexLocker lock(&mutex_);
                requests_.push_back(std::move(request));
            }
        });
    }

    static QByteArray reply(int status, const char* reason, const QJsonObject* body) {
        const QByteArray text = body != nullptr ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n";
        if (body != nullptr) out += "Content-Type: application/json\r\n";
        out += "Content-Length: " + QByteArray::number(text.size()) + "\r\n\r\n" + text;
        return out;
    }

    QByteArray answer(const Request& request) {
        const QString& m = request.method;
        const QString& p = request.path;
        if (m == QLatin1String("POST") && (p == QLatin1String("/api/v1/sessions") || p == QLatin1String("/api/v1/session/renew"))) {
            const QJsonObject signedIn{{QStringLiteral("token"), QStringLiteral("token-%1").arg(++tokens_)},
                                       {QStringLiteral("expires_at"), QStringLiteral("2099-01-01T00:00:00Z")}};
            return reply(200, "OK", &signedIn);
        }
        if (m == QLatin1String("POST") && p == QLatin1String("/api/v1/accounts")) {
            const QJsonObject made;
            return reply(201, "Created", &made);
        }
        if (m == QLatin1String("POST") && p == QLatin1String("/api/v1/progress/sync")) {
            const QJsonObject nothingMore{{QStringLiteral("cursor"), QStringLiteral("c1")}, {QStringLiteral("more"), false}};
            return reply(200, "OK", &nothingMore);
        }
        if (m == QLatin1String("DELETE") &&
            (p == QLatin1String("/api/v1/session") || p == QLatin1String("/api/v1/account") ||
             p == QLatin1String("/api/v1/progress")))
            return reply(204, "No Content", nullptr);
        const QJsonObject missing{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), QStringLiteral("not_found")}}}};
        return reply(404, "Not Found", &missing);
    }

    QSemaphore ready_;
    int port_ = 0;
    int tokens_ = 0;
    mutable QMutex mutex_;
    std::vector<Request> requests_;
};

class StudioAccount : public StudioRig {
  protected:
    // The server's thread needs the test's application object, which the fixture's SetUp makes.
    void startWithServer() {
        server = std::make_unique<AccountServer>();
        ASSERT_NO_FATAL_FAILURE(startOnHost("account_start.png", {QStringLiteral("ONDREL_TEST_ACCOUNT_SERVER=") + server->base()}));
        ASSERT_TRUE(clickOn(QStringLiteral("account-tool"))) << "no account section";
        ASSERT_TRUE(steadyPlaceOf(QStringLiteral("account-email-input")).has_value());
    }
    bool reads(const char* name, const QString& text, int ms = 10000) {
        return waitFor([&] { return textOf(QString::fromLatin1(name)) == text; }, ms);
    }
    // The first request of that method and path, once the server has it.
    std::optional<AccountServer::Request> firstRequest(const char* method, const char* path) {
        if (!waitFor([&] { return !server->requests(method, path).empty(); }, 20000)) return std::nullopt;
        return server->requests(method, path).front();
    }
    bool signedIn() { return reads("account-address", QStringLiteral("Signed in as me@example.com"), 20000); }

    // A later start of the program with these arguments, as the desktop makes one for a link, in
    // the running studio's environment: its exit code (-1 when it did not end) and standard error.
    struct LaterStart {
        int exitCode = -1;
        QString errors;
    };
    LaterStart startAgain(const QStringList& with) {
        QProcess later;
        later.setProcessEnvironment(process.processEnvironment());
        later.setWorkingDirectory(home.path());
        later.start(QStringLiteral(ONDREL_BIN_DIR "/ondrel_studio"), with);
        LaterStart result;
        if (!later.waitForFinished(60000)) {
            later.kill();
            later.waitForFinished();
        } else if (later.exitStatus() == QProcess::NormalExit) {
            result.exitCode = later.exitCode();
        }
        result.errors = QString::fromUtf8(later.readAllStandardError());
        return result;
    }
    int studioWindows() { return countWindows(display, DefaultRootWindow(display), "Ondrel Studio"); }

    std::unique_ptr<AccountServer> server;
};

TEST_F(StudioAccount, signInAndAccountCreationAreTypedWithoutAClickAndTheDeletionDialogTakesThePassword) {
    ASSERT_NO_FATAL_FAILURE(startWithServer());

    // Sign in: the address goes straight into its field, Tab leads to the password, Enter sends.
    type(QStringLiteral("me@example.com"));
    ASSERT_TRUE(reads("account-email-input", QStringLiteral("me@example.com"))) 
        << textOf(QStringLiteral("account-email-input")).value_or(QStringLiteral("<none>")).toStdString();
    press(XK_Tab);
    type(QStringLiteral("long enough pw"));
    press(XK_Return);
    const std::optional<AccountServer::Request> signIn = firstRequest("POST", "/api/v1/sessions");
    ASSERT_TRUE(signIn) << "no sign-in sent";
    EXPECT_EQ(signIn->body.value(QStringLiteral("email")).toString(), QStringLiteral("me@example.com"));
    EXPECT_EQ(signIn->body.value(QStringLiteral("password")).toString(), QStringLiteral("long enough pw"));
    ASSERT_TRUE(signedIn());
    keep(QStringLiteral("account_signed_in.png"));

    // The erase dialog opens from its button and Escape closes it, sending nothing.
    ASSERT_TRUE(clickOn(QStringLiteral("erase-server-progress")));
    ASSERT_TRUE(steadyPlaceOf(QStringLiteral("erase-server-confirm")).has_value()) << "the erase dialog did not open";
    press(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return !placeOf(QStringLiteral("erase-server-confirm")).has_value(); }, 10000));

    // The deletion dialog: the password is typed without a click; Escape closes it, sending nothing.
    ASSERT_TRUE(clickOn(QStringLiteral("account-delete")));
    ASSERT_TRUE(steadyPlaceOf(QStringLiteral("delete-password")).has_value()) << "the deletion dialog did not open";
    type(QStringLiteral("long enough pw"));
    EXPECT_TRUE(reads("delete-password", QStringLiteral("long enough pw")));
    keep(QStringLiteral("account_delete_dialog.png"));
    press(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return !placeOf(QStringLiteral("delete-password")).has_value(); }, 10000))
        << "Escape did not close the deletion dialog";
    EXPECT_TRUE(signedIn());

    // Once more, with the box ticked between two parts of the password: the space typed after the
    // click goes into the field and does not untick the box; Enter deletes.
    ASSERT_TRUE(clickOn(QStringLiteral("account-delete")));
    ASSERT_TRUE(steadyPlaceOf(QStringLiteral("delete-password")).has_value());
    EXPECT_TRUE(reads("delete-password", QString())) << "the dialog opened with the last password";
    type(QStringLiteral("long"));
    ASSERT_TRUE(clickOn(QStringLiteral("delete-sure")));
    type(QStringLiteral(" enough pw"));
    EXPECT_TRUE(reads("delete-password", QStringLiteral("long enough pw")));
    press(XK_Return);
    const std::optional<AccountServer::Request> deletion = firstRequest("DELETE", "/api/v1/account");
    ASSERT_TRUE(deletion) << "no deletion sent";
    EXPECT_EQ(deletion->body.value(QStringLiteral("password")).toString(),
              QStringLiteral("long enough pw"));
    ASSERT_TRUE(waitFor([&] { return placeOf(QStringLiteral("account-signed-out")).has_value(); }, 20000));
    EXPECT_TRUE(server->requests("DELETE", "/api/v1/progress").empty());

    // Create an account: the form takes the keyboard in its address field, which kept the address;
    // the invitation code typed in lower case with its hyphen reaches the server in capitals.
    ASSERT_TRUE(clickOn(QStringLiteral("account-form-create")));
    ASSERT_TRUE(steadyPlaceOf(QStringLiteral("account-invite-input")).has_value());
    EXPECT_EQ(textOf(QStringLiteral("account-email-input")), QStringLiteral("me@example.com"));
    press(XK_Tab);
    type(QStringLiteral("long enough pw"));
    press(XK_Tab);
    type(QStringLiteral("abcde-fghjk"));
    EXPECT_TRUE(reads("account-invite-input", QStringLiteral("abcde-fghjk")));
    keep(QStringLiteral("account_create.png"));
    press(XK_Return);
    const std::optional<AccountServer::Request> made = firstRequest("POST", "/api/v1/accounts");
    ASSERT_TRUE(made) << "no account sent";
    EXPECT_EQ(made->body.value(QStringLiteral("invite")).toString(), QStringLiteral("ABCDEFGHJK"));
    EXPECT_EQ(made->body.value(QStringLiteral("email")).toString(), QStringLiteral("me@example.com"));
    EXPECT_EQ(made->body.value(QStringLiteral("password")).toString(), QStringLiteral("long enough pw"));
    EXPECT_TRUE(signedIn());
    EXPECT_EQ(server->requests("POST", "/api/v1/sessions").size(), 2u);
    expectNoScreenFault();
}

TEST_F(StudioAccount, anInviteLinkOpensTheAccountPageWithItsCodeAndALaterOneGoesToTheStudioRunning) {
    server = std::make_unique<AccountServer>();
    arguments = {QStringLiteral("ondrelstudio://invite?code=ABC123")};
    ASSERT_NO_FATAL_FAILURE(startOnHost("account_link_start.png", {QStringLiteral("ONDREL_TEST_ACCOUNT_SERVER=") + server->base()}));

    // The start's link: the account page in its creation form, the code in place as written.
    ASSERT_TRUE(reads("account-invite-input", QStringLiteral("ABC123"), 30000))
        << textOf(QStringLiteral("account-invite-input")).value_or(QStringLiteral("<none>")).toStdString();
    keep(QStringLiteral("account_link.png"));

    // A later start with another link hands it to this window and ends without one of its own.
    const LaterStart again = startAgain({QStringLiteral("ondrelstudio://invite?code=MNPQRSTVWX")});
    EXPECT_EQ(again.exitCode, 0) << again.errors.toStdString();
    EXPECT_TRUE(again.errors.contains(QStringLiteral("the link went to the studio already running"))) << again.errors.toStdString();
    EXPECT_TRUE(reads("account-invite-input", QStringLiteral("MNPQR-STVWX"), 20000))
        << textOf(QStringLiteral("account-invite-input")).value_or(QStringLiteral("<none>")).toStdString();
    EXPECT_EQ(studioWindows(), 1);
    EXPECT_TRUE(running());

    // Links refused: with the sign-in form chosen, none of them changes the page, and the running
    // studio tells of each.
    ASSERT_TRUE(clickOn(QStringLiteral("account-form-sign-in")));
    ASSERT_TRUE(waitFor([&] { return !placeOf(QStringLiteral("account-invite-input")).has_value(); }, 10000));
    const QStringList refused{QStringLiteral("ondrelstudio://other?code=ABCDEFGHJK"), QStringLiteral("ondrelstudio://invite"),
                              QStringLiteral("ondrelstudio://invite?code=AB%3Bls")};
    for (const QString& link : refused) {
        const LaterStart bad = startAgain({link});
        EXPECT_EQ(bad.exitCode, 0) << link.toStdString() << ": " << bad.errors.toStdString();
    }
    EXPECT_TRUE(waitFor([&] {
        process.waitForReadyRead(100);  // the app's standard error comes in while the test waits
        return process.allStandardError().count("invite link refused: ") == refused.size() || !running();
    }, 20000)) << process.allStandardError().toStdString();
    EXPECT_TRUE(running());
    // The places file follows the window every 200 ms: the page as it stands once it is steady.
    EXPECT_TRUE(steadyPlaceOf(QStringLiteral("account-email-input")).has_value());
    EXPECT_FALSE(placeOf(QStringLiteral("account-invite-input")).has_value()) << "a refused link opened the creation form";
    EXPECT_TRUE(server->requests("POST", "/api/v1/accounts").empty());
    EXPECT_EQ(studioWindows(), 1);
    expectNoScreenFault();
}

}  // namespace
