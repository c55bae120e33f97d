#pragma once
// A holder of the take tool's state for the report panel's tests: the actions record their calls
// and change the state as the take tool would; the remarks are what the test sets.
#include "app/protocol/json.hpp"
#include "app/ui/voice/take_tool_state.hpp"
#include "test_build.hpp"

#include <QFile>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ondrel::app::testing {

class FakeTakeActions : public TakeToolActions {
  public:
    const TakeToolState& state() const override { return state_; }
    void select(std::optional<std::pair<double, double>> span, std::optional<TakeNote> note) override {
        selections.push_back(span);
        state_.selection = span;
        state_.note = std::move(note);
    }
    void unannotate(const Annotation& annotation) override { unannotated.push_back(annotation); }
    void keepRemark(const Remark& remark) override { kept.push_back(remark); }
    void hearIn(ReferenceStyle style) override {
        heard.push_back(style);
        state_.style = style;
    }
    void compareWith(std::optional<std::string> voiceId) override {
        compared.push_back(voiceId);
        state_.reference = std::move(voiceId);
    }
    const std::vector<Remark>& remarksOf(const TakeReport&) override {
        ++remarkReads;
        return remarks;
    }
    const std::vector<VoiceItem>& shelfVoices() const override { return shelf; }

    TakeToolState state_;
    std::vector<VoiceItem> shelf;
    std::vector<Remark> remarks;
    int remarkReads = 0;
    std::vector<std::optional<std::pair<double, double>>> selections;
    std::vector<Annotation> unannotated;
    std::vector<Remark> kept;
    std::vector<ReferenceStyle> heard;
    std::vector<std::optional<std::string>> compared;
};

// A report fixture of app/ui/tests/data.
inline Json reportFixture(const char* name) {
    QFile file(QStringLiteral(ONDREL_SOURCE_DIR "/app/ui/tests/data/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly)) return Json::object();
    return Json::parse(file.readAll().toStdString());
}

// A take of the given length with the report (none: still being analysed).
inline std::shared_ptr<SungTake> takeWith(std::optional<Json> report, double seconds = 10) {
    auto take = std::make_shared<SungTake>(1, seconds, std::vector<double>{}, std::string("sung"));
    if (report) take->report = std::make_shared<const TakeReport>(std::move(*report));
    return take;
}

// A reference voice with a report (or none).
inline VoiceItem voiceItem(std::string id, std::string name, ReferenceStyle style, std::optional<Json> report) {
    VoiceItem item;
    item.id = std::move(id);
    item.name = std::move(name);
    item.style = style;
    item.kind = VoiceKind::raw;
    if (report) item.report = std::make_shared<const Json>(std::move(*report));
    return item;
}

}  // namespace ondrel::app::testing
