#pragma once
// The building blocks of both audio dialogs: a labelled choice row, the text that names an input
// device, and the note on an interface's instrument input from the audio-interface table.
// audio_choice_row.qml (AudioChoiceRow) and audio_heading.qml (AudioHeading) draw them.
#include "app/protocol/state.hpp"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ondrel::app {

class S;

// A choice row: a label, the options in their order (value and text) and the current value.
struct Choice {
    QString label;
    std::vector<std::pair<QVariant, QString>> options;
    std::optional<QVariant> current;

    // Two options or more show as a drop-down.
    bool dropDown() const { return options.size() >= 2; }
    // The index of the current value among the options, or -1.
    int currentIndex() const;
    // Without a drop-down: the current value's text, else the first option's, else "Set by the engine".
    QString plainText(const S& texts) const;
    // Whether picking the option at the index changes the value (picking the current one again
    // does nothing).
    bool changes(int index) const;
    // For QML: label, texts, values, currentIndex, dropDown, plainText.
    QVariantMap toMap(const S& texts) const;
};

// An input device as listed: its name, "  ★" for a known interface, and "  ·  " with its level
// from the table ("≈" before it when only its maker's typical level is known).
QString deviceLabel(const Port& port, bool french);
// The note under a chosen input: its instrument input's level and peak volts, the table's note
// and the maker's site; empty when there is no name or no entry.
QString interfaceNote(const std::optional<std::string>& deviceName, const S& texts);

// The port with the id, or null.
const Port* portWithId(const std::vector<Port>& ports, const std::string& id);

}  // namespace ondrel::app
