// The app's entry point, called by the window runner once it has made the application object and
// the QML engine. The command-line arguments are passed along and not read.
#include <QtGlobal>

class QQmlEngine;

extern "C" Q_DECL_EXPORT int ondrel_app_main(QQmlEngine* engine, int argc, char** argv) {
    Q_UNUSED(engine);
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return 0;
}
