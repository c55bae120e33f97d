// A test of the app's screens that fails keeps a picture of each window it had shown at the
// moment of its first failed check, beside the rest of what its failure leaves (see
// cmake/test_output.hpp). Taken then, on the UI thread, because the test's windows are gone by the
// time the test has ended.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QThread>

#include <gtest/gtest.h>

#include "cmake/test_output.hpp"

#include <string>
#include <string_view>

namespace {

class KeepTheWindows : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override {
        ondrel::testing::noteStartedTest(test);
        kept_ = false;
    }
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (!result.failed() || kept_ || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr ||
            QThread::currentThread() != QCoreApplication::instance()->thread())
            return;
        // Once per test: the grab itself may log, and a logged screen fault is a failure again.
        kept_ = true;
        int index = 0;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            auto* quick = qobject_cast<QQuickWindow*>(window);
            if (quick == nullptr || !quick->isVisible()) continue;
            const QImage shot = quick->grabWindow();
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            shot.save(&buffer, "PNG");
            ondrel::testing::keepForTheFailure("window-" + std::to_string(index++) + ".png",
                                               "a picture of the window at the first failure",
                                               std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
        }
    }
    bool kept_ = false;
};

const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new KeepTheWindows);
    return true;
}();

}  // namespace
