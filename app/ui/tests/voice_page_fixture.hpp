#pragma once
// A rig controller on a fake engine and a virtual clock, for the voice screens: welcomes with the
// voice, metronome, guitar and voice-take capabilities asked for, the engine's voice messages, and
// the requests sent by type.
#include "app/rig/tests/controller_fixture.hpp"
#include "app/voice/drill.hpp"

#include <QCoreApplication>

#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app::testing {

struct VoiceEngine {
    bool voice = true;
    bool metronome = true;
    bool guitar = true;
    int voiceTakes = 0;
};

// A metronome the user set before any voice tool took it over.
inline Json userMetronome() {
    return {{"on", true}, {"bpm", 92.0}, {"beats", 3}, {"unit", 8}, {"volume", 0.3}, {"drop", 2.0}, {"keep_one", false}};
}

inline double hertzOf(double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12); }

// Draws from a script, then always the largest value (so a random walk never stalls).
class ScriptedRandom final : public DrillRandom {
public:
    explicit ScriptedRandom(std::deque<int> script) : script_(std::move(script)) {}
    int below(int bound) override {
        if (script_.empty()) return bound - 1;
        const int value = script_.front();
        script_.pop_front();
        return std::min(value, bound - 1);
    }

private:
    std::deque<int> script_;
};

class VoiceTest : public ControllerTest {
protected:
    void welcome(VoiceEngine engine = {}) {
        Json capabilities = capabilitiesJson();
        capabilities["voice"] = engine.voice;
        capabilities["metronome"] = engine.metronome;
        capabilities["guitar"] = engine.guitar;
        capabilities["voice_takes"] = engine.voiceTakes;
        Json state = stateJson(0);
        state["metronome"] = userMetronome();
        transport.deliver(line({{"type", "welcome"},
                                {"protocol", 1},
                                {"engine", "test engine"},
                                {"capabilities", capabilities},
                                {"state", state}}));
        transport.deliver(doneLine(1));
        if (transport.last()["type"] == "watch") answerLast();
    }

    // The engine's next voice message: a pitch in MIDI numbers, or none.
    void voice(std::optional<double> midi) {
        Json message = {{"type", "voice"}, {"voicing", midi ? 0.9 : 0.0}, {"level", -20.0}};
        message["hertz"] = midi ? Json(hertzOf(*midi)) : Json(nullptr);
        transport.deliver(line(message));
    }

    void advance(int milliseconds) { clock.advance(Millis(milliseconds)); }

    std::vector<Json> sentOf(const std::string& type) const {
        std::vector<Json> out;
        for (const std::string& sent : transport.sent)
            if (Json json = Json::parse(sent); json["type"] == type) out.push_back(json);
        return out;
    }
    std::vector<std::string> typesSince(std::size_t from) const {
        std::vector<std::string> types;
        for (std::size_t i = from; i < transport.sent.size(); ++i)
            types.push_back(Json::parse(transport.sent[i])["type"].get<std::string>());
        return types;
    }
    // Whether a refusal of the request would be the caller's own (sent as expected).
    bool sentExpected(std::int64_t id) {
        transport.deliver(refusedLine(id, "unsupported", "refused on purpose"));
        return !rig->takeRefusal().has_value();
    }

    static void runMicrotasks() { QCoreApplication::processEvents(); }
};

}  // namespace ondrel::app::testing
