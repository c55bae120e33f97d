#pragma once

#include "app/l10n/strings.hpp"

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

namespace ondrel::app {

// The texts in English and in French.
inline const S en(false), fr(true);

}  // namespace ondrel::app
