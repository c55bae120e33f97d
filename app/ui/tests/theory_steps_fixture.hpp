#pragma once
// A theory lesson holding one step of every kind, as the catalogue writes it: the view tests read
// it through the lesson reader, the whole-app tests keep it in a catalogue in a fresh home.
#include "app/protocol/json.hpp"

#include <string>

namespace ondrel::app::testing {

// The steps, in this order: text, question (answer "Seven"), listen, audio (the medium "example"
// of the given digest), fretboard, circle (root G), setup, play (A2), sing (A3) and voice (the
// Intervals drill).
inline Json everyStepLesson(const std::string& id, const std::string& mediumSha256) {
    const Json tab{{"bars", Json::array({"5.0 5.2 4.0 4.2"})}};
    return Json{
        {"id", id},
        {"kind", "theory"},
        {"title", "Every step"},
        {"summary", "One step of each kind."},
        {"media", {{"example", {{"sha256", mediumSha256}}}}},
        {"setups", Json::array({Json{{"name", "Clean"}}})},
        {"steps",
         Json::array({Json{{"type", "text"}, {"text", "Read this first."}},
                      Json{{"type", "question"},
                           {"text", "How many semitones make a fifth?"},
                           {"choices", Json::array({"Five", "Seven", "Nine"})},
                           {"answer", 1},
                           {"explanation", "Seven semitones."}},
                      Json{{"type", "listen"}, {"text", "Listen to the line."}, {"tab", tab}},
                      Json{{"type", "audio"}, {"text", "Hear the example."}, {"media", "example"}},
                      Json{{"type", "fretboard"}, {"text", "The A minor pentatonic."}, {"root", 9}, {"pattern", 0}},
                      Json{{"type", "circle"}, {"text", "G major on the circle."}, {"root", 7},
                           {"controls", Json::array()}},
                      Json{{"type", "setup"}, {"text", "Set up the rig."}, {"setup", 0}},
                      Json{{"type", "play"}, {"text", "Play the open A string."}, {"notes", Json::array({"A2"})}},
                      Json{{"type", "sing"}, {"text", "Sing an A."}, {"notes", Json::array({"A3"})}},
                      Json{{"type", "voice"},
                           {"text", "Sing the intervals."},
                           {"tool", "intervals"},
                           {"intervals", Json::array({"fifth", "thirdMajor"})}}})}};
}

}  // namespace ondrel::app::testing
