#pragma once

// The values of the rest of the app that the texts name: enumerations in their owners' order and
// the few record fields that a text reads. The texts depend on nothing else of those modules.

#include "app/lessons/lesson_enums.hpp"
#include "app/lessons/medium.hpp"
#include "app/lessons/note_heard.hpp"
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

// MediumProblem comes from the lessons model (app/lessons/medium.hpp).

// SongRights comes from the lessons model (app/lessons/song_rights.hpp).

// NoteHeard and BarHeard are the listening model's own (app/lessons/note_heard.hpp).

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
// ImportRefusal is the voice import's own (app/voice/import_check.hpp).
#include "app/voice/import_check.hpp"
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
