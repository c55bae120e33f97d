// The app's entry point, called by the window runner once it has made the application object, the
// main window (hidden) and the QML engine. Of the command-line arguments (without the program name)
// only the app's links are read (LaunchRoutes); the runner hands the arguments of each later start
// of the program to ondrel_app_route. The start-up runs on the event loop; once its models are made it
// puts the root view into the window's content item, and the window shows itself then. When an
// awaited step of the start-up fails, one "startup: " line names the step and the error, and the
// app ends with exit code 1 without showing the window.
#include "app/rig/rig_controller.hpp"
#include "app/server/launch_routes.hpp"
#include "app/ui/item_places.hpp"
#include "app/ui/qml_module.hpp"
#include "app/ui/startup/studio_startup.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStringList>
#include <QtGlobal>

#include <exception>

namespace {

using ondrel::app::StartupFailure;
using ondrel::app::StudioModels;

void fail(const StartupFailure& failure) {
    qDebug("startup: %s: %s", failure.step.c_str(), failure.error.c_str());
    // Queued: the failure may come before the runner's event loop has begun.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

// What the start-up reaches of the platform: the app's own, except that the test mode may point
// the gear library at another folder (the whole-app tests give it one that does not read).
ondrel::app::StartupPlatform platform(ondrel::app::RouteSource* routes) {
    ondrel::app::StartupPlatform platform;
    platform.routes = routes;
    if (qEnvironmentVariableIsSet("ONDREL_TEST_MODE") && qEnvironmentVariableIsSet("ONDREL_TEST_LIBRARY"))
        platform.libraryFolder = qEnvironmentVariable("ONDREL_TEST_LIBRARY");
    return platform;
}

// In the test mode the protocol log (without the meters lines, but for those that tell the ports'
// connections, which come only when those change) may also go to a file, one line each, "> "
// before what the app sent and "< " before what the engine said, for the whole-app tests to read
// what passed between them.
void keepProtocolLog(ondrel::app::RigController* rig) {
    if (rig == nullptr || !qEnvironmentVariableIsSet("ONDREL_TEST_MODE")) return;
    const QString path = qEnvironmentVariable("ONDREL_TEST_PROTOCOL_LOG");
    if (path.isEmpty()) return;
    auto* file = new QFile(path, rig);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        qWarning("protocol log: %s cannot be written", qPrintable(path));
        delete file;
        return;
    }
    auto write = [file](const ondrel::app::LogEntry& entry) {
        if (entry.isMeters() && entry.line.find("\"links\"") == std::string::npos) return;
        file->write(entry.outgoing ? "> " : "< ");
        file->write(entry.line.data(), static_cast<qint64>(entry.line.size()));
        file->write("\n");
        file->flush();
    };
    for (const ondrel::app::LogEntry& entry : rig->log()) write(entry);
    QObject::connect(rig, &ondrel::app::RigController::logChanges, file, [rig, write] {
        if (!rig->log().empty()) write(rig->log().back());
    });
}

// In the test mode the places of the window's named views may go to a file too
// (ONDREL_TEST_ITEM_PLACES), so that the whole-app tests click where a user sees a view.
void keepPlaces(QQuickWindow& window) {
    if (!qEnvironmentVariableIsSet("ONDREL_TEST_MODE")) return;
    const QString path = qEnvironmentVariable("ONDREL_TEST_ITEM_PLACES");
    if (!path.isEmpty()) ondrel::app::keepItemPlaces(window, path);
}

// The routes of this run; they go with the engine.
QPointer<ondrel::app::LaunchRoutes> launchRoutes;

QCoro::Task<> run(QPointer<QQuickWindow> window, QPointer<QQmlEngine> engine, StudioModels* studio) {
    try {
        auto starting = studio->start(platform(launchRoutes.data()));
        co_await starting;
        if (window.isNull() || engine.isNull()) co_return;
        keepProtocolLog(studio->rig());
        studio->show(*window, *engine);
        keepPlaces(*window);
    } catch (const StartupFailure& failure) {
        fail(failure);
    } catch (const std::exception& error) {
        fail(StartupFailure(studio->step(), error.what()));
    }
}

}  // namespace

extern "C" Q_DECL_EXPORT int ondrel_app_main(QQuickWindow* window, QQmlEngine* engine, int argc, char** argv) {
    if (window == nullptr || engine == nullptr) return 1;
    ondrel::app::registerQmlModule(*engine);
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // Made before the models, so that it goes before them.
    launchRoutes = new ondrel::app::LaunchRoutes(arguments, engine);
    // The models live as long as the engine, which the runner ends after the window and its items.
    auto* studio = new StudioModels(engine);
    run(window, engine, studio);  // runs on the event loop
    return 0;
}

// An argument of a later start of the program, which the runner hands over: 1 when it was taken as
// a route, -1 when it was refused as a link, 0 when it is no link (or the app no longer runs).
extern "C" Q_DECL_EXPORT int ondrel_app_route(const char* argument) {
    if (argument == nullptr || launchRoutes.isNull()) return 0;
    switch (launchRoutes->push(QString::fromUtf8(argument))) {
        case ondrel::app::LinkVerdict::taken: return 1;
        case ondrel::app::LinkVerdict::refused: return -1;
        case ondrel::app::LinkVerdict::notALink: return 0;
    }
    return 0;
}
