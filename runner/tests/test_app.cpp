// A small app library for the runner's tests. ONDREL_TEST_APP chooses what it does:
// "report" puts its root in at once, "delayed" only after some turns of the event loop, "fail"
// makes no root view. Once its first frame is drawn it writes one JSON line about the window to
// standard output, resizes the window as a user would and reports the sizes that the window kept,
// then closes the window (ONDREL_TEST_RESIZE names one size to ask for instead). The line tells
// the scene graph too, and whether the process holds an OpenGL driver mapped. ONDREL_TEST_MARKER names a file it creates when it is called at all.
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QResizeEvent>
#include <QSGRendererInterface>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

void print(const QJsonObject& object) {
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

// Counts the window's resize events, so that a step can wait until the window manager and the
// window's own correction have both answered.
class ResizeCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) ++count;
        return false;
    }
};

// Resizes to `to`, waits until no resize event came for 300 ms (5 s at most), then reports.
void resizeStep(QQuickWindow* window, ResizeCounter* counter, QSize to, std::function<void()> next) {
    window->resize(to);
    auto timer = new QTimer(window);
    auto last = std::make_shared<int>(-1);
    auto rounds = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, window, [=] {
        ++*rounds;
        if (counter->count != *last && *rounds < 50) {
            *last = counter->count;
            return;
        }
        timer->stop();
        timer->deleteLater();
        print({{"asked", QJsonArray{to.width(), to.height()}},
               {"kept", QJsonArray{window->width(), window->height()}}});
        next();
    });
    timer->start(300);
}

// Whether the process holds an OpenGL driver mapped: Mesa's (a DRI or gallium library, and LLVM
// for llvmpipe).
bool openGlDriverMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    const QByteArray all = maps.readAll();
    return all.contains("_dri.so") || all.contains("libgallium") || all.contains("libLLVM");
}

void report(QQuickWindow* window, QStringList arguments, bool visibleBeforeRoot) {
    const QImage frame = window->grabWindow();
    const qreal ratio = window->devicePixelRatio();
    QJsonArray args;
    for (const QString& a : arguments) args.append(a);
    print({{"title", window->title()},
           {"x", window->x()},
           {"y", window->y()},
           {"width", window->width()},
           {"height", window->height()},
           {"pixels", QJsonArray{frame.width(), frame.height()}},
           {"minimum_pixels", QJsonArray{qRound(window->minimumWidth() * ratio), qRound(window->minimumHeight() * ratio)}},
           {"visible_before_root", visibleBeforeRoot},
           {"icon", !window->icon().isNull()},
           {"scene_graph", window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software
                               ? QStringLiteral("software")
                               : QStringLiteral("gpu")},
           {"opengl_driver", openGlDriverMapped()},
           {"arguments", args}});
    auto counter = new ResizeCounter;
    counter->setParent(window);
    window->installEventFilter(counter);
    // ONDREL_TEST_RESIZE ("1920x1080") asks for that one size instead of the two steps.
    const QStringList asked = qEnvironmentVariable("ONDREL_TEST_RESIZE").split(QLatin1Char('x'));
    if (asked.size() == 2) {
        resizeStep(window, counter, QSize(asked[0].toInt(), asked[1].toInt()), [=] { window->close(); });
        return;
    }
    // Right edge (only the width changes), then bottom edge (only the height changes).
    resizeStep(window, counter, QSize(1001, 800), [=] {
        resizeStep(window, counter, QSize(1001, 700), [=] { window->close(); });
    });
}

void putRoot(QQuickWindow* window, QStringList arguments, bool visibleBeforeRoot) {
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [=] { QTimer::singleShot(0, window, [=] { report(window, arguments, visibleBeforeRoot); }); },
        Qt::SingleShotConnection);
    auto root = new QQuickItem;
    root->setParentItem(window->contentItem());
}

// Runs then after `turns` further turns of the event loop.
void afterTurns(QObject* context, int turns, std::function<void()> then) {
    if (turns == 0) {
        then();
        return;
    }
    QTimer::singleShot(0, context, [=] { afterTurns(context, turns - 1, then); });
}

}  // namespace

class QQmlEngine;

extern "C" Q_DECL_EXPORT int ondrel_app_main(QQuickWindow* window, QQmlEngine* engine, int argc, char** argv) {
    Q_UNUSED(engine);
    if (qEnvironmentVariableIsSet("ONDREL_TEST_MARKER")) {
        QFile marker(qEnvironmentVariable("ONDREL_TEST_MARKER"));
        if (marker.open(QIODevice::WriteOnly)) marker.write("called\n");
    }
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const QString mode = qEnvironmentVariable("ONDREL_TEST_APP", QStringLiteral("report"));
    if (mode == QLatin1String("fail")) return 1;
    if (mode == QLatin1String("delayed")) {
        afterTurns(window, 20, [=] {
            QTimer::singleShot(200, window, [=] { putRoot(window, arguments, window->isVisible() || window->isExposed()); });
        });
        return 0;
    }
    putRoot(window, arguments, false);
    return 0;
}
