#pragma once
// The learner's view of the curriculum: which nodes are done, ready or waiting, what to do next,
// how far each subject has come, and which nodes lie around a node. Built per use from the
// catalogue and a completion test (the app passes Progress::completed); it reads both as they are
// at each call and must not outlive the catalogue.
#include "app/lessons/catalogue.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ondrel::app {

class Journey {
public:
    using Completed = std::function<bool(const std::string& lessonId)>;

    Journey(const Catalogue& catalogue, Completed completed);

    // The catalogue lesson the node points to, or null when it names none or the catalogue lacks it.
    const LessonItem* lesson(const CurriculumNode& node) const;
    bool isDone(const CurriculumNode& node) const;
    // The prerequisite nodes, in order, that exist, have a lesson in the catalogue and whose lesson
    // is not completed.
    std::vector<const CurriculumNode*> unmet(const CurriculumNode& node) const;
    Standing standing(const CurriculumNode& node) const;
    // At most four ready nodes, by level, subject order and title, leaving out the node whose
    // lesson is excluded.
    std::vector<const CurriculumNode*> readyNow(const std::optional<std::string>& excluded = std::nullopt) const;
    // The subject's nodes by level, depth and title.
    std::vector<const CurriculumNode*> inSubject(std::string_view subject) const;
    // (done, total) over the subject's nodes that have a lesson in the catalogue.
    std::pair<int, int> progress(std::string_view subject) const;
    // Some node is done.
    bool started() const;
    // The node ids at distance 1 and 2 from the node, each with the first distance at which it was
    // reached, in the order reached: along prerequisites with needs, else along the nodes that
    // need it. Never the node itself.
    std::vector<std::pair<std::string, int>> around(std::string_view id, bool needs) const;

private:
    const Catalogue& catalogue_;
    Completed completed_;
    std::unordered_map<std::string, const LessonItem*> lessons_;
};

}  // namespace ondrel::app
