#pragma once

// The values of the rest of the app that the texts name: enumerations in their owners' order and
// the few record fields that a text reads. The texts depend on nothing else of those modules.

#include "app/lessons/lesson_enums.hpp"
#include "app/lessons/song_rights.hpp"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <optional>
#include <string>

namespace ondrel::app {

// ---- Engine protocol ----

// Form, LoopState, LoopAction, MidiKind and MidiSource are the protocol's own.
}  // namespace ondrel::app
#include "app/protocol/enums.hpp"
#include "app/protocol/midi.hpp"
namespace ondrel::app {

// ---- Gear library ----

// Category, Grade and GradeFacts are the gear library's own.
}  // namespace ondrel::app
#include "app/rig/library.hpp"
namespace ondrel::app {

// ---- Lessons model ----

// Level, LessonKind, Standing, StepStanding, ProgramStatus and ProgramAction come from the lessons
// model (app/lessons/lesson_enums.hpp).

// Why a lesson's sound cannot be played.
enum class MediumProblem { notDownloaded, notOnServer, damaged, otherLanguage };

// SongRights comes from the lessons model (app/lessons/song_rights.hpp).

// The judgement of one note of a bar.
enum class NoteHeard { right, wrong, off, missed };

// The judgement of one bar: one entry per written note, empty for a note that is not judged.
struct BarHeard {
    QList<std::optional<NoteHeard>> entries;

    int right() const { return count(NoteHeard::right); }
    int wrong() const { return count(NoteHeard::wrong); }
    int off() const { return count(NoteHeard::off); }
    int missed() const { return count(NoteHeard::missed); }
    // The notes judged.
    int notes() const {
        int n = 0;
        for (const auto& entry : entries) n += entry.has_value() ? 1 : 0;
        return n;
    }
    // Every judged note right; a bar without a judged note is clean.
    bool clean() const { return right() == notes(); }

private:
    int count(NoteHeard kind) const {
        int n = 0;
        for (const auto& entry : entries) n += entry == kind ? 1 : 0;
        return n;
    }
};

// ---- Voice trainer model ----

// RemarkCode, RemarkKind and Remark, ProfileMeasure, CompareMeasure and CompareGroup are the voice
// trainer model's own, and ReferenceStyle the voice library's.
}  // namespace ondrel::app
#include "app/voice/compare.hpp"
#include "app/voice/profile.hpp"
#include "app/voice/remarks.hpp"
// Figure is the voice drills' own (app/voice/drill.hpp), ReferenceStyle the voice libraries'.
#include "app/voice/drill.hpp"
#include "app/voice/voice_library.hpp"
namespace ondrel::app {

// ---- Accompaniment ----

// Issue, Place and PlanProblem are the song plan's own (app/accompaniment/plan_problem.hpp), and
// MidiLimit the MIDI export's (app/accompaniment/midi_file.hpp).
}  // namespace ondrel::app
#include "app/accompaniment/midi_file.hpp"
#include "app/accompaniment/plan_problem.hpp"
namespace ondrel::app {

// ---- Account server ----

// ServerFailure is the account server client's own (app/server/server.hpp).
}  // namespace ondrel::app
#include "app/server/server.hpp"
