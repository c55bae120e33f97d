#pragma once
// The playing half of the song plan editor, as plain functions of a performance: the
// "play_guitar" command of a performance, the preview's lines with their chord shapes, and the
// playing position's text. The editor (arrangement_editor.hpp) keeps the state and sends.
#include "app/accompaniment/performer.hpp"
#include "app/l10n/strings.hpp"
#include "app/protocol/json.hpp"
#include "app/protocol/request.hpp"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace ondrel::app {

// The command that plays the performance from a tick: its first tempo, every note, the later
// tempo changes, and every meter unless the whole part is in one 4/4.
PlayGuitar playCommandOf(const accompaniment::Performance& performance, std::int64_t from, bool throughRig, bool muteInput);

// The shapes of a section's chords ("Am x02210"), each chord once in the order it first comes,
// in the plan's tuning (standard without one); none at all when a tuning name cannot be read.
QStringList shapesOf(const Json& section, int beats, const Json& plan);

// One line a played pass: name, pass and bars, its own meter and tempo, then its shapes.
QStringList previewLines(const S& s, const accompaniment::Performance& performance, const Json& plan);

// "Bar 5, beat 1 · Verse (2)": the place of a tick and the pass that plays it.
QString whereText(const S& s, const accompaniment::Performance& performance, std::int64_t tick);

// The first pass of a plan section, or none.
const accompaniment::PlayedSection* firstPassOf(const accompaniment::Performance& performance, int section);

}  // namespace ondrel::app
