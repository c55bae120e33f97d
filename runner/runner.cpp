#include "runner/runner.hpp"

#include "runner/app_library.hpp"
#include "runner/scene_graph.hpp"
#include "runner/theme.hpp"
#include "runner/view_window.hpp"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLibrary>
#include <QQmlEngine>

#include <cstdio>

namespace ondrel::runner {

int runStudio(int argc, char** argv) {
    // The probe forks first, from a process without threads; it asks while the app loads.
    SceneGraphChoice sceneGraph(argc, argv);
    QGuiApplication application(argc, argv);
    QLibrary library;
    QString error;
    const EntryPoint entry =
        loadEntryPoint(library, appLibraryPath(QCoreApplication::applicationDirPath()), error);
    if (entry == nullptr) {
        std::fprintf(stderr, "ondrel_studio: %s\n", qPrintable(error));
        return 1;
    }

    if (QFile::exists(QString::fromLatin1(appIconResource)))
        QGuiApplication::setWindowIcon(QIcon(QString::fromLatin1(appIconResource)));

    sceneGraph.apply();
    const SystemThemeSettings settings;
    int code = 0;
    {
        QQmlEngine engine;
        ViewWindow window(settings);
        window.open();
        // QGuiApplication has taken its own options out of argv; the program name goes too.
        if (entry(&window, &engine, argc - 1, argv + 1) != 0) {
            std::fprintf(stderr, "ondrel_studio: the app made no root view\n");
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
