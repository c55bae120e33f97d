#pragma once
// The page that sets the lessons' cursor delay: the engine's metronome clicks once a second, the
// user taps along (the median of the newest taps is the measurement) or moves the delay until the
// notes of a one-bar tab light as their clicks sound; Save stores the delay in the lessons model.
// Leaving puts the metronome back as it was. Everything runs on the UI thread.
#include "app/lessons/lessons.hpp"
#include "app/lessons/cursor_calibration.hpp"
#include "app/lessons/tab.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace ondrel::app {


class CursorCalibrationPage : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CursorCalibrationPageModel)
    Q_PROPERTY(QObject* lessons READ lessonsObject WRITE setLessonsObject NOTIFY changed)
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY changed)
    // The delay being set, in milliseconds.
    Q_PROPERTY(double ms READ ms WRITE setMs NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool measuredShown READ measuredShown NOTIFY changed)
    Q_PROPERTY(QString delayText READ delayText NOTIFY changed)

  public:
    static constexpr double lowest = -100;
    static constexpr double highest = 500;

    explicit CursorCalibrationPage(QObject* parent = nullptr);
    ~CursorCalibrationPage() override;

    // The one-bar tab of every calibration page.
    static const Tab& bar();

    QObject* lessonsObject() const;
    void setLessonsObject(QObject* lessons);
    void setLessons(Lessons* lessons);
    QQuickItem* view() const { return view_.data(); }
    void setView(QQuickItem* item);

    double ms() const { return ms_; }
    void setMs(double ms);
    QString status() const;
    bool measuredShown() const;
    QString delayText() const;
    CursorCalibration* calibration() const { return calibration_.get(); }

    // Makes the calibration and starts its clicks; once.
    Q_INVOKABLE void shown();
    Q_INVOKABLE void tap();
    // "Use it": the measured delay, clamped.
    Q_INVOKABLE void useMeasure();
    // Stores the delay, then asks to close.
    QCoro::Task<> save();
    Q_INVOKABLE void savePressed();
    // Stops the clicks (the metronome goes back as it was) and lets the calibration go; once.
    Q_INVOKABLE void leave();
    Q_INVOKABLE void bindTab(QQuickItem* tabView);

  signals:
    void changed();
    void closeWanted();

  private:
    QPointer<Lessons> lessons_;
    QPointer<QQuickItem> view_;
    std::unique_ptr<CursorCalibration> calibration_;
    QMetaObject::Connection connection_;
    double ms_ = 0;
    bool left_ = false;
};

}  // namespace ondrel::app
