#pragma once
// The take report as rows: the row and section values every report card is made of, the number
// formats of the report panel, the pitch-error colour, and the ten sections that read a voice
// report whole. Everything here is a pure function of the report and the language; numbers are
// written with a full stop and an ASCII hyphen-minus in every language.
#include "app/protocol/json.hpp"
#include "app/ui/theme.hpp"
#include "app/voice/take.hpp"

#include <QRgb>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace ondrel::app {

class S;

// A row's colour, named by its role in a palette, so that a card drawn in another palette than
// the app's (over the daylight backdrop) takes the same role from its own palette.
enum class RowInk { signalText, accentInk, danger, faint };

// One line of a card. An empty label makes the row a line of free text: only its value is drawn.
struct ReportRow {
    QString label;
    QString value;
    std::optional<QString> hint = std::nullopt;
    std::optional<RowInk> ink = std::nullopt;

    friend bool operator==(const ReportRow&, const ReportRow&) = default;
};

struct ReportSection {
    QString title;
    std::vector<ReportRow> rows;

    friend bool operator==(const ReportSection&, const ReportSection&) = default;
};

// The value under the key as a number (whole numbers widened); none when the key is missing, null
// or holds anything but a number.
std::optional<double> reportValue(const Json& section, std::string_view key);

// "—" for none; else fixed-point with the decimals, then a space and the unit when there is one.
QString formatNumber(std::optional<double> value, int decimals, std::string_view unit = {});
// "—" for none; else the share as a whole percent (halves away from zero) and " %".
QString formatShare(std::optional<double> value);
// A statistics object: "5.6 Hz  (5.1 – 6.2)", "0.71  (0.55 – 0.86)"; "—" when the value is
// missing or not an object. A number the object lacks is written "—" in its place.
QString formatStats(const Json* value, int decimals, std::string_view unit = {});
// Seconds a beat: "0.50 s  (120 bpm)"; "—" for none and for a pulse of zero or less.
QString formatPulse(std::optional<double> seconds);
// A count in plain digits; "—" for none.
QString formatCount(std::optional<double> value);

// The pitch error's band: at most 15 cents green, at most 30 amber, more red (sign ignored).
RowInk errorInk(double cents);
// The colour of a role in a palette.
QRgb inkColour(RowInk ink, const Palette& palette);
// The colour a row is drawn in on a card whose palette is `card`: the card's ink for none, else
// the role taken from the card's palette.
QRgb rowInk(std::optional<RowInk> ink, const Palette& card);

// The report's top-level section as an object; empty when absent, null or of another kind.
const Json& reportSection(const TakeReport& report, std::string_view name);

// The ten sections, in order: intonation, vibrato, legato, tone, resonance, vowels, dynamics,
// rhythm, range, recording. Every section is there whatever the report lacks.
std::vector<ReportSection> reportSections(const S& s, const TakeReport& report);

}  // namespace ondrel::app
