#pragma once
// Identifiers in the form of UUID texts: 36 characters, 32 lower-case hexadecimal digits in groups
// of 8, 4, 4, 4 and 12 joined by "-", whose bytes always carry the version 4 and variant bits.
#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace ondrel::app {

// A UUID derived from a text: the first 16 bytes of the SHA-256 of its UTF-8 bytes. The same text
// gives the same UUID on every device (the ids of practice entries rely on it).
std::string uuidOf(std::string_view text);

// A fresh random UUID, drawn from the system's cryptographically secure source.
std::string newUuid();

// Invitation codes: 10 characters of the Crockford base-32 digits "0123456789ABCDEFGHJKMNPQRSTVWXYZ",
// shown as XXXXX-XXXXX.
inline constexpr std::string_view inviteAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// The normal form of a typed code: blanks and "-" removed, upper case, O read as 0, I and L as 1;
// none unless exactly 10 characters of the alphabet remain.
std::optional<QString> normalizeInvite(const QString& text);
// The display form of a code in normal form: five characters, "-", the rest.
QString displayInvite(const QString& code);
// The display form of the text's normal form, or the text unchanged when it is not a code.
QString shownInvite(const QString& text);

}  // namespace ondrel::app
