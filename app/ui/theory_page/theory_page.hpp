#pragma once
// A theory lesson read step by step: the intro, one step at a time with its working part, the
// check question ("DONE WHEN") when the lesson has one, and the completion. The step reached is
// kept in the practice history after Start, Next and Previous, so an opening offers "Resume"; the
// end marks the lesson done and forgets the position. The state lasts as long as the body (a tab
// switch keeps it); nothing the body calls in the models is awaited. The time spent reading, from
// Start while the body is in front, is kept in the practice history as a practice of the lesson
// (one that does not mark it done) at Finish and when the body goes.
#include "app/engine/clock.hpp"
#include "app/l10n/strings.hpp"
#include "app/lessons/lesson_item.hpp"
#include "app/lessons/lessons.hpp"
#include "app/rig/rig_controller.hpp"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app {

// The seed of a question step's choice order: the step index, then h = h × 31 + c over the
// lesson id's UTF-16 code units, in 32-bit unsigned arithmetic cut to its low 31 bits.
std::uint32_t choiceSeed(const std::string& lessonId, std::int64_t step);
// The order in which a question step shows its choices: 0 … count − 1 shuffled (from the end,
// each place swapped with a random earlier-or-same one) by a generator seeded with the seed.
std::vector<int> choiceOrder(const std::string& lessonId, std::int64_t step, int count);

// The index on the circle of fifths (0 = C, clockwise by fifths) of the major key on a pitch class
// (0 = C, by semitones): seven semitones are one step round the circle.
int circleIndexOf(std::int64_t pitchClass);

class TheoryBodyModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* lessons READ lessonsObject WRITE setLessonsObject NOTIFY changed)
    // The lesson: a LessonItem, or the id of one in the catalogue.
    Q_PROPERTY(QVariant item READ itemValue WRITE setItemValue NOTIFY changed)
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY changed)
    // The rig controller of the lessons model, for the step parts.
    Q_PROPERTY(ondrel::app::RigController* rig READ rig NOTIFY changed)
    Q_PROPERTY(int voiceShift READ voiceShift NOTIFY changed)
    // "intro", "step", "check" or "completed".
    Q_PROPERTY(QString shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString lessonLine READ lessonLine NOTIFY changed)
    Q_PROPERTY(QString goal READ goal NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString startText READ startText NOTIFY changed)
    Q_PROPERTY(bool canStart READ canStart NOTIFY changed)
    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(QString stepLabel READ stepLabel NOTIFY changed)
    Q_PROPERTY(QString stepText READ stepText NOTIFY changed)
    // The shown step's type, its working part's inputs: {type, notes, cents, sing, media, setup,
    // root, circleKey (the root's index on the circle of fifths), pattern, system, position, tuning,
    // capo, firstFret, lastFret, controls}.
    Q_PROPERTY(QVariantMap part READ part NOTIFY changed)
    Q_PROPERTY(bool hasPrevious READ hasPrevious NOTIFY changed)
    Q_PROPERTY(QString nextText READ nextText NOTIFY changed)
    // The question's choices in their order: {index, text}.
    Q_PROPERTY(QVariantList choices READ choices NOTIFY changed)
    Q_PROPERTY(int answer READ answerIndex NOTIFY changed)
    Q_PROPERTY(QString verdict READ verdict NOTIFY changed)
    Q_PROPERTY(QString checkText READ checkText NOTIFY changed)
    // Whether the body is the one in front (false while its page shows another tab): only then
    // does reading time run.
    Q_PROPERTY(bool inFront READ inFront WRITE setInFront NOTIFY changed)

  public:
    explicit TheoryBodyModel(QObject* parent = nullptr);
    ~TheoryBodyModel() override;

    QObject* lessonsObject() const { return lessons_.data(); }
    void setLessonsObject(QObject* lessons);
    void setLessons(Lessons* lessons);
    QVariant itemValue() const { return itemValue_; }
    void setItemValue(const QVariant& value);
    void setItem(LessonItem item);
    QQuickItem* view() const { return view_.data(); }
    void setView(QQuickItem* view);

    std::optional<LessonItem> item() const;
    RigController* rig() const;
    int voiceShift() const { return lessons_ ? lessons_->voiceShift() : 0; }
    bool started() const { return started_; }
    bool asking() const { return asking_; }
    bool completed() const { return completed_; }
    const std::optional<int>& answer() const { return answer_; }
    int answerIndex() const { return answer_.value_or(-1); }

    QString shown() const;
    QString title() const;
    QString lessonLine() const;
    QString goal() const;
    QString summary() const;
    QString startText() const;
    bool canStart() const;
    int step() const { return step_; }
    QString stepLabel() const;
    QString stepText() const;
    QVariantMap part() const;
    bool hasPrevious() const { return step_ > 0; }
    QString nextText() const;
    QVariantList choices() const;
    QString verdict() const;
    QString checkText() const;
    bool inFront() const { return inFront_; }
    void setInFront(bool inFront);

    Q_INVOKABLE void start();
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void finish();
    Q_INVOKABLE void pick(int choice);
    Q_INVOKABLE void setVoiceShift(int semitones);
    // The lesson as a LessonItem value, or undefined.
    Q_INVOKABLE QVariant lessonValue() const;
    // The listen step's tab (for a tab preview), or undefined.
    Q_INVOKABLE QVariant tabOf(int step) const;
    // A voice step's set-up as a VoiceSetup value, or undefined.
    Q_INVOKABLE QVariant voiceOf(int step) const;
    // Gives a voice step's model (a VoiceStepModel) the step's voice setup.
    Q_INVOKABLE void bindVoice(QObject* voiceStep, int step) const;

  signals:
    void changed();

  private:
    S _texts() const;
    const TheoryStep* _step(const LessonItem& lesson) const;
    void _position();
    // Reading time: runs from Start while in front; _keepReading hands what ran to the history.
    void _readFrom();
    void _readUntil();
    void _keepReading();

    QPointer<Lessons> lessons_;
    QVariant itemValue_;
    std::optional<LessonItem> own_;
    QPointer<QQuickItem> view_;
    QMetaObject::Connection lessonsConnection_;
    QMetaObject::Connection progressConnection_;

    bool started_ = false;
    int step_ = 0;
    std::optional<int> answer_;
    bool asking_ = false;
    bool completed_ = false;
    bool inFront_ = true;
    std::optional<Millis> readingSince_;
    Millis read_{0};
};

}  // namespace ondrel::app
