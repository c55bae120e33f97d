/*
 * Makes UUID texts and tidies typed invitation codes. uuidOf and newUuid differ only in where
 * their 16 bytes come from, and both finish in formatUuid. shownInvite normalizes a text and
 * formats the result, or hands the text back.
 */
#include "app/server/ids.hpp"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>
#include <cstdint>

namespace ondrel::app {
namespace {

// The text of 16 bytes once the version (4) and variant (10) bits are set.
std::string formatUuid(std::array<std::uint8_t, 16> bytes) {
    // Only the high bits are replaced: 0xab in byte 6 becomes 0x4b, and 0xff in byte 8 becomes
    // 0xbf.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0f];
    }
    return text;
}

}  // namespace

std::string uuidOf(std::string_view text) {
    // fromRawData wraps the caller's bytes without copying them, which holds because the hash is
    // finished before this function returns.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())), QCryptographicHash::Sha256);
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(digest[static_cast<qsizetype>(i)]);
    return formatUuid(bytes);
}

std::string newUuid() {
    // QRandomGenerator::system() is the operating system's secure source, made once for the run.
    std::array<std::uint8_t, 16> bytes{};
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(QRandomGenerator::system()->bounded(256u));
    return formatUuid(bytes);
}

std::optional<QString> normalizeInvite(const QString& text) {
    QString code;
    for (const QChar c : text)
        if (!c.isSpace() && c != QLatin1Char('-')) code += c;
    // Upper case comes before the replacements, so "o", "i" and "l" are caught too: "oil23-abcde"
    // ends as "01123ABCDE".
    code = code.toUpper();
    code.replace(QLatin1Char('O'), QLatin1Char('0'));
    code.replace(QLatin1Char('I'), QLatin1Char('1'));
    code.replace(QLatin1Char('L'), QLatin1Char('1'));
    if (code.size() != 10) return std::nullopt;
    // The range test must come before the cast to char: U+0141 would be cut down to 0x41 and pass
    // as "A".
    for (const QChar c : code)
        if (c.unicode() > 0x7f || inviteAlphabet.find(static_cast<char>(c.unicode())) == std::string_view::npos)
            return std::nullopt;
    return code;
}

QString displayInvite(const QString& code) { return code.left(5) + QLatin1Char('-') + code.mid(5); }

QString shownInvite(const QString& text) {
    const std::optional<QString> code = normalizeInvite(text);
    return code ? displayInvite(*code) : text;
}

}  // namespace ondrel::app
