#pragma once
// The sound example of a theory step: the lesson's WAV medium played through the engine's backing
// player, slowed without changing its pitch, looped and restarted. AudioStepModel looks the medium
// up once, makes the AudioExample and drives it; audio_step.qml (AudioStep) draws it. Disposing of
// the model disposes of the example, which stops the engine's playback when it was playing.
#include "app/lessons/audio_example.hpp"
#include "app/lessons/lesson_item.hpp"
#include "app/lessons/medium.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>

namespace ondrel::app {

// "m:ss" of whole seconds within 0..3600 (75.9 is 1:15; 3600 and more 60:00; below 0 0:00).
QString audioStepTime(double seconds);

class AudioStepModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The lessons object (a MediumSource), the lesson (a LessonItem) and the medium's name; the
    // medium is looked up once, when all three are given.
    Q_PROPERTY(QObject* lessons READ lessonsObject WRITE setLessons NOTIFY changed)
    Q_PROPERTY(QVariant lesson READ lessonValue WRITE setLesson NOTIFY changed)
    Q_PROPERTY(QString medium READ medium WRITE setMedium NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasExample READ hasExample NOTIFY changed)
    // The problem's sentence when there is no example.
    Q_PROPERTY(QString problemText READ problemText NOTIFY changed)
    // Whether the engine can play sound files at all.
    Q_PROPERTY(bool playable READ playable NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool looping READ looping NOTIFY changed)
    Q_PROPERTY(qreal speed READ speed NOTIFY changed)
    Q_PROPERTY(QString speedText READ speedText NOTIFY changed)
    Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY changed)
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
    // "" unless the engine refused the last attempt.
    Q_PROPERTY(QString refusalText READ refusalText NOTIFY changed)
  public:
    explicit AudioStepModel(QObject* parent = nullptr);
    ~AudioStepModel() override;

    // From C++: the three at once.
    void setStep(MediumSource* lessons, LessonItem lesson, QString medium);

    QObject* lessonsObject() const { return lessonsObject_.data(); }
    void setLessons(QObject* lessons);
    QVariant lessonValue() const;
    void setLesson(const QVariant& lesson);
    QString medium() const { return medium_; }
    void setMedium(const QString& medium);

    bool loading() const { return loading_; }
    bool hasExample() const { return example_ != nullptr; }
    const std::optional<MediumProblem>& problem() const { return problem_; }
    AudioExample* example() const { return example_.get(); }
    QString problemText() const;
    bool playable() const;
    bool playing() const { return example_ && example_->playing(); }
    bool looping() const { return example_ ? example_->looping() : true; }
    qreal speed() const { return example_ ? example_->speed() : 1.0; }
    QString speedText() const;
    QString speedLabel() const;
    QString timeText() const;
    QString refusalText() const;

    // Pauses while playing, else plays; started and not awaited.
    Q_INVOKABLE void playOrPause();
    Q_INVOKABLE void restart();
    Q_INVOKABLE void setLoop(bool on);
    Q_INVOKABLE void setSpeed(qreal speed);

    // The opening's look-up, for tests that await it.
    QCoro::Task<> opened();

  signals:
    void changed();

  private:
    void _maybeOpen();
    QCoro::Task<> _open(MediumSource* lessons, LessonItem lesson, std::string medium);

    MediumSource* lessons_ = nullptr;
    QPointer<QObject> lessonsObject_;
    std::optional<LessonItem> lesson_;
    QString medium_;
    bool started_ = false;
    bool loading_ = true;
    std::optional<MediumProblem> problem_;
    std::unique_ptr<AudioExample> example_;
    QMetaObject::Connection exampleListener_;
    QMetaObject::Connection rigListener_;
    std::optional<QCoro::Task<>> opening_;
    bool shownPlayable_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ondrel::app
