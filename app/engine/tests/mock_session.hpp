#pragma once
// A scripted session with the simulated engine on virtual time: request lines go in through the
// Transport, every line that comes out is kept with the virtual time it arrived at.
#include "app/engine/asset_id.hpp"
#include "app/engine/clock.hpp"
#include "app/engine/mock_engine.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/engine/wav.hpp"
#include "app/protocol/message.hpp"
#include "app/protocol/request.hpp"

#include <QByteArray>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::app::testing {

inline MockSeed seed(Format format, std::string name, std::string text, bool inRig) {
    MockSeed s;
    s.format = format;
    s.name = std::move(name);
    s.text = std::move(text);
    s.inRig = inRig;
    return s;
}

// The base64 text of a silent WAV file of `seconds` at 8000 Hz.
inline std::string silentWav(double seconds, std::uint32_t rate = 8000) {
    const std::vector<double> samples(static_cast<std::size_t>(seconds * rate + 0.5), 0.0);
    const std::vector<std::uint8_t> wav = wavOf(samples, rate);
    return QByteArray(reinterpret_cast<const char*>(wav.data()), static_cast<qsizetype>(wav.size()))
        .toBase64()
        .toStdString();
}

inline const char* const fuzzNetlist =
    "Fuzz\nV1 in 0 ac 1\nPdrive a b pos=0.3\nPvol c d\nPtone e f pos=0.9\nR1 a b 1k\n";
inline const char* const lawsText = "signature a\nsignature b\nnot a signature\n";

// Blocks 1 to 6: a netlist fuzz (drive 0.3, vol 0.5, tone 0.9), a looper, a humbucker, a NAM
// capture, a cabinet response and an octaver; besides them learned laws, a 1 s clip and a 6 s
// backing track.
inline std::vector<MockSeed> demoSeeds() {
    return {seed(Format::netlist, "Fuzz", fuzzNetlist, true),
            seed(Format::looper, "Looper", "looper", true),
            seed(Format::humbucker, "Humbucker", "humbucker", true),
            seed(Format::nam, "Amp", "{}", true),
            seed(Format::wav, "Cab", silentWav(0.5), true),
            seed(Format::octaver, "Octaver", "octaver", true),
            seed(Format::laws, "Laws", lawsText, false),
            seed(Format::wav, "Clip", silentWav(1.0), false),
            seed(Format::wav, "Backing", silentWav(6.0), false)};
}

inline std::string idOf(const char* text) {
    return assetIdOf(text);
}

struct Heard {
    Millis at;
    std::string line;
};

class MockSession {
  public:
    explicit MockSession(const std::vector<MockSeed>& seeds = demoSeeds()) : engine(clock, seeds) {
        ensureQtApp();
        QObject::connect(&engine, &Transport::incoming, [this](const std::string& line) {
            heard.push_back({clock.now(), line});
        });
    }

    // Sends the command and lets the engine answer (at zero delay); the messages it sent.
    std::vector<Message> ask(const Command& command) { return askLine(Request{nextId++, command}.toLine()); }
    std::vector<Message> askLine(const std::string& line) {
        const std::size_t from = heard.size();
        engine.send(line);
        clock.advance(Millis(0));
        return since(from);
    }
    // Moves virtual time on; the messages that arrived meanwhile.
    std::vector<Message> wait(Millis by) {
        const std::size_t from = heard.size();
        clock.advance(by);
        return since(from);
    }
    std::vector<Message> since(std::size_t from) const {
        std::vector<Message> out;
        for (std::size_t i = from; i < heard.size(); ++i) out.push_back(Message::fromLine(heard[i].line));
        return out;
    }

    // The refusal of a command that must be refused, as "reason: detail".
    std::string refusal(const Command& command) { return refusalOfLine(Request{nextId++, command}.toLine()); }
    std::string refusalOfLine(const std::string& line) {
        const std::vector<Message> answer = askLine(line);
        if (answer.size() != 1 || !std::holds_alternative<Refused>(answer[0]))
            return "(not refused: " + line + ")";
        const Refused& r = std::get<Refused>(answer[0]);
        return std::string(wireOf(r.reason)) + ": " + r.detail;
    }

    // Sends a command that must succeed; fails the test otherwise.
    std::vector<Message> ok(const Command& command) {
        std::vector<Message> answer = ask(command);
        EXPECT_FALSE(answer.empty()) << "no answer";
        if (!answer.empty()) {
            EXPECT_TRUE(std::holds_alternative<Done>(answer.back())) << heard.back().line;
        }
        return answer;
    }

    Block block(std::size_t position) const { return engine.state().rig.blocks.at(position); }

    VirtualClock clock;
    MockEngine engine;
    std::vector<Heard> heard;
    Integer nextId = 1;
};

template <class T>
std::vector<T> only(const std::vector<Message>& messages) {
    std::vector<T> out;
    for (const Message& m : messages)
        if (const T* t = std::get_if<T>(&m)) out.push_back(*t);
    return out;
}

}  // namespace ondrel::app::testing
