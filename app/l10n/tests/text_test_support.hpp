#pragma once

#include <QString>

#include <ostream>
#include <string>

// Texts compared as UTF-8 bytes, so a wrong apostrophe, space or dash shows in the failure.
inline std::string t(const QString& text) {
    return text.toStdString();
}

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
