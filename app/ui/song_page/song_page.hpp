#pragma once
// The page of a song lesson: the piece (key, tempo, tuning, capo, techniques, rights), its harmony
// (the key's chords, each section's chords and scales, each scale on a neck), its sections with an
// excerpt and a loop button each, the sound with the lesson's rig setups, and practice of the
// whole song or one section at a chosen speed. songRun makes the one-exercise lesson that runs.
//
// The speed lives as long as the page; everything else is read again at every change.
#include "app/l10n/strings.hpp"
#include "app/lessons/lesson_item.hpp"
#include "app/lessons/lessons.hpp"
#include "app/ui/fretboard_view/fretboard_view.hpp"
#include "app/ui/workout_run_page/workout_run_page.hpp"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace ondrel::app {

// The song (none) or one section (from 0) as a lesson of one exercise. A section runs under
// "<id>#<section + 1>", titled "<title> · <section title>", so its practice is logged apart; it
// keeps the song's level.
LessonItem songRun(const LessonItem& song, std::optional<int> section = std::nullopt);

// A scale's neck over a section: the first fret, the fret count and the marks.
struct ScaleNeck {
    int firstFret = 0;
    int frets = 12;
    std::vector<FretNote> notes;
};
ScaleNeck scaleNeck(const SongAnalysis& song, const SongSection& section);
// The degree label of an interval in a pattern: "♯4" for 6 in a pattern with 7 and without 5.
QString degreeLabel(int interval, const std::vector<int>& pattern);
// A section's loop tempo in the exercise's unit: the tempo times the speed within 20 … 400, rounded,
// then divided by the unit's length and rounded again.
int loopTempo(double quartersPerMinute, double speed, const Exercise& exercise);

class SongPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* lessons READ lessonsObject WRITE setLessonsObject NOTIFY changed)
    // The lesson: a LessonItem, or the id of one in the catalogue.
    Q_PROPERTY(QVariant item READ itemValue WRITE setItemValue NOTIFY changed)
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY changed)
    Q_PROPERTY(double speed READ speed WRITE setSpeed NOTIFY changed)
    Q_PROPERTY(QString speedText READ speedText NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString lessonLine READ lessonLine NOTIFY changed)
    Q_PROPERTY(QString goal READ goal NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString keyLine READ keyLine NOTIFY changed)
    Q_PROPERTY(QString tuningLine READ tuningLine NOTIFY changed)
    // {letter, text}
    Q_PROPERTY(QVariantList techniques READ techniques NOTIFY changed)
    Q_PROPERTY(QString rightsStatus READ rightsStatus NOTIFY changed)
    Q_PROPERTY(QString holderLine READ holderLine NOTIFY changed)
    Q_PROPERTY(QString providerLine READ providerLine NOTIFY changed)
    Q_PROPERTY(QString rightsNote READ rightsNote NOTIFY changed)
    Q_PROPERTY(QString keyChordsLabel READ keyChordsLabel NOTIFY changed)
    Q_PROPERTY(QString keyChords READ keyChords NOTIFY changed)
    // Sections that name chords: {title, chords: [{text, outside}]}
    Q_PROPERTY(QVariantList chordSections READ chordSections NOTIFY changed)
    // Sections with a scale: {section, title, notes, key}
    Q_PROPERTY(QVariantList scales READ scales NOTIFY changed)
    // {index, title, bars, text, chords, loop}
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(int sectionCount READ sectionCount NOTIFY changed)
    Q_PROPERTY(int scaleCount READ scaleCount NOTIFY changed)
    Q_PROPERTY(QString sound READ sound NOTIFY changed)
    Q_PROPERTY(int setupCount READ setupCount NOTIFY changed)

  public:
    explicit SongPageModel(QObject* parent = nullptr);

    QObject* lessonsObject() const { return lessons_.data(); }
    void setLessonsObject(QObject* lessons);
    void setLessons(Lessons* lessons);
    QVariant itemValue() const { return itemValue_; }
    void setItemValue(const QVariant& value);
    void setItem(LessonItem item);
    QQuickItem* view() const { return view_.data(); }
    void setView(QQuickItem* view);
    double speed() const { return speed_; }
    void setSpeed(double speed);

    std::optional<LessonItem> item() const;
    QString speedText() const;
    QString title() const;
    QString lessonLine() const;
    QString goal() const;
    QString summary() const;
    QString keyLine() const;
    QString tuningLine() const;
    QVariantList techniques() const;
    QString rightsStatus() const;
    QString holderLine() const;
    QString providerLine() const;
    QString rightsNote() const;
    QString keyChordsLabel() const;
    QString keyChords() const;
    QVariantList chordSections() const;
    QVariantList scales() const;
    QVariantList sections() const;
    int sectionCount() const { return static_cast<int>(sections().size()); }
    int scaleCount() const { return static_cast<int>(scales().size()); }
    QString sound() const;
    int setupCount() const;

    // Gives a fretboard view the neck of section's scale.
    Q_INVOKABLE void bindNeck(QQuickItem* fretboard, int section) const;
    // The section's excerpt for a tab preview (a shared tab).
    Q_INVOKABLE QVariant excerptOf(int section) const;
    // The run of the whole song (-1) or a section, at the page's speed, with the click.
    RunRequest runOf(std::optional<int> section) const;
    // "Play it through" (-1) or "Loop it": the lesson is started, then runWanted.
    Q_INVOKABLE void playPressed(int section);
    // "Over a track of my own, or silent…": moreWanted with the whole song's run lesson.
    Q_INVOKABLE void morePressed();

  signals:
    void changed();
    // The view pushes the run page full screen with this request (a RunRequest).
    void runWanted(const QVariant& request);
    // The view pushes a workout page with this lesson (a LessonItem).
    void moreWanted(const QVariant& lesson);

  private:
    S _texts() const;

    QPointer<Lessons> lessons_;
    QVariant itemValue_;
    std::optional<LessonItem> own_;
    QPointer<QQuickItem> view_;
    QMetaObject::Connection lessonsConnection_;
    QMetaObject::Connection progressConnection_;
    double speed_ = 1.0;
};

}  // namespace ondrel::app
