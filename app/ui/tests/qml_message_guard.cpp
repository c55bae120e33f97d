// Fails the running test on every message that shows a screen at fault: a warning from one of the
// app's QML files, a binding loop, a JavaScript error. The views' tests would otherwise pass while
// a page logs "ReferenceError" on each click and does nothing. Linked into every app test program;
// it installs itself before main runs and hands every message on to the handler it replaced.
#include "app/ui/tests/qml_message_guard.hpp"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <mutex>

namespace ondrel::app::testing {

namespace {

QtMessageHandler previous = nullptr;
std::mutex expectedLock;
QStringList expected;

bool tolerated(const QString& text) {
    std::lock_guard lock(expectedLock);
    for (const QString& part : expected)
        if (text.contains(part)) return true;
    return false;
}

void guard(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (previous != nullptr) previous(type, context, text);
    if (isScreenFault(type, context.file, context.category, text) && !tolerated(text) &&
        ::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
        ADD_FAILURE() << "the screens logged: " << text.toStdString();
}

const bool installed = [] {
    previous = qInstallMessageHandler(guard);
    return true;
}();

}  // namespace

bool isScreenFault(QtMsgType type, const char* file, const char* category, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return false;
    const QString source = QString::fromUtf8(file != nullptr ? file : "");
    const QString topic = QString::fromUtf8(category != nullptr ? category : "");
    if (source.startsWith(QLatin1String("qrc:")) || text.contains(QLatin1String("qrc:/"))) return true;
    if (topic == QLatin1String("js") || topic.startsWith(QLatin1String("qt.qml"))) return true;
    return text.contains(QLatin1String("Binding loop detected")) ||
           text.contains(QLatin1String("ReferenceError")) || text.contains(QLatin1String("TypeError")) ||
           text.contains(QLatin1String("is overridden in class"));
}

ExpectedScreenMessage::ExpectedScreenMessage(QString part) : part_(std::move(part)) {
    std::lock_guard lock(expectedLock);
    expected.push_back(part_);
}

ExpectedScreenMessage::~ExpectedScreenMessage() {
    std::lock_guard lock(expectedLock);
    expected.removeOne(part_);
}

}  // namespace ondrel::app::testing
