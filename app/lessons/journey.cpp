#include "app/lessons/journey.hpp"

#include <algorithm>
#include <unordered_set>

namespace ondrel::app {

Journey::Journey(const Catalogue& catalogue, Completed completed)
    : catalogue_(catalogue), completed_(std::move(completed)) {
    lessons_.reserve(catalogue.items.size());
    for (const LessonItem& lesson : catalogue.items) lessons_.emplace(lesson.id, &lesson);
}

const LessonItem* Journey::lesson(const CurriculumNode& node) const {
    if (!node.lesson) return nullptr;
    const auto found = lessons_.find(*node.lesson);
    return found == lessons_.end() ? nullptr : found->second;
}

bool Journey::isDone(const CurriculumNode& node) const {
    const LessonItem* item = lesson(node);
    return item && completed_(item->id);
}

std::vector<const CurriculumNode*> Journey::unmet(const CurriculumNode& node) const {
    std::vector<const CurriculumNode*> out;
    for (const std::string& id : node.prerequisites) {
        const CurriculumNode* before = catalogue_.curriculum.node(id);
        if (before && lesson(*before) && !isDone(*before)) out.push_back(before);
    }
    return out;
}

Standing Journey::standing(const CurriculumNode& node) const {
    if (!lesson(node)) return Standing::planned;
    if (isDone(node)) return Standing::done;
    return unmet(node).empty() ? Standing::ready : Standing::later;
}

std::vector<const CurriculumNode*> Journey::readyNow(const std::optional<std::string>& excluded) const {
    const Curriculum& curriculum = catalogue_.curriculum;
    const std::vector<std::string> subjects = curriculum.subjects();
    auto subjectRank = [&](const std::string& subject) {
        return std::find(subjects.begin(), subjects.end(), subject) - subjects.begin();
    };
    std::vector<const CurriculumNode*> ready;
    for (const CurriculumNode& node : curriculum.nodes())
        if (standing(node) == Standing::ready && node.lesson != excluded) ready.push_back(&node);
    std::stable_sort(ready.begin(), ready.end(), [&](const CurriculumNode* a, const CurriculumNode* b) {
        if (a->level != b->level) return a->level < b->level;
        const auto sa = subjectRank(a->subject), sb = subjectRank(b->subject);
        if (sa != sb) return sa < sb;
        return a->title < b->title;  // by character codes
    });
    if (ready.size() > 4) ready.resize(4);
    return ready;
}

std::vector<const CurriculumNode*> Journey::inSubject(std::string_view subject) const {
    const Curriculum& curriculum = catalogue_.curriculum;
    std::vector<const CurriculumNode*> out;
    for (const CurriculumNode& node : curriculum.nodes())
        if (node.subject == subject) out.push_back(&node);
    std::stable_sort(out.begin(), out.end(), [&](const CurriculumNode* a, const CurriculumNode* b) {
        if (a->level != b->level) return a->level < b->level;
        const int da = curriculum.depth(a->id), db = curriculum.depth(b->id);
        if (da != db) return da < db;
        return a->title < b->title;
    });
    return out;
}

std::pair<int, int> Journey::progress(std::string_view subject) const {
    int done = 0, total = 0;
    for (const CurriculumNode& node : catalogue_.curriculum.nodes()) {
        if (node.subject != subject || !lesson(node)) continue;
        ++total;
        done += isDone(node) ? 1 : 0;
    }
    return {done, total};
}

bool Journey::started() const {
    const auto& nodes = catalogue_.curriculum.nodes();
    return std::any_of(nodes.begin(), nodes.end(), [&](const CurriculumNode& node) { return isDone(node); });
}

std::vector<std::pair<std::string, int>> Journey::around(std::string_view id, bool needs) const {
    const Curriculum& curriculum = catalogue_.curriculum;
    std::vector<std::pair<std::string, int>> result;
    std::unordered_set<std::string> entered;
    std::vector<std::string> current{std::string(id)};
    for (int distance = 1; distance <= 2; ++distance) {
        std::vector<std::string> next;
        auto enter = [&](const std::string& linked) {
            if (linked == id || !entered.insert(linked).second) return;
            result.emplace_back(linked, distance);
            next.push_back(linked);
        };
        for (const std::string& at : current) {
            const CurriculumNode* node = curriculum.node(at);
            if (!node) continue;
            if (needs) {
                for (const std::string& prerequisite : node->prerequisites) enter(prerequisite);
            } else {
                for (const CurriculumNode& other : curriculum.nodes())
                    if (std::find(other.prerequisites.begin(), other.prerequisites.end(), at) != other.prerequisites.end())
                        enter(other.id);
            }
        }
        current = std::move(next);
    }
    return result;
}

}  // namespace ondrel::app
