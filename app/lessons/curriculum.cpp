#include "app/lessons/curriculum.hpp"

#include "app/lessons/lesson_item.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

namespace ondrel::app {
namespace {

std::vector<std::string> texts(const Json& object, std::string_view key) {
    return listOf<std::string>(object, key, [&](const Json& element) {
        if (!element.is_string()) throw TypeError(fmt::format("`{}` holds a value that is not a text", key));
        return element.get<std::string>();
    });
}

}  // namespace

CurriculumNode CurriculumNode::fromJson(const Json& json, std::string_view languageCode) {
    requireObject(json, "a node");
    CurriculumNode node;
    node.id = requireText(json, "id");
    std::optional<std::string> title;
    const Json& translations = optionalObjectMember(json, "translations");
    if (!translations.is_null()) {
        const auto found = translations.find(std::string(languageCode));
        if (found != translations.end() && !found->is_null()) {
            const Json& translation = requireObject(*found, "a node's translation");
            title = optionalText(translation, "title");
        }
    }
    node.title = title ? *title : requireText(json, "title");
    if (title) (void)optionalText(json, "title");
    node.subject = requireText(json, "subject");
    node.level = parseLevel(member(json, "level"));
    node.prerequisites = texts(json, "prerequisites");
    node.instruments = texts(json, "instruments");
    node.styles = texts(json, "styles");
    node.lesson = optionalText(json, "lesson");
    return node;
}

const Curriculum& Curriculum::empty() {
    static const Curriculum none;
    return none;
}

Curriculum Curriculum::fromJson(const Json& json, std::string_view languageCode) {
    requireObject(json, "a curriculum");
    const std::int64_t format = optionalInt(json, "format").value_or(1);
    if (format > 1) throw FormatError(fmt::format("this curriculum is of format {} and this app reads up to 1", format));
    std::vector<CurriculumNode> nodes;
    std::vector<std::string> problems;
    if (const Json* list = optionalList(json, "nodes")) {
        nodes.reserve(list->size());
        for (const Json& element : *list) {
            try {
                nodes.push_back(CurriculumNode::fromJson(element, languageCode));
            } catch (const std::exception& failure) {
                problems.push_back(std::string("a node: ") + failure.what());
            }
        }
    }
    Curriculum curriculum = build(std::move(nodes));
    problems.insert(problems.end(), curriculum.problems_.begin(), curriculum.problems_.end());
    curriculum.problems_ = std::move(problems);
    return curriculum;
}

Curriculum Curriculum::build(std::vector<CurriculumNode> nodes) {
    Curriculum out;
    out.index_.reserve(nodes.size());
    for (CurriculumNode& node : nodes) {
        if (out.index_.contains(node.id)) {
            out.problems_.push_back(fmt::format("{}: the id is already taken", node.id));
            continue;
        }
        out.index_.emplace(node.id, out.nodes_.size());
        out.nodes_.push_back(std::move(node));
    }
    const std::size_t count = out.nodes_.size();
    constexpr int unknown = -1;
    out.depths_.assign(count, unknown);
    std::vector<char> onPath(count, 0);
    std::vector<std::vector<std::string>> kept(count);

    // The depth-first walk, on a stack of its own so that a long chain cannot exhaust the
    // thread's stack.
    struct Frame {
        std::size_t node;
        std::size_t next = 0;  // the next prerequisite to look at
        int depth = 0;
        std::optional<std::size_t> child;  // the prerequisite being walked
    };
    std::vector<Frame> path;
    for (std::size_t start = 0; start < count; ++start) {
        if (out.depths_[start] != unknown) continue;
        onPath[start] = 1;
        path.push_back(Frame{start, 0, 0, std::nullopt});
        while (!path.empty()) {
            Frame& frame = path.back();
            if (frame.child) {
                frame.depth = std::max(frame.depth, out.depths_[*frame.child] + 1);
                frame.child.reset();
            }
            const CurriculumNode& node = out.nodes_[frame.node];
            if (frame.next == node.prerequisites.size()) {
                const std::size_t done = frame.node;
                out.depths_[done] = frame.depth;
                onPath[done] = 0;
                path.pop_back();
                if (!path.empty()) path.back().child = done;
                continue;
            }
            const std::string& prerequisite = node.prerequisites[frame.next++];
            const auto found = out.index_.find(prerequisite);
            if (found == out.index_.end()) {
                out.problems_.push_back(fmt::format("{}: unknown prerequisite {}", node.id, prerequisite));
                continue;
            }
            const std::size_t other = found->second;
            if (onPath[other]) {
                out.problems_.push_back(fmt::format("{}: {} would make a loop", node.id, prerequisite));
                continue;
            }
            kept[frame.node].push_back(prerequisite);
            if (out.depths_[other] != unknown) {
                frame.depth = std::max(frame.depth, out.depths_[other] + 1);
                continue;
            }
            onPath[other] = 1;
            path.push_back(Frame{other, 0, 0, std::nullopt});  // frame is not used past this point
        }
    }
    for (std::size_t i = 0; i < count; ++i) out.nodes_[i].prerequisites = std::move(kept[i]);
    return out;
}

const CurriculumNode* Curriculum::node(std::string_view id) const {
    const auto found = index_.find(std::string(id));
    return found == index_.end() ? nullptr : &nodes_[found->second];
}

int Curriculum::depth(std::string_view id) const {
    const auto found = index_.find(std::string(id));
    return found == index_.end() ? 0 : depths_[found->second];
}

std::vector<std::string> Curriculum::subjects() const {
    std::vector<std::string> subjects;
    std::unordered_set<std::string> seen;
    for (const CurriculumNode& node : nodes_)
        if (seen.insert(node.subject).second) subjects.push_back(node.subject);
    return subjects;
}

Curriculum readCurriculum(const Json& json, std::string_view languageCode) {
    if (json.is_null()) return Curriculum::empty();
    try {
        return Curriculum::fromJson(json, languageCode);
    } catch (const std::exception& failure) {
        Curriculum refused;
        refused.problems_.push_back(std::string("curriculum.json: ") + failure.what());
        return refused;
    }
}

}  // namespace ondrel::app
