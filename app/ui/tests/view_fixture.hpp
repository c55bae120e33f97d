#pragma once
// A window for view tests: QML text with `import Ondrel` made into the window's root item,
// shown, and grabbed.
#include "app/engine/tests/qt_app.hpp"
#include "app/ui/qml_module.hpp"
#include "app/ui/tests/look_fixture.hpp"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ondrel::app::testing {

class ViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureQtApp();
        engine = std::make_unique<QQmlEngine>();
        registerQmlModule(*engine);
        window = std::make_unique<QQuickWindow>();
        window->resize(640, 480);
        window->setColor(Qt::black);
    }
    void TearDown() override {
        root.reset();
        window.reset();
        engine.reset();
    }

    // The QML as the window's root item, shown and drawn; null (and a failure) when it does not load.
    QQuickItem* show(const QByteArray& qml) {
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport QtQuick.Controls.Basic\nimport Ondrel\n" + qml,
                          QUrl(QStringLiteral("qrc:/test/View.qml")));
        QObject* made = component.create();
        if (made == nullptr) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        root.reset(qobject_cast<QQuickItem*>(made));
        root->setParentItem(window->contentItem());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
        return root.get();
    }

    void settle() { QTest::qWait(80); }

    // Waits for the window to draw a frame from now on: what a polish places (lists, layouts, a
    // popup's entries) then stands where the window shows it.
    bool drawn(int limitMs = 10000) {
        int frames = 0;
        const auto counting = QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&] { ++frames; });
        window->update();
        const bool done = QTest::qWaitFor([&] { return frames > 0; }, limitMs);
        QObject::disconnect(counting);
        return done;
    }

    QImage grab() { return window->grabWindow(); }

    template <class T = QQuickItem>
    T* find(const char* name) const {
        return root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }

    // An item's rectangle in the window.
    static QRectF rectOf(const QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    DarkAgain dark;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;
};

}  // namespace ondrel::app::testing
