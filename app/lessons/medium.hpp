#pragma once

// A lesson's sound as the screens ask for it: its bytes, or why it cannot be played. The lessons
// area answers it; the audio step and the workout's backing track ask.

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app {

class RigController;
struct LessonItem;

// Why a lesson's sound cannot be played, in the order the screens list them.
// noServer: not kept, and the app has no account server to download it from.
enum class MediumProblem { notDownloaded, notOnServer, damaged, otherLanguage, noServer };

struct MediumLookup {
    std::optional<std::vector<std::uint8_t>> bytes;
    std::optional<MediumProblem> problem;
};

class MediumSource {
  public:
    virtual ~MediumSource() = default;
    // The named medium of the lesson. The lesson outlives the returned task.
    virtual QCoro::Task<MediumLookup> medium(const LessonItem& lesson, std::string name) = 0;
    // The controller the examples play through.
    virtual RigController& rigController() = 0;
};

}  // namespace ondrel::app
