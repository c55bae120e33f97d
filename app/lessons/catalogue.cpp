#include "app/lessons/catalogue.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace ondrel::app {

Catalogue readCatalogue(const Json& json, std::string_view languageCode) {
    requireObject(json, "a catalogue");
    const Json& format = member(json, "format");
    if (!format.is_number_integer() || format.get<std::int64_t>() > 1)
        throw FormatError(fmt::format("this catalogue is of format {} and this app reads up to 1", describe(format)));
    Catalogue catalogue;
    std::unordered_set<std::string> ids;
    if (const Json* lessons = optionalList(json, "lessons")) {
        catalogue.items.reserve(lessons->size());
        std::size_t position = 0;
        for (const Json& element : *lessons) {
            std::string label = fmt::format("lesson {}", position++);
            if (element.is_object())
                if (const Json& id = member(element, "id"); !id.is_null()) label = describe(id);
            try {
                LessonItem lesson = LessonItem::fromJson(element, languageCode);
                if (ids.contains(lesson.id)) throw FormatError(fmt::format("the id {} is already taken", lesson.id));
                ids.insert(lesson.id);
                catalogue.items.push_back(std::move(lesson));
            } catch (const std::exception& failure) {
                catalogue.problems.push_back(label + ": " + failure.what());
            }
        }
    }
    std::unordered_set<std::string> theories;
    for (const LessonItem& lesson : catalogue.items)
        if (lesson.kind == LessonKind::theory) theories.insert(lesson.id);
    std::erase_if(catalogue.items, [&](const LessonItem& lesson) {
        if (lesson.kind != LessonKind::workout || !lesson.theory || theories.contains(*lesson.theory)) return false;
        catalogue.problems.push_back(fmt::format("{}: its `theory` names no theory lesson `{}`", lesson.id, *lesson.theory));
        return true;
    });
    catalogue.curriculum = readCurriculum(member(json, "curriculum"), languageCode);
    const auto& more = catalogue.curriculum.problems();
    catalogue.problems.insert(catalogue.problems.end(), more.begin(), more.end());
    return catalogue;
}

std::vector<const LessonItem*> Catalogue::ofKind(LessonKind kind) const {
    std::vector<const LessonItem*> out;
    for (const LessonItem& lesson : items)
        if (lesson.kind == kind) out.push_back(&lesson);
    return out;
}

std::vector<const LessonItem*> Catalogue::practiceOf(std::string_view theoryId) const {
    std::vector<const LessonItem*> out;
    for (const LessonItem& lesson : items)
        if (lesson.kind == LessonKind::workout && lesson.theory == theoryId) out.push_back(&lesson);
    return out;
}

const LessonItem* Catalogue::theoryOf(const LessonItem& lesson) const {
    if (!lesson.theory) return nullptr;
    for (const LessonItem& other : items)
        if (other.kind == LessonKind::theory && other.id == *lesson.theory) return &other;
    return nullptr;
}

const LessonItem* Catalogue::item(std::string_view id) const {
    for (const LessonItem& lesson : items)
        if (lesson.id == id) return &lesson;
    return nullptr;
}

std::vector<std::string> Catalogue::media() const {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const LessonItem& lesson : items) {
        const std::vector<std::string> missing = lesson.mediaMissing();
        for (const auto& [name, medium] : lesson.media)
            if (std::find(missing.begin(), missing.end(), name) == missing.end() && seen.insert(medium.sha256).second)
                out.push_back(medium.sha256);
    }
    return out;
}

}  // namespace ondrel::app
