/*
 * Turns the sections of a take report into titled rows of text. reportSections looks up each
 * section by name, reads its values and passes them to formatters that add decimals, units and
 * colour. Missing data is carried along, not raised as an error: an absent section becomes an
 * empty object, an absent or wrongly typed value becomes nullopt, and the formatters turn that
 * into a dash. The rows thus keep their places from take to take, apart from one that depends on
 * the click. Nothing here changes the report.
 */
#include "app/ui/voice/voice_report.hpp"

#include "app/l10n/strings.hpp"
#include "app/ui/voice/take_tool_state.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string>

namespace ondrel::app {

namespace {

const QString dash = QStringLiteral("\u2014");

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

QString fixed(double value, int decimals) { return fromUtf8(fmt::format("{:.{}f}", value, decimals)); }

// The object is created on the first call and lives until the program ends, so reportSection can
// return a reference to it.
const Json& emptyObject() {
    static const Json empty = Json::object();
    return empty;
}

// The value under the key, or null's absence: nullptr when the key is missing or null.
const Json* memberOf(const Json& section, std::string_view key) {
    // The result points into the section, so it must not be used after the section changes or goes
    // away.
    if (!section.is_object()) return nullptr;
    const auto found = section.find(key);
    if (found == section.end() || found->is_null()) return nullptr;
    return &*found;
}

// Integers count as numbers and are converted; text, booleans, lists and objects give nothing.
std::optional<double> numberOf(const Json* value) {
    if (value == nullptr || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

ReportRow row(QString label, QString value, std::optional<QString> hint = std::nullopt,
              std::optional<RowInk> ink = std::nullopt) {
    return ReportRow{std::move(label), std::move(value), std::move(hint), ink};
}

QString stat(const Json& section, std::string_view key, int decimals, std::string_view unit = {}) {
    return formatStats(memberOf(section, key), decimals, unit);
}

// Expects a list of a vowel and its share: "a" and 0.62 give "/a/ 62 %". A first element that is
// not text turns the whole row into a dash, an unusable share only its own part.
QString mainVowel(const Json& section) {
    const Json* value = memberOf(section, "main_vowel");
    if (value == nullptr || !value->is_array() || value->size() < 2 || !(*value)[0].is_string()) return dash;
    const std::optional<double> share = numberOf(&(*value)[1]);
    return QStringLiteral("/") + fromUtf8((*value)[0].get<std::string>()) + QStringLiteral("/ ") + formatShare(share);
}

QString lowHigh(const Json& section) {
    const std::optional<double> lowest = reportValue(section, "lowest");
    const std::optional<double> highest = reportValue(section, "highest");
    if (!lowest || !highest) return dash;
    return fromUtf8(takeNoteName(*lowest)) + QStringLiteral(" \u2013 ") + fromUtf8(takeNoteName(*highest));
}

// The ends are the p10 and p90 of the section's tessitura object, not the lowest and highest
// notes, which lowHigh shows. One missing end gives a single dash, not half a range.
QString tessitura(const Json& section) {
    const Json* value = memberOf(section, "tessitura");
    if (value == nullptr || !value->is_object()) return dash;
    const std::optional<double> low = reportValue(*value, "p10");
    const std::optional<double> high = reportValue(*value, "p90");
    if (!low || !high) return dash;
    return fromUtf8(takeNoteName(*low)) + QStringLiteral(" \u2013 ") + fromUtf8(takeNoteName(*high));
}

}  // namespace

std::optional<double> reportValue(const Json& section, std::string_view key) {
    return numberOf(memberOf(section, key));
}

// 12.345 with one decimal and "cents" gives "12.3 cents"; an empty unit leaves out the space too.
// decimals must not be negative, as fmt throws on a negative precision.
QString formatNumber(std::optional<double> value, int decimals, std::string_view unit) {
    if (!value) return dash;
    QString text = fixed(*value, decimals);
    if (!unit.empty()) text += QLatin1Char(' ') + QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size()));
    return text;
}

// Shares are fractions of one: 0.876 gives "88 %".
QString formatShare(std::optional<double> value) {
    if (!value) return dash;
    return QString::number(std::llround(*value * 100)) + QStringLiteral(" %");
}

// Only the median carries the unit: a median of 12, a p10 of 5 and a p90 of 31 in cents, without
// decimals, give "12 cents  (5 – 31)". Each of the three becomes its own dash when missing, while
// a value that is not an object gives one dash in all.
QString formatStats(const Json* value, int decimals, std::string_view unit) {
    if (value == nullptr || !value->is_object()) return dash;
    QString text = formatNumber(reportValue(*value, "median"), decimals, unit);
    text += QStringLiteral("  (") + formatNumber(reportValue(*value, "p10"), decimals) + QStringLiteral(" \u2013 ") +
            formatNumber(reportValue(*value, "p90"), decimals) + QStringLiteral(")");
    return text;
}

QString formatPulse(std::optional<double> seconds) {
    // Zero would be divided by below and NaN fails the negated test, so both give a dash. 0.5 s
    // gives "0.50 s  (120 bpm)".
    if (!seconds || !(*seconds > 0) || !std::isfinite(*seconds)) return dash;
    return fixed(*seconds, 2) + QStringLiteral(" s  (") + QString::number(std::llround(60 / *seconds)) +
           QStringLiteral(" bpm)");
}

// Infinity and NaN are turned away first, as llround has no defined result for them.
QString formatCount(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return dash;
    return QString::number(std::llround(*value));
}

// The sign is dropped, so flat and sharp errors are judged alike, and each limit belongs to the
// milder colour: -15 gives signalText, 30 accentInk and 30.1 danger. NaN fails both tests and ends
// as danger.
RowInk errorInk(double cents) {
    const double size = std::fabs(cents);
    if (size <= 15) return RowInk::signalText;
    if (size <= 30) return RowInk::accentInk;
    return RowInk::danger;
}

QRgb inkColour(RowInk ink, const Palette& palette) {
    // Without a default label a compiler can warn when a new RowInk value has no case here. A
    // value outside the enum falls through to the plain ink.
    switch (ink) {
        case RowInk::signalText: return palette.signalText;
        case RowInk::accentInk: return palette.accentInk;
        case RowInk::danger: return palette.danger;
        case RowInk::faint: return palette.faint;
    }
    return palette.ink;
}

// A row without an ink of its own takes the card's normal text colour.
QRgb rowInk(std::optional<RowInk> ink, const Palette& card) { return ink ? inkColour(*ink, card) : card.ink; }

// Only FormatError is caught; other exceptions reach the caller. With the empty object reportValue
// finds no key, so the section still appears, with dashes for its values.
const Json& reportSection(const TakeReport& report, std::string_view name) {
    try {
        return report.section(name);
    } catch (const FormatError&) {
        return emptyObject();
    }
}

std::vector<ReportSection> reportSections(const S& s, const TakeReport& report) {
    std::vector<ReportSection> sections;
    // One place for each of the ten blocks below, whose order is the order of the sections
    // returned. A number that is too small costs only a reallocation.
    sections.reserve(10);

    {
        const Json& at = reportSection(report, "intonation");
        const std::optional<double> mean = reportValue(at, "mean_error");
        // Without a mean there is nothing to judge, so its dash keeps the card's normal ink. This
        // is the only row built here that gets an ink.
        std::optional<RowInk> meanInk;
        if (mean) meanInk = errorInk(*mean);
        // The upward and downward interval errors share one row and one unit: 12.3 and 8 give
        // "12.3 / 8.0 cents". Spread, attack and release go through stat because they are objects
        // with a median, p10 and p90, not single numbers.
        sections.push_back(ReportSection{
            s.reportIntonation(),
            {
                row(s.takeMeanError(), formatNumber(mean, 1, "cents"), std::nullopt, meanInk),
                row(s.takeWithin25(), formatShare(reportValue(at, "within_25"))),
                row(s.reportBias(), formatNumber(reportValue(at, "bias"), 1, "cents")),
                row(s.reportTuning(), formatNumber(reportValue(at, "tuning"), 0, "cents")),
                row(s.voiceIntervals(), formatNumber(reportValue(at, "interval_error"), 1, "cents")),
                row(s.reportUpDown(), formatNumber(reportValue(at, "interval_up"), 1) + QStringLiteral(" / ") +
                                          formatNumber(reportValue(at, "interval_down"), 1) + QStringLiteral(" cents")),
                row(s.reportDrift(), formatNumber(reportValue(at, "drift"), 1, "cents/min")),
                row(s.takeSpread(), stat(at, "spread", 0, "cents")),
                row(s.takeAttack(), stat(at, "attack", 0, "cents"), s.takeAttackHint()),
                row(s.reportRelease(), stat(at, "release", 0, "cents")),
            }});
    }
    {
        const Json& at = reportSection(report, "vibrato");
        sections.push_back(ReportSection{s.liveVibrato(),
                                         {
                                             row(s.reportVibratoShare(), formatShare(reportValue(at, "share"))),
                                             row(s.reportRate(), stat(at, "rate", 1, "Hz")),
                                             row(s.reportExtent(), stat(at, "extent", 0, "cents")),
                                             row(s.reportRegularity(), stat(at, "regularity", 2)),
                                         }});
    }
    {
        const Json& at = reportSection(report, "legato");
        sections.push_back(ReportSection{s.reportLegato(),
                                         {
                                             row(s.reportConnected(), formatShare(reportValue(at, "connected"))),
                                             row(s.reportGlide(), stat(at, "glide_ms", 0, "ms")),
                                         }});
    }
    {
        // The number of breaks comes from the report itself, not from this section, so it shows a
        // count, not a dash, even when the tone section is missing. The labels written as literals
        // are the same in each language.
        const Json& at = reportSection(report, "tone");
        sections.push_back(ReportSection{
            s.reportTone(),
            {
                row(QStringLiteral("H1*\u2013H2*"), stat(at, "h1h2_corrected", 1, "dB"), s.reportH1H2Hint()),
                row(QStringLiteral("Alpha"), stat(at, "alpha", 1, "dB"), s.reportAlphaHint()),
                row(QStringLiteral("CPPS"), stat(at, "cpps", 1, "dB"), s.reportCppsHint()),
                row(QStringLiteral("HNR"), stat(at, "hnr", 1, "dB")),
                row(s.reportBrightness(), stat(at, "centroid", 0, "Hz")),
                row(s.reportSubharmonics(), stat(at, "subharmonics", 1, "dB"), s.reportSubharmonicsHint()),
                row(s.reportBreaks(), QString::number(report.breaks().size())),
            }});
    }
    {
        // The last row joins two shares, each with its own percent sign: 0.4 and 0.15 give "40 % /
        // 15 %".
        const Json& at = reportSection(report, "resonance");
        sections.push_back(ReportSection{
            s.reportResonance(),
            {
                row(s.reportSpr(), stat(at, "spr", 1, "dB")),
                row(s.reportRing(), stat(at, "ring_centre", 0, "Hz")),
                row(QStringLiteral("F1"), stat(at, "f1", 0, "Hz")),
                row(QStringLiteral("F2"), stat(at, "f2", 0, "Hz")),
                row(s.reportTuned(), formatShare(reportValue(at, "r1_on_f0")) + QStringLiteral(" / ") +
                                         formatShare(reportValue(at, "r1_on_2f0"))),
            }});
    }
    {
        const Json& at = reportSection(report, "pronunciation");
        sections.push_back(ReportSection{s.reportPronunciation(),
                                         {
                                             row(s.reportMainVowel(), mainVowel(at)),
                                             row(s.reportClarity(), formatShare(reportValue(at, "clarity"))),
                                             row(s.reportConsistency(), formatShare(reportValue(at, "consistency"))),
                                         }});
    }
    {
        const Json& at = reportSection(report, "dynamics");
        sections.push_back(ReportSection{
            s.reportDynamics(),
            {
                row(s.reportRange(), formatNumber(reportValue(at, "range"), 1, "dB")),
                row(s.takePhrases(), formatCount(reportValue(at, "phrases"))),
                row(s.reportLongest(), formatNumber(reportValue(at, "longest_phrase"), 1, "s")),
                row(s.reportBreaths(), formatCount(reportValue(at, "audible_breaths"))),
                row(s.reportOnsetRise(), stat(at, "onset_rise_ms", 0, "ms")),
            }});
    }
    {
        const Json& at = reportSection(report, "rhythm");
        // Held in a variable, unlike the other sections, because a row may still be added. A
        // missing or null key leaves that row out, while a value that is not a number still gives
        // the row, with a dash.
        ReportSection rhythm{s.reportRhythm(),
                             {
                                 row(s.reportOnsets(), formatCount(reportValue(at, "onsets"))),
                                 row(s.reportPulse(), formatPulse(reportValue(at, "pulse"))),
                                 row(s.reportSteadiness(), formatNumber(reportValue(at, "steadiness"), 2)),
                                 row(s.reportDeviation(), formatNumber(reportValue(at, "deviation_ms"), 0, "ms")),
                             }};
        // Only a take judged against the click has it.
        if (memberOf(at, "ahead_behind_ms") != nullptr)
            rhythm.rows.push_back(row(s.reportAhead(), formatNumber(reportValue(at, "ahead_behind_ms"), 0, "ms"),
                                      s.reportAheadHint()));
        sections.push_back(std::move(rhythm));
    }
    {
        const Json& at = reportSection(report, "range");
        sections.push_back(ReportSection{s.reportRangeSection(),
                                         {
                                             row(s.reportLowHigh(), lowHigh(at)),
                                             row(s.reportTessitura(), tessitura(at)),
                                         }});
    }
    {
        // Clipped and voiced are fractions rounded to whole percent, so a clipped share of 0.02
        // shows as "2 %" and one of 0.004 as "0 %".
        const Json& at = reportSection(report, "quality");
        sections.push_back(ReportSection{s.reportQuality(),
                                         {
                                             row(s.reportPeak(), formatNumber(reportValue(at, "peak_dbfs"), 1, "dBFS")),
                                             row(s.reportNoise(), formatNumber(reportValue(at, "signal_to_noise"), 0, "dB")),
                                             row(s.reportClipped(), formatShare(reportValue(at, "clipped"))),
                                             row(s.reportVoiced(), formatShare(reportValue(at, "voiced"))),
                                         }});
    }
    return sections;
}

}  // namespace ondrel::app
