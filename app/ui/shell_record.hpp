#pragma once
// The shell's record in the app store, the data record "shell": {"section": key}, the section
// shown last. Read once at start; the shell then checks that the key names one of its sections.
#include "app/protocol/json.hpp"

#include <QString>

#include <string>
#include <variant>

namespace ondrel::app {

struct ShellRecord {
    static constexpr const char* name = "shell";  // the store's name of the record

    QString section;  // the key as it was stored

    Json toJson() const;
    bool operator==(const ShellRecord&) const = default;
};

// The record out of the value the store hands on, or the reason it is refused: a value that is
// not an object, or a "section" that is missing or not a text.
std::variant<ShellRecord, std::string> readShellRecord(const Json& record);

}  // namespace ondrel::app
