#pragma once
// What the take tool holds and what it offers the editor and the report panel beside it. The tool
// (TakeToolModel) owns one TakeToolState and implements TakeToolActions; the report panel reads the
// state and calls the actions, so it can be built and tested against any holder of both.
#include "app/protocol/records.hpp"
#include "app/voice/profile.hpp"
#include "app/voice/remarks.hpp"
#include "app/voice/take.hpp"
#include "app/voice/voice_library.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ondrel::app {

// The canvas layers, in drawing order.
enum class TakeLayer { notes, pitch, breaks, remarks };

struct TakeToolState {
    std::shared_ptr<SungTake> take;  // the take shown; none before any
    std::int64_t seenTakes = 0;      // the controller's sung takes at the last change
    bool keeping = false;
    bool againstClick = false;
    std::optional<Metronome> borrowed;  // the metronome before a take against the click
    double position = 0;                // play position, seconds
    std::optional<std::pair<double, double>> selection;  // (start, end) seconds
    std::optional<TakeNote> note;                         // the sung note picked with the selection
    bool loop = true;
    double viewStart = 0;
    std::optional<double> span;  // none shows the whole take
    std::set<TakeLayer> layers{TakeLayer::notes, TakeLayer::pitch, TakeLayer::breaks, TakeLayer::remarks};
    ReferenceStyle style = ReferenceStyle::pop;
    std::optional<std::string> reference;  // a voice id of the reference shelf
    std::vector<Remark> remarks;           // of the shown take's report, cached
    // What `remarks` was computed for: the report, the style and the shelf's revision.
    const TakeReport* remarksReport = nullptr;
    std::optional<ReferenceStyle> remarksStyle;
    std::int64_t remarksRevision = -1;
    StyleProfile profile = StyleProfile::defaults(SingingStyle::contemporary);
    std::map<ProfileMeasure, MeasureRange> measures;  // of the style's reference voices
    std::optional<double> anchor;                     // where a drag on the canvas began
};

class TakeToolActions {
  public:
    virtual ~TakeToolActions() = default;
    virtual const TakeToolState& state() const = 0;
    // Sets the selection (none clears it) and the note picked with it.
    virtual void select(std::optional<std::pair<double, double>> span, std::optional<TakeNote> note) = 0;
    virtual void unannotate(const Annotation& annotation) = 0;
    virtual void keepRemark(const Remark& remark) = 0;
    // Judges the remarks by another style's reference voices.
    virtual void hearIn(ReferenceStyle style) = 0;
    // Compares the take with a reference voice, or with none.
    virtual void compareWith(std::optional<std::string> voiceId) = 0;
    // The report's remarks, from the cache while report, style and shelf are unchanged.
    virtual const std::vector<Remark>& remarksOf(const TakeReport& report) = 0;
    // The reference shelf's voices in shelf order; none until a holder of a shelf says otherwise.
    virtual const std::vector<VoiceItem>& shelfVoices() const;
};

// The take screens' texts for a time, a signed whole number and a note name.
// Under a minute "4.50 s"; from a minute on "1:05.3".
std::string takeTime(double seconds);
// "+12", "-4", "+0".
std::string takeSigned(double value);
// Sharps only: 60 "C4", 69 "A4", 60.5 "C#4".
std::string takeNoteName(double midi);

}  // namespace ondrel::app
