#pragma once
// The verdicts of listening: how one note of a bar was played, and one bar's verdicts. Kept apart
// from the listening model so that the texts can name them without the run behind it.
#include <optional>
#include <ostream>
#include <vector>

namespace ondrel::app {

enum class NoteHeard {
    right,   // in tune and in time
    wrong,   // heard, but at another pitch
    off,     // in tune, out of time
    missed,  // nothing pitched heard in the step
};

// One entry per step of the bar: a verdict, or none for a step that is not judged (a rest, a
// chord, a tie, a bend).
struct BarHeard {
    std::vector<std::optional<NoteHeard>> verdicts;

    int right() const { return count(NoteHeard::right); }
    int wrong() const { return count(NoteHeard::wrong); }
    int off() const { return count(NoteHeard::off); }
    int missed() const { return count(NoteHeard::missed); }
    // The judged steps.
    int notes() const {
        int n = 0;
        for (const auto& verdict : verdicts) n += verdict.has_value() ? 1 : 0;
        return n;
    }
    // Every judged step right.
    bool clean() const { return right() == notes(); }

    friend bool operator==(const BarHeard&, const BarHeard&) = default;

  private:
    int count(NoteHeard kind) const {
        int n = 0;
        for (const auto& verdict : verdicts) n += verdict == kind ? 1 : 0;
        return n;
    }
};

const char* nameOf(NoteHeard heard);
// "BarHeard(" then each verdict's name, "-" for none, without separators, then ")".
std::ostream& operator<<(std::ostream& out, const BarHeard& bar);

}  // namespace ondrel::app
