#pragma once
// The lesson catalogue: every lesson the account server hands out, read forgivingly per lesson
// (a faulty lesson is left out and becomes one problem line "<label>: <message>") and strictly per
// catalogue (only an unknown format, or "lessons" that is not a list, refuses it as a whole), with
// its curriculum and the queries the screens ask of it. Immutable once read.
#include "app/lessons/curriculum.hpp"
#include "app/lessons/lesson_item.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace ondrel::app {

struct Catalogue {
    std::vector<LessonItem> items;  // in document order
    Curriculum curriculum;
    // Lesson problems in document order, then those of workouts naming a missing theory lesson,
    // then the curriculum's.
    std::vector<std::string> problems;

    std::vector<const LessonItem*> ofKind(LessonKind kind) const;
    // The workouts whose theory is theoryId.
    std::vector<const LessonItem*> practiceOf(std::string_view theoryId) const;
    // The first theory lesson whose id is the lesson's theory, or null.
    const LessonItem* theoryOf(const LessonItem& lesson) const;
    // The first lesson of that id, or null.
    const LessonItem* item(std::string_view id) const;
    // The SHA-256 names of every lesson's media, each once, in order of first appearance, without
    // the media in another language than their lesson's (the set the lessons area fetches).
    std::vector<std::string> media() const;
};

// Reads a decoded catalogue object for the app's language code. Throws FormatError "this catalogue
// is of format <value> and this app reads up to 1" (the value as found, "null" when missing), or
// TypeError when the value or its "lessons" has the wrong shape; the caller keeps what it had.
Catalogue readCatalogue(const Json& json, std::string_view languageCode);

}  // namespace ondrel::app
