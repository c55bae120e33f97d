#pragma once
// The curriculum: topics of one subject at one level, each linked to the topics that must come
// first and pointing to the lesson that teaches it. It arrives inside the lesson catalogue and is
// read forgivingly: a node of the wrong shape, a repeated id, an unknown prerequisite and a link
// that would close a loop are each left out with one problem line, so the graph kept has no loop.
#include "app/lessons/lesson_enums.hpp"
#include "app/protocol/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ondrel::app {

struct CurriculumNode {
    std::string id;
    std::string title;  // in the app's language when a translation gives one
    std::string subject;
    Level level = Level::foundations;
    std::vector<std::string> prerequisites;  // node ids; after a build, only the links kept
    std::vector<std::string> instruments;
    std::vector<std::string> styles;
    std::optional<std::string> lesson;  // none while the node is only planned

    // Throws FormatError or TypeError for a node of the wrong shape.
    static CurriculumNode fromJson(const Json& json, std::string_view languageCode);
};

class Curriculum;
Curriculum readCurriculum(const Json& json, std::string_view languageCode);

class Curriculum {
public:
    // No node, no problem.
    Curriculum() = default;
    static const Curriculum& empty();

    // Reads the nodes, leaving out those that fail ("a node: <message>"), then builds. Throws
    // FormatError for a curriculum of a newer format, TypeError for one of the wrong shape.
    static Curriculum fromJson(const Json& json, std::string_view languageCode);
    // Keeps the first node of each id, drops unknown prerequisites and the links that would close
    // a loop (walking from the earliest node in document order), and computes every depth. Each
    // node and link is walked once.
    static Curriculum build(std::vector<CurriculumNode> nodes);

    const std::vector<CurriculumNode>& nodes() const { return nodes_; }
    const std::vector<std::string>& problems() const { return problems_; }
    const CurriculumNode* node(std::string_view id) const;
    // 0 without prerequisites, else one more than the deepest prerequisite; 0 for an unknown id.
    int depth(std::string_view id) const;
    bool isEmpty() const { return nodes_.empty(); }
    // The distinct subjects in the order of their first node.
    std::vector<std::string> subjects() const;

private:
    friend Curriculum readCurriculum(const Json& json, std::string_view languageCode);

    std::vector<CurriculumNode> nodes_;
    std::vector<int> depths_;  // by node index
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<std::string> problems_;
};

// The catalogue's "curriculum" (null when it has none). Never fails: null gives the empty
// curriculum; a value that is not an object, or a curriculum refused as a whole, gives no node and
// the one problem "curriculum.json: <message>".
Curriculum readCurriculum(const Json& json, std::string_view languageCode);

}  // namespace ondrel::app
