#pragma once
// The enumerations of the lessons model that the texts name as well: the catalogue's levels and
// kinds of lesson (lesson_item), a curriculum node's standing (journey), and a program run's status,
// actions, marks and step standings (progress, program_plan). Kept apart so that the texts can
// include them without the records.

namespace ondrel::app {

// A lesson's or a curriculum node's level, in teaching order (Level::parse in lesson_item.hpp).
enum class Level { foundations, intermediate, proficient, advanced };

// Read from a lesson's "kind" by exact name.
enum class LessonKind { theory, workout, program, song, masterclass };

// A curriculum node's standing for the learner.
enum class Standing { done, ready, later, planned };

// A program run's status, written by name; a program never started has none.
enum class ProgramStatus { active, paused, finished, abandoned };

// The kind of an event in a program's history, written by name.
enum class ProgramAction { started, paused, resumed, restarted, abandoned, finished };

// A mark the user put on a program step by hand, written by name.
enum class StepMark { done, skipped };

// A program step's standing in its run (never stored).
enum class StepStanding { todo, done, skipped, marked, unavailable };

}  // namespace ondrel::app
