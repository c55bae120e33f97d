#include "runner/runner.hpp"

#include "runner/app_library.hpp"
#include "runner/scene_graph.hpp"
#include "runner/single_instance.hpp"
#include "runner/theme.hpp"
#include "runner/view_window.hpp"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLibrary>
#include <QQmlEngine>

#include <cstdio>
#include <memory>
#include <optional>

namespace ondrel::runner {
namespace {

// How long a later start waits for the studio that holds the lock to listen and answer.
constexpr int handOverWaitMs = 20000;

void say(const QString& text) {
    std::fprintf(stderr, "ondrel_studio: %s\n", qPrintable(text));
    std::fflush(stderr);
}

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// What became of the claim to be the first studio: this process goes on to open the window
// (holding the lock when there is one), or it handed its arguments over and ends with the code.
struct Claim {
    std::optional<InstancePlace> place;
    std::unique_ptr<InstanceLock> lock;
    std::optional<int> endWith;
};

Claim claimTheStudio(int argc, char** argv) {
    Claim claim;
    QString error;
    claim.place = ownInstancePlace(error);
    if (!claim.place) {
        // Without a folder of the user's own nothing is shared: this studio runs alone.
        say(QStringLiteral("no single studio: %1").arg(error));
        return claim;
    }
    claim.lock = std::make_unique<InstanceLock>(*claim.place);
    if (claim.lock->take()) return claim;
    const std::optional<bool> taken = handOver(*claim.place, *claim.lock, argumentsOf(argc, argv), handOverWaitMs, error);
    if (claim.lock->held()) return claim;  // the other studio ended meanwhile
    if (!taken) {
        say(error);
        claim.endWith = 1;
    } else {
        const bool none = argc < 2;
        say(*taken ? QStringLiteral("the link went to the studio already running")
            : none ? QStringLiteral("the studio already runs: its window comes forward")
                   : QStringLiteral("the studio already running took no link of the arguments"));
        claim.endWith = 0;
    }
    return claim;
}

}  // namespace

int runStudio(int argc, char** argv) {
    // Before anything else: a later start hands its arguments over and opens nothing.
    Claim claim = claimTheStudio(argc, argv);
    if (claim.endWith) return *claim.endWith;
    // The probe forks first, from a process without threads; it asks while the app loads.
    SceneGraphChoice sceneGraph(argc, argv);
    QGuiApplication application(argc, argv);
    QLibrary library;
    QString error;
    const EntryPoint entry =
        loadEntryPoint(library, appLibraryPath(QCoreApplication::applicationDirPath()), error);
    if (entry == nullptr) {
        say(error);
        return 1;
    }
    const auto route = reinterpret_cast<RouteEntry>(library.resolve(routeEntryName));

    if (QFile::exists(QString::fromLatin1(appIconResource)))
        QGuiApplication::setWindowIcon(QIcon(QString::fromLatin1(appIconResource)));

    sceneGraph.apply();
    int code = 0;
    {
        QQmlEngine engine;
        ViewWindow window;
        window.open();
        // A later start's arguments: the window comes forward unless all it brought was refused.
        InstanceServer server([&](const QStringList& arguments) {
            bool taken = false;
            bool refused = false;
            for (const QString& argument : arguments) {
                const int answer = route != nullptr ? route(argument.toUtf8().constData()) : 0;
                taken = taken || answer == 1;
                refused = refused || answer == -1;
            }
            if (taken || !refused) window.bringForward();
            return taken;
        });
        if (claim.lock && claim.lock->held() && !server.listen(claim.place->socket, error))
            say(QStringLiteral("no single studio: %1").arg(error));
        // QGuiApplication has taken its own options out of argv; the program name goes too.
        if (entry(&window, &engine, argc - 1, argv + 1) != 0) {
            say(QStringLiteral("the app made no root view"));
            return 1;
        }
        code = QGuiApplication::exec();
        // The window and the app's items go before the engine that made them.
        delete window.root();
    }
    // The library stays loaded: objects of the app may still be torn down after this.
    return code;
}

}  // namespace ondrel::runner
