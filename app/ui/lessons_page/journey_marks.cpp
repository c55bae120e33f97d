/*
 * Turns curriculum data into the short texts and glyph names that the curriculum views draw. A
 * subject key passes through two tables: subjectIcon gives a glyph name, and glyphText turns that
 * name into an icon-font character. A standing takes a similar path, from enumeration to name in
 * standingName and from name to glyph in standingGlyph. The strings are matched exactly, so a name
 * changed in one step has to change in the next.
 */
#include "app/ui/lessons_page/journey_marks.hpp"

#include "app/l10n/strings.hpp"
#include "app/ui/icons.hpp"

#include <QStringList>

#include <array>
#include <utility>

namespace ondrel::app {

QString lessonMeta(const S& texts, const LessonItem* lesson, const CurriculumNode& node) {
    QStringList parts;
    if (lesson != nullptr) {
        parts << texts.kindOne(lesson->kind);
        parts << texts.lessonsMin(lesson->minutes());
    }
    // The level comes from the node, not the lesson, so the line has at least this part when
    // lesson is null.
    parts << texts.level(node.level);
    return parts.join(QStringLiteral(" · "));
}

QString subjectAndMeta(const S& texts, const LessonItem* lesson, const CurriculumNode& node) {
    const QString subject = texts.subject(QString::fromStdString(node.subject));
    const QString meta = lessonMeta(texts, lesson, node);
    // Compares the texts in the language of texts, ignoring case, so the outcome can differ
    // between languages.
    if (lesson != nullptr && subject.compare(texts.kindOne(lesson->kind), Qt::CaseInsensitive) == 0) return meta;
    return subject + QStringLiteral(" · ") + meta;
}

QString subjectIcon(const QString& key) {
    // Each glyph name on the right needs an entry in glyphText's table, else the subject is drawn
    // as "people".
    static const std::array<std::pair<const char*, const char*>, 15> glyphs{{
        {"rhythm", "stopwatch"},
        {"theory", "book"},
        {"ear-training", "ear"},
        {"reading", "page"},
        {"technique", "hand"},
        {"fretboard", "grid"},
        {"caged", "layers"},
        {"scales", "stairs"},
        {"chords", "library"},
        {"arpeggios", "waterfall"},
        {"improvisation", "bolt"},
        {"tone", "sliders"},
        {"styles", "queue"},
        {"repertoire", "album"},
        {"voice", "microphone"},
    }};
    for (const auto& [subject, glyph] : glyphs)
        if (key == QLatin1String(subject)) return QString::fromLatin1(glyph);
    return QStringLiteral("people");
}

QString glyphText(const QString& glyph) {
    static const std::array<std::pair<const char*, char16_t>, 16> marks{{
        {"stopwatch", icon::timer},
        {"book", icon::book},
        {"ear", icon::ear},
        {"page", icon::file},
        {"hand", icon::hand},
        {"grid", icon::viewGrid},
        {"layers", icon::layers},
        {"stairs", icon::stairs},
        {"library", icon::libraryMusic},
        {"waterfall", icon::barChart},
        {"bolt", icon::bolt},
        {"sliders", icon::tune},
        {"queue", icon::musicQueue},
        {"album", icon::album},
        {"microphone", icon::mic},
        {"people", icon::people},
    }};
    for (const auto& [name, code] : marks)
        if (glyph == QLatin1String(name)) return iconText(code);
    return iconText(icon::people);
}

QString standingName(Standing standing) {
    switch (standing) {
    case Standing::done: return QStringLiteral("done");
    case Standing::ready: return QStringLiteral("ready");
    case Standing::later: return QStringLiteral("later");
    case Standing::planned: return QStringLiteral("planned");
    }
    // Reached only by a value outside the enumeration, which then reads as planned.
    return QStringLiteral("planned");
}

// Takes the names standingName gives; "planned" has no test of its own and shares the clock with
// any unknown name.
QString JourneyMarks::standingGlyph(const QString& standing) {
    if (standing == u"done") return QStringLiteral("check");
    if (standing == u"ready") return QStringLiteral("play");
    if (standing == u"later") return QStringLiteral("ring");
    return QStringLiteral("clock");
}

}  // namespace ondrel::app
