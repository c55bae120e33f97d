// The whole start-up on the real engine host (found beside the test program) and a JACK server
// with the dummy driver: the root view in a 1280 × 800 window shows the start-up audio dialog
// within the canvas; pressing "Start audio" sends "set_audio", the protocol log holds the
// engine's "done" for it, and the engine runs on the server's devices. The screenshot is kept in
// the build folder (shots/studio_startup.png).
#include "app/engine/tests/qt_app.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/qml_module.hpp"
#include "app/ui/startup/startup_gate.hpp"
#include "app/ui/startup/studio_startup.hpp"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

#include <memory>
#include <optional>
#include <string>

namespace ondrel::app {
namespace {

using testing::waitUntil;

// The objects of that name under an object, through its children and its child items, each once.
void collectNamed(QObject* from, const QString& name, std::set<QObject*>& found) {
    if (from == nullptr) return;
    if (from->objectName() == name) found.insert(from);
    for (QObject* child : from->children()) collectNamed(child, name, found);
    if (auto* item = qobject_cast<QQuickItem*>(from))
        for (QQuickItem* child : item->childItems()) collectNamed(child, name, found);
}
std::set<QObject*> allNamed(QObject* from, const char* name) {
    std::set<QObject*> found;
    collectNamed(from, QString::fromLatin1(name), found);
    return found;
}
template <class T = QQuickItem>
T* named(QObject* from, const char* name) {
    for (QObject* object : allNamed(from, name))
        if (auto* typed = qobject_cast<T*>(object)) return typed;
    return nullptr;
}

QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

TEST(StudioOnJack, theStartupDialogOpensTheDevicesOfTheRealEngine) {
    if (!QFile::exists(QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host"))) GTEST_SKIP() << "no engine host";
    testing::ensureQtApp();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());

    auto studio = std::make_unique<StudioModels>();
    StartupPlatform platform;
    const QString documents = home.filePath(QStringLiteral("Documents"));
    platform.openStore = [documents]() -> QCoro::Task<std::unique_ptr<PresetStore>> {
        co_return presetStoreFor(documents);
    };
    platform.supportFolder = home.filePath(QStringLiteral("support"));
    platform.locale = QLocale(QStringLiteral("en_US"));
    QCoro::waitFor(studio->start(platform));
    ASSERT_TRUE(studio->realEngine());

    {
        QQmlEngine engine;
        registerQmlModule(engine);
        QQuickWindow window;
        window.resize(1280, 800);
        QQuickItem* root = studio->show(window, engine);
        ASSERT_NE(root, nullptr);
        root->setSize(QSizeF(1280, 800));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        auto* gate = named<StartupGateBase>(root, "startup-gate");
        ASSERT_NE(gate, nullptr);
        ASSERT_TRUE(waitUntil([&] { return gate->opened(); }));
        QQuickItem* start = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            start = named<QQuickItem>(window.contentItem(), "startup-start");
            return start != nullptr && start->isEnabled() && start->isVisible();
        }));
        // The engine's devices are in: the dialog can start them.
        ASSERT_TRUE(waitUntil([&] { return studio->rig()->capabilities().has_value() && start->isEnabled(); }));
        QTest::qWait(300);  // the dialog's opening transition ends

        auto* canvas = named<QQuickItem>(root, "studio-canvas");
        auto* dialog = named<QQuickItem>(window.contentItem(), "startup-audio-dialog");
        ASSERT_NE(canvas, nullptr);
        ASSERT_NE(dialog, nullptr);
        const QRectF canvasRect = sceneRect(canvas);
        EXPECT_EQ(canvasRect, QRectF(0, 0, 1280, 800));
        EXPECT_TRUE(canvasRect.contains(sceneRect(dialog))) << sceneRect(dialog).x() << "," << sceneRect(dialog).y();

        const QImage shot = window.grabWindow();
        EXPECT_EQ(shot.size(), QSize(1280, 800));
        QDir().mkpath(QStringLiteral(ONDREL_BIN_DIR "/../shots"));
        EXPECT_TRUE(shot.save(QStringLiteral(ONDREL_BIN_DIR "/../shots/studio_startup.png")));

        const QPointF centre = start->mapToScene(QPointF(start->width() / 2, start->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());

        // "set_audio" goes out under its id and the engine's "done" for that id comes back.
        std::optional<std::int64_t> id;
        auto done = [&] {
            for (const LogEntry& entry : studio->rig()->log()) {
                const Json line = Json::parse(entry.line, nullptr, false);
                if (!line.is_object()) continue;
                if (entry.outgoing && line.value("type", "") == "set_audio") id = line.value("id", std::int64_t{0});
                if (!entry.outgoing && id && line.value("type", "") == "done" && line.value("request", std::int64_t{-1}) == *id)
                    return true;
            }
            return false;
        };
        ASSERT_TRUE(waitUntil(done));
        EXPECT_TRUE(waitUntil([&] { return studio->rig()->state().io.sampleRate > 0; }));
        // The accepted dialog closes.
        EXPECT_TRUE(waitUntil([&] {
            return named<QQuickItem>(window.contentItem(), "startup-audio-dialog") == nullptr;
        }));
        studio.reset();  // the views go with the models, before their window
    }
}

}  // namespace
}  // namespace ondrel::app
