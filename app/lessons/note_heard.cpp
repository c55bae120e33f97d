#include "app/lessons/note_heard.hpp"

namespace ondrel::app {

const char* nameOf(NoteHeard heard) {
    switch (heard) {
        case NoteHeard::right: return "right";
        case NoteHeard::wrong: return "wrong";
        case NoteHeard::off: return "off";
        case NoteHeard::missed: return "missed";
    }
    return "missed";
}

std::ostream& operator<<(std::ostream& out, const BarHeard& bar) {
    out << "BarHeard(";
    for (const auto& verdict : bar.verdicts) out << (verdict ? nameOf(*verdict) : "-");
    return out << ")";
}

}  // namespace ondrel::app
