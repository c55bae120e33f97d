#pragma once
// The small marks the curriculum screens share: the glyph of a node's standing (drawn by
// StandingIcon, journey_marks.qml), the short meta line of a node, and the glyph of a subject.
#include "app/lessons/curriculum.hpp"
#include "app/lessons/lesson_enums.hpp"
#include "app/lessons/lesson_item.hpp"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ondrel::app {

class S;

// The node's lesson kind and minutes (when it has a lesson) and the node's own level, joined by
// " · ": "Workout · 12 min · Intermediate", or "Intermediate" alone without a lesson.
QString lessonMeta(const S& texts, const LessonItem* lesson, const CurriculumNode& node);
// The node's subject, " · " and its lessonMeta; the subject is left out when it reads as the
// lesson's kind does (the theory subject's "Theory" before a theory lesson's "Theory").
QString subjectAndMeta(const S& texts, const LessonItem* lesson, const CurriculumNode& node);

// The name of a subject's glyph, by exact comparison of the key: "stopwatch" for "rhythm",
// "book", "ear", "page", "hand", "grid", "layers", "stairs", "library", "waterfall", "bolt",
// "sliders", "queue", "album", "microphone"; "people" for any other key.
QString subjectIcon(const QString& key);
// The icon-font character that draws a glyph of subjectIcon.
QString glyphText(const QString& glyph);

// A standing's name as the views take it: "done", "ready", "later", "planned".
QString standingName(Standing standing);

// JourneyMarks: the same for QML.
class JourneyMarks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    Q_INVOKABLE static QString subjectIcon(const QString& key) { return ondrel::app::subjectIcon(key); }
    Q_INVOKABLE static QString glyphText(const QString& glyph) { return ondrel::app::glyphText(glyph); }
    // The glyph a standing draws: "check" (done), "play" (ready), "ring" (later), "clock" (planned).
    Q_INVOKABLE static QString standingGlyph(const QString& standing);
};

}  // namespace ondrel::app
