#include "app/ui/lessons_page/journey_marks.hpp"

#include "app/l10n/strings.hpp"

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
    parts << texts.level(node.level);
    return parts.join(QStringLiteral(" · "));
}

QString subjectIcon(const QString& key) {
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
    static const std::array<std::pair<const char*, const char16_t*>, 16> marks{{
        {"stopwatch", u"\u23F1"},
        {"book", u"\U0001F4D6"},
        {"ear", u"\U0001F442"},
        {"page", u"\U0001F4C4"},
        {"hand", u"\u270B"},
        {"grid", u"\u25A6"},
        {"layers", u"\u2630"},
        {"stairs", u"\u2A4D"},
        {"library", u"\U0001F3B6"},
        {"waterfall", u"\U0001F4CA"},
        {"bolt", u"\u26A1"},
        {"sliders", u"\U0001F39A"},
        {"queue", u"\U0001F3BC"},
        {"album", u"\U0001F4BF"},
        {"microphone", u"\U0001F3A4"},
        {"people", u"\U0001F465"},
    }};
    for (const auto& [name, text] : marks)
        if (glyph == QLatin1String(name)) return QString::fromUtf16(text);
    return QString::fromUtf16(u"\U0001F465");
}

QString standingName(Standing standing) {
    switch (standing) {
    case Standing::done: return QStringLiteral("done");
    case Standing::ready: return QStringLiteral("ready");
    case Standing::later: return QStringLiteral("later");
    case Standing::planned: return QStringLiteral("planned");
    }
    return QStringLiteral("planned");
}

QString JourneyMarks::standingGlyph(const QString& standing) {
    if (standing == u"done") return QStringLiteral("check");
    if (standing == u"ready") return QStringLiteral("play");
    if (standing == u"later") return QStringLiteral("ring");
    return QStringLiteral("clock");
}

}  // namespace ondrel::app
