#pragma once
// The base of the lessons area's view-models that show the catalogue and the practice history: it
// follows a lessons model and its progress and rebuilds (through the virtual rebuild) on their
// notices. Runs on the UI thread.
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace ondrel::app {

class Lessons;

class LessonsViewBase : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QObject* lessons READ lessonsObject WRITE setLessons NOTIFY lessonsChanged)
  public:
    explicit LessonsViewBase(QObject* parent = nullptr);
    QObject* lessonsObject() const;
    void setLessons(QObject* lessons);
    void setLessons(Lessons* lessons);

  signals:
    void lessonsChanged();
    void changed();

  protected:
    virtual void rebuild() {}
    QPointer<Lessons> lessons_;

  private:
    QMetaObject::Connection lessonsLink_;
    QMetaObject::Connection progressLink_;
};

}  // namespace ondrel::app
