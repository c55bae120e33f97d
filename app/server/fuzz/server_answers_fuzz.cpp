// What the studio reads from servers, on arbitrary answers; the first byte picks the reader, the
// second the status of the answer, the rest is its body:
// - the account server's error bodies (Server::failureOf);
// - its answer to a sign-in;
// - its answer to a progress sync, signed in;
// - its pages of presets kept online (the same page for every cursor) and the download of each;
// - invite links and typed invitations (the body as the link's text);
// - the TONE3000 service's token, tone and model pages and a model's file (the same body for each).
// Answers are served inside the process, as Qt's network replies (answering_manager.hpp), so that
// an input costs what reading it costs, not a loopback connection and its TLS handshake.
// Each ends in a value or the caller's own failure, never a crash, a hang or unbounded memory.
#include "app/lessons/progress.hpp"
#include "app/rig/library.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/server/account.hpp"
#include "app/server/ids.hpp"
#include "app/server/invite_links.hpp"
#include "app/server/online_presets.hpp"
#include "app/server/progress_sync.hpp"
#include "app/server/server.hpp"
#include "app/tone3000/select.hpp"
#include "app/server/fuzz/answering_manager.hpp"
#include "app/tone3000/tests/https_server.hpp"

#include <QCoreApplication>
#include <QCoroTask>
#include <QUrlQuery>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ondrel::app;

// Runs the event loop until the task has ended, the engine's lines delivered meanwhile; the
// failures a caller of it handles end it too.
template <class T>
void settle(QCoro::Task<T>& task, testing::FakeTransport* transport = nullptr) {
    bool done = false;
    auto watch = [&]() -> QCoro::Task<> {
        try {
            co_await task;
        } catch (const ServerFailure&) {
        } catch (const ReplyDecodeError&) {
        } catch (const FormatError&) {
        } catch (const TypeError&) {
        } catch (const Tone3000Error&) {
        } catch (...) {
            std::abort();
        }
        done = true;
    };
    auto watching = watch();
    while (!done) {
        if (transport) transport->flush();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

const QByteArray signedIn = R"({"token":"t0k","expires_at":"2099-01-01T00:00:00Z","account":{"email":"amy@example.org"}})";

VirtualClock& serverClock() {
    static VirtualClock clock;
    return clock;
}

testing::AnsweringManager* accountAnswers = nullptr;

Server& accountServer() {
    static const std::unique_ptr<Server> server = [] {
        auto manager = std::make_unique<testing::AnsweringManager>();
        accountAnswers = manager.get();
        return Server::at(QStringLiteral("http://127.0.0.1:1"), ServerTimeouts{.clock = &serverClock()}, std::move(manager));
    }();
    return *server;
}

void signIn(Account& account) {
    auto signing = account.signIn(QStringLiteral("amy@example.org"), QStringLiteral("secret"));
    settle(signing);
}

void syncAnswer(MemoryPresetStore& store) {
    Progress progress(store, [] { return Moment::utcAt(0); });
    auto loading = progress.load();
    settle(loading);
    Account account(&accountServer(), store);
    signIn(account);
    if (!account.signedIn()) std::abort();
    VirtualClock clock;
    ProgressSync sync(account, progress, store, clock, [] { return Moment::utcAt(0); });
    auto syncing = sync.sync();
    settle(syncing);
}

void presetsAnswer(MemoryPresetStore& store) {
    testing::FakeTransport transport;
    transport.script = [](const Json& request) {
        return std::vector<std::string>{testing::doneLine(request["id"].get<std::int64_t>())};
    };
    VirtualClock clock;
    RigController rig(transport, clock);
    static const std::vector<LibraryItem> items = readLibrary();
    GearList gear(items);
    PresetBook book(rig, false, gear, store);
    Account account(&accountServer(), store);
    signIn(account);
    OnlinePresets online(account, book);
    auto refreshing = online.refresh();
    settle(refreshing, &transport);
    if (!online.presets()) return;
    for (const OnlinePreset& preset : *online.presets()) {
        auto downloading = online.download(preset);
        settle(downloading, &transport);
    }
}

void invite(const QByteArray& body) {
    const QString text = QString::fromUtf8(body);
    // A link's code is taken as typed; the account normalizes it when it uses it.
    if (const auto code = inviteCodeOf(QUrl(text))) {
        if (code->trimmed() != *code || code->isEmpty()) std::abort();
        (void)normalizeInvite(*code);
    }
    if (const auto code = normalizeInvite(text)) (void)displayInvite(*code);
    (void)shownInvite(text);
}

void tone3000(int status, const QByteArray& body) {
    static testing::AnsweringManager service;
    service.handler = [&](const testing::Asked& request) {
        const QString path = request.url.path();
        if (path == QLatin1String("/api/v1/oauth/authorize")) {
            QUrlQuery asked(request.url);
            QUrl back(QStringLiteral("ondrelstudio://oauth/callback"));
            back.setQuery(QStringLiteral("code=c&tone_id=42&state=") + asked.queryItemValue(QStringLiteral("state")));
            return testing::Answered{.status = 302, .headers = {{"Location", back.toEncoded()}}};
        }
        return testing::Answered{.status = status, .body = body};
    };
    const Tone3000Http client{&service};
    const Tone3000Select select(tone3000Callback(), testing::followingSignIn(client), client,
                                Tone3000Settings{.clientId = QStringLiteral("t3k_pub_0123456789abcdefghijklmnopqrstuv"),
                                                 .publishableKeyPrefix = QStringLiteral("t3k_pub_"),
                                                 .host = QStringLiteral("127.0.0.1")});
    std::optional<ToneSelection> selection;
    // The coroutine reads its captures through the lambda, which must outlive it.
    const auto choose = [&]() -> QCoro::Task<> {
        auto choosing = select.select();
        selection = co_await choosing;
    };
    auto selecting = choose();
    settle(selecting);
    if (!selection || selection->models().empty()) return;
    auto downloading = selection->download(selection->models().front());
    settle(downloading);
}

constexpr std::array<int, 14> statuses{200, 201, 204, 304, 400, 401, 403, 404, 409, 413, 422, 429, 500, 503};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "server_answers_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (size < 2) return 0;
    const int status = statuses[data[1] % statuses.size()];
    const QByteArray body(reinterpret_cast<const char*>(data) + 2, static_cast<qsizetype>(size - 2));
    (void)accountServer();
    accountAnswers->handler = [&](const testing::Asked& request) {
        if (request.method == "POST" && request.url.path() == QLatin1String("/api/v1/sessions"))
            return testing::Answered{.status = 200, .body = signedIn};
        return testing::Answered{.status = status, .body = body};
    };
    MemoryPresetStore store;
    switch (data[0] % 6) {
    case 0: {
        const ServerFailure failure = Server::failureOf(status < 400 ? 400 : status, body);
        if (failure.code.isEmpty()) std::abort();
        break;
    }
    case 1: {
        accountAnswers->handler = [&](const testing::Asked&) { return testing::Answered{.status = status, .body = body}; };
        Account account(&accountServer(), store);
        signIn(account);
        if (account.signedIn() && !account.email()) std::abort();
        break;
    }
    case 2:
        syncAnswer(store);
        break;
    case 3:
        presetsAnswer(store);
        break;
    case 4:
        invite(body);
        break;
    case 5:
        tone3000(status, body);
        break;
    }
    // The time-outs of the exchanges just made run out; each finds its reply gone.
    serverClock().advance(Millis{60'000});
    return 0;
}
