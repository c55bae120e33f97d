#pragma once
// The app test programs' guard against messages of screens at fault (see the .cpp).
#include <QString>
#include <QtGlobal>

namespace ondrel::app::testing {

// Whether a message tells of a screen at fault: a warning or worse from a qrc: file or the QML
// engine, a binding loop or a JavaScript error.
bool isScreenFault(QtMsgType type, const char* file, const char* category, const QString& text);

// For a test whose subject is such a message: while it lives, messages holding part pass.
class ExpectedScreenMessage {
  public:
    explicit ExpectedScreenMessage(QString part);
    ~ExpectedScreenMessage();
    ExpectedScreenMessage(const ExpectedScreenMessage&) = delete;
    ExpectedScreenMessage& operator=(const ExpectedScreenMessage&) = delete;

  private:
    QString part_;
};

}  // namespace ondrel::app::testing
