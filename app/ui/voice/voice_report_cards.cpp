/*
 * Turns the state of the take tool into an ordered list of report cards and serves them to a QML
 * list. reportCards asks one builder after another for a card, and a builder that has nothing to
 * show returns none. ReportPanelModel keeps two parallel results of each rebuild: the typed cards
 * and the variant maps the view reads. Changes to the actions or the language queue a rebuild
 * through _soon rather than running one at once. Taps travel the other way: the view sends an
 * index, the model finds the typed item behind it and hands that to TakeToolActions. The icon
 * painter at the end stands apart from this flow.
 */
#include "app/ui/voice/voice_report_cards.hpp"

#include "app/l10n/strings.hpp"
#include "app/voice/compare.hpp"
#include "app/voice/profile.hpp"

#include <fmt/format.h>

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace ondrel::app {

namespace {

// The same dash the header's formatters write for a missing value, so rows built here and rows
// built by formatNumber look alike when a number is absent.
const QString emDash = QStringLiteral("\u2014");
const QString between = QStringLiteral("  \u00b7  ");

QString text(const std::string& value) { return QString::fromStdString(value); }

// The number of decimals is itself a format argument, so 3.14159 with 2 gives "3.14". fmt ignores
// the locale unless asked for it, which keeps the full stop in French as well.
QString fixedText(double value, int decimals) { return text(fmt::format("{:.{}f}", value, decimals)); }

QString signedText(double value) { return text(takeSigned(value)); }

// Takes its strings by value and moves them on, so temporaries from the formatters reach the row
// without a copy. The colour comes last because few rows have one; a coloured row without a hint
// has to pass nullopt in between.
ReportRow cardRow(QString label, QString value, std::optional<QString> hint = std::nullopt,
              std::optional<RowInk> ink = std::nullopt) {
    return ReportRow{std::move(label), std::move(value), std::move(hint), ink};
}

ReportRow freeText(QString value) { return ReportRow{QString(), std::move(value), std::nullopt, std::nullopt}; }

// A report's list read leniently: a list of the wrong kind shows as an empty one.
std::vector<std::string> cautionsOf(const TakeReport& report) {
    try {
        return report.cautions();
    } catch (const FormatError&) {
        return {};
    }
}

// Tells whether the take was measured against a click. A missing rhythm section arrives here as an
// empty object, so the lookup fails without a special case. The value's type is not checked: a
// non-number still counts as present, and the row that prints it then falls back to the dash.
bool hasAheadBehind(const TakeReport& report) {
    const Json& rhythm = reportSection(report, "rhythm");
    const auto found = rhythm.find("ahead_behind_ms");
    return found != rhythm.end() && !found->is_null();
}

QString signedOrDash(std::optional<double> value, const char* unit) {
    return value ? signedText(*value) + QLatin1String(unit) : emDash;
}

}  // namespace

// These names become the tail of the row keys in referenceCard, such as "take-reference-glide", so
// renaming one changes a key the view receives. The switch has no default, which lets a compiler
// warn when a new measure is left out; the final return serves a value outside the enumeration.
std::string_view nameOf(CompareMeasure measure) {
    switch (measure) {
        case CompareMeasure::vibratoShare: return "vibratoShare";
        case CompareMeasure::vibratoRate: return "vibratoRate";
        case CompareMeasure::vibratoExtent: return "vibratoExtent";
        case CompareMeasure::attack: return "attack";
        case CompareMeasure::scoops: return "scoops";
        case CompareMeasure::fromAbove: return "fromAbove";
        case CompareMeasure::glide: return "glide";
        case CompareMeasure::legato: return "legato";
        case CompareMeasure::endsDown: return "endsDown";
        case CompareMeasure::release: return "release";
        case CompareMeasure::phrase: return "phrase";
        case CompareMeasure::steadiness: return "steadiness";
        case CompareMeasure::deviation: return "deviation";
        case CompareMeasure::pulse: return "pulse";
    }
    return "";
}

std::pair<double, double> remarkStretch(const Remark& remark, double takeSeconds) {
    const double length = std::max(takeSeconds, 0.01);
    const double from = std::max(remark.start - 0.05, 0.0);
    const double to = std::min(std::max(remark.end, remark.start + 0.1) + 0.05, length);
    return {from, to};
}

// An annotation without an end marks a single moment, so there is no stretch to give;
// tapAnnotation passes that none straight on to select.
std::optional<std::pair<double, double>> annotationStretch(const Annotation& annotation) {
    if (!annotation.end) return std::nullopt;
    return std::pair{annotation.start, *annotation.end};
}

// Builds the card of one picked note. Target, onset, attack, vowel and CPPS rows appear only when
// the note has the value, while the vibrato row stays and says so when there is none. Needs no
// report, which is why reportCards can show it while the take is still being analysed.
ReportCard noteCard(const S& s, const TakeNote& note) {
    ReportCard card;
    card.key = "take-note";
    card.title = s.takeNote() + QLatin1Char(' ') + text(note.name) + between + text(takeTime(note.start));
    card.rows.push_back(cardRow(s.takeError(), signedText(note.error) + QStringLiteral(" cents"), std::nullopt,
                            errorInk(note.error)));
    if (note.target) card.rows.push_back(cardRow(s.noteTarget(), text(takeNoteName(*note.target))));
    if (note.onsetError)
        card.rows.push_back(cardRow(s.noteOnset(), signedText(*note.onsetError) + QStringLiteral(" ms"), s.targetOnsetsHint()));
    card.rows.push_back(cardRow(s.takeLength(), text(takeTime(note.end - note.start))));
    card.rows.push_back(cardRow(s.takeSpread(), formatNumber(note.spread, 0, "cents")));
    if (note.attack)
        card.rows.push_back(cardRow(s.takeAttack(), signedText(*note.attack) + QStringLiteral(" cents"), s.takeAttackHint()));
    // The vibrato pair holds the rate first, printed in Hz with one decimal, and the extent
    // second, printed in whole cents: 5.62 and 48.3 read "5.6 Hz · 48 cents".
    card.rows.push_back(cardRow(s.liveVibrato(), note.vibrato ? fixedText(note.vibrato->first, 1) + QStringLiteral(" Hz \u00b7 ") +
                                                                 formatNumber(note.vibrato->second, 0, "cents")
                                                           : s.takeNone()));
    // A vowel without a certainty is written with a share of 0 % rather than a dash, because the
    // zero is put in before formatShare sees the value.
    if (note.vowel)
        card.rows.push_back(cardRow(s.takeVowel(), QStringLiteral("/") + text(*note.vowel) + QStringLiteral("/ ") +
                                                   formatShare(note.vowelCertainty.value_or(0))));
    card.rows.push_back(cardRow(s.rigLevel(), formatNumber(note.level, 1, "dBFS")));
    if (note.cpps) card.rows.push_back(cardRow(QStringLiteral("CPPS"), formatNumber(*note.cpps, 1, "dB"), s.reportCppsHint()));
    return card;
}

// Sums up the notes of the selected stretch, given as start and end. When the summary comes back
// as none there is no card at all, so the mean error and spread below are read without further
// checks.
std::optional<ReportCard> stretchCard(const S& s, const TakeReport& report, std::pair<double, double> stretch) {
    const std::optional<StretchSummary> summary = StretchSummary::of(report.notes(), stretch.first, stretch.second);
    if (!summary) return std::nullopt;
    ReportCard card;
    card.key = "take-summary";
    card.title = s.takeSelected() + between + s.takeNotesCount(static_cast<int>(summary->notes));
    card.rows.push_back(
        cardRow(s.takeMeanError(), formatNumber(summary->meanError, 0, "cents"), std::nullopt, errorInk(summary->meanError)));
    card.rows.push_back(cardRow(s.takeWithin25(), formatShare(summary->within25)));
    card.rows.push_back(cardRow(s.takeSpread(), formatNumber(summary->spread, 0, "cents")));
    if (summary->vibrato) card.rows.push_back(cardRow(s.liveVibrato(), formatShare(*summary->vibrato)));
    return card;
}

// One card for two kinds of target: a melody to follow, a click to follow, or both. The melody
// decides the title and supplies the first block of rows; the click adds its own below. With
// neither, there is no card.
std::optional<ReportCard> targetCard(const S& s, const TakeReport& report) {
    const auto count = static_cast<int>(report.targetNotes().size());
    const bool againstClick = hasAheadBehind(report);
    if (count == 0 && !againstClick) return std::nullopt;
    const Json& intonation = reportSection(report, "intonation");
    const Json& rhythm = reportSection(report, "rhythm");
    ReportCard card;
    card.key = "take-target";
    card.title = count > 0 ? s.targetMelody() : s.targetClick();
    if (count > 0) {
        // The report gives a share of matched notes, and the card shows a count. A share of 0.83
        // over 12 notes is 9.96, which rounds to 10 of 12. A missing share counts as zero.
        const double matched = reportValue(intonation, "score_matched").value_or(0);
        const std::optional<double> off = reportValue(intonation, "mean_error");
        // The colour is set only when the error is known, so a row that shows the dash keeps the
        // card's plain ink instead of being coloured as if the error were zero.
        std::optional<RowInk> offInk;
        if (off) offInk = errorInk(*off);
        card.rows.push_back(cardRow(s.targetNotes(), s.targetSung(static_cast<int>(std::llround(matched * count)), count)));
        card.rows.push_back(cardRow(s.targetOff(), formatNumber(off, 0, "cents"), std::nullopt, offInk));
        card.rows.push_back(cardRow(s.takeWithin25(), formatShare(reportValue(intonation, "within_25"))));
        card.rows.push_back(cardRow(s.targetThroughout(), signedOrDash(reportValue(intonation, "tuning"), " cents"),
                                s.targetThroughoutHint()));
        card.rows.push_back(cardRow(s.voiceIntervals(), formatNumber(reportValue(intonation, "interval_error"), 0, "cents")));
        card.rows.push_back(cardRow(s.targetOnsets(), formatNumber(reportValue(rhythm, "score_onset_error_ms"), 0, "ms"),
                                s.targetOnsetsHint()));
        card.rows.push_back(cardRow(s.targetLate(), signedOrDash(reportValue(rhythm, "score_ahead_behind_ms"), " ms"),
                                s.targetLateHint()));
    }
    if (againstClick) {
        card.rows.push_back(
            cardRow(s.targetOffBeat(), formatNumber(reportValue(rhythm, "beat_error_ms"), 0, "ms"), s.targetOnsetsHint()));
        // With a melody the lateness row above has already been written from
        // score_ahead_behind_ms. The click's own figure goes in only when there is no melody, so
        // the card never has two rows under the same label.
        if (count == 0)
            card.rows.push_back(
                cardRow(s.targetLate(), signedOrDash(reportValue(rhythm, "ahead_behind_ms"), " ms"), s.targetLateHint()));
    }
    card.rows.push_back(freeText(s.targetCaution()));
    return card;
}

// Builds the remarks card: the style choice with the number of shelf voices per style, where the
// thresholds come from, the tally, and a tile per remark. Unlike most builders it takes the
// actions and not just their state, since remarksOf has to run before the state is read.
ReportCard remarksCard(const S& s, TakeToolActions& actions, const TakeReport& report) {
    // First: reading the remarks brings the thresholds and the statistics up to date.
    const std::vector<Remark> remarks = actions.remarksOf(report);
    const TakeToolState& state = actions.state();
    const std::vector<VoiceItem>& shelf = actions.shelfVoices();

    RemarksPart part;
    // Items are added in the order of referenceStyles, and chooseStyle turns the picked index back
    // into a style through that same array. Sorting or filtering the list here would make the view
    // choose the wrong style.
    for (std::size_t i = 0; i < referenceStyles.size(); ++i) {
        const ReferenceStyle style = referenceStyles[i];
        const auto voices = std::count_if(shelf.begin(), shelf.end(), [&](const VoiceItem& v) { return v.style == style; });
        QString item = s.referenceStyleName(style);
        if (voices >= 1) item += QStringLiteral(" \u00b7 ") + s.voices(static_cast<int>(voices));
        part.styles.push_back(item);
        if (style == state.style) part.chosen = static_cast<int>(i);
    }
    const QString styleName = s.referenceStyleName(state.style);
    // A profile made from no voices means that the built-in thresholds are in force, and the line
    // says so; otherwise it names how many reference voices they were drawn from.
    part.thresholds = state.profile.voices == 0 ? s.remarksDefaults(styleName)
                                                : s.remarksFromReferences(static_cast<int>(state.profile.voices), styleName);
    if (remarks.empty()) {
        part.count = s.remarksNone();
    } else {
        int good = 0, work = 0, listen = 0;
        for (const Remark& remark : remarks) {
            (remark.kind == RemarkKind::good ? good : remark.kind == RemarkKind::work ? work : listen) += 1;
        }
        part.count = s.remarksCount(good, work, listen);
    }
    // Each tile carries a copy of its remark next to the drawn text, in the order of the remarks.
    // tapRemark and keepRemark rely on that order, because the view gives them nothing but the
    // tile's index.
    for (const Remark& remark : remarks)
        part.tiles.push_back(
            RemarkTile{remark, s.remarkTitle(remark.code) + between + text(takeTime(remark.start)), s.remarkDetail(remark)});
    part.caution = s.remarksCaution();

    ReportCard card;
    card.kind = CardKind::remarks;
    card.key = "take-remarks";
    card.title = s.remarksTitle();
    card.remarks = std::move(part);
    return card;
}

// Sets the take's measures beside the ranges of the chosen style. A measure gets a row only when
// both the take and the style have it, so the card may come out with a title and no rows. Without
// style measures there is no card.
std::optional<ReportCard> compareCard(const S& s, const TakeToolState& state, const TakeReport& report) {
    if (state.measures.empty()) return std::nullopt;
    // Declared outside the try so that a failed reading leaves the default profile in place: the
    // assignment never happens when of throws, and the card is still built from what remains.
    SingingProfile profile;
    try {
        profile = SingingProfile::of(report, true);
    } catch (const FormatError&) {
        // A report whose sections cannot be read has no measures to set beside the style's.
    }
    // Colouring is decided once for the whole card: it is switched on as soon as one measure rests
    // on two or more voices. While each measure comes from a single voice, no value is marked as
    // outside the range.
    const bool judged = std::any_of(state.measures.begin(), state.measures.end(),
                                    [](const auto& entry) { return entry.second.voices >= 2; });
    ReportCard card;
    card.key = "take-compare";
    card.title = s.compareTitle(s.referenceStyleName(state.style));
    for (const ProfileMeasure measure : profileMeasures) {
        const std::optional<double> value = profile[measure];
        const auto range = state.measures.find(measure);
        if (!value || range == state.measures.end()) continue;
        const MeasureRange& r = range->second;
        QString hint = text(formatMeasure(measure, r.median));
        // The span is added to the median only when it says something more: at least two voices
        // and two different ends. Otherwise the hint is the median alone.
        if (r.voices >= 2 && r.low != r.high)
            hint += QStringLiteral("  (") + text(formatMeasure(measure, r.low)) + QStringLiteral(" \u2013 ") +
                    text(formatMeasure(measure, r.high)) + QStringLiteral(")");
        std::optional<RowInk> ink;
        // Both ends belong to the range. With a range of 4.9 to 6.1, a value of 6.1 keeps the
        // plain ink and 6.3 takes the accent.
        if (judged && (*value < r.low || *value > r.high)) ink = RowInk::accentInk;
        card.rows.push_back(cardRow(s.profileMeasure(measure), text(formatMeasure(measure, *value)), hint, ink));
    }
    return card;
}

// Offers the shelf voices as references and, once one is picked, lists the take and that voice
// side by side. The card is left out when no voice can be offered. A chosen id that is not among
// the offered voices is treated like no choice: the card shows the hint and no lines.
std::optional<ReportCard> referenceCard(const S& s, const TakeToolState& state, const std::vector<VoiceItem>& shelf,
                                        const TakeReport& report) {
    const std::optional<std::string>& own = state.take ? state.take->itemId : std::nullopt;
    ReferencePart part;
    // The entry for no reference comes first in items but has no id, so items is one longer than
    // ids and items[n] belongs to ids[n - 1]. pickReference undoes the same shift.
    part.items.push_back(s.referenceNone());
    const VoiceItem* picked = nullptr;
    for (const VoiceItem& voice : shelf) {
        // Leaves out voices without a report, as there is nothing to compare, and the shelf item
        // the take itself came from, which would only be compared with itself. The later use of
        // picked->report depends on this check.
        if (!voice.report || (own && *own == voice.id)) continue;
        part.items.push_back(text(voice.name) + QStringLiteral(" \u00b7 ") + s.referenceStyleName(voice.style));
        part.ids.push_back(voice.id);
        if (state.reference && *state.reference == voice.id) {
            picked = &voice;
            // Read after the id has been added, the size is already the position in items: the
            // second voice offered gives 2, and items[2] is that voice.
            part.picked = static_cast<int>(part.ids.size());
        }
    }
    if (part.ids.empty()) return std::nullopt;
    if (picked == nullptr) {
        part.hint = s.referencePickHint();
    } else {
        part.columns = s.referenceColumns(text(picked->name));
        std::vector<CompareRow> compared;
        try {
            compared = compareWithReference(report, TakeReport(picked->report));
        } catch (const FormatError&) {
            // A stored report that cannot be read gives nothing to compare.
        }
        // Starts empty so that the first row differs from it and gets a heading. A heading is
        // written at each change of group, so rows of one group must come one after another; a
        // group that came back later would be headed twice.
        std::optional<CompareGroup> group;
        for (const CompareRow& entry : compared) {
            const CompareGroup now = groupOf(entry.measure);
            if (group != now) part.lines.push_back(ReferenceLine{true, {}, s.compareGroup(now), {}});
            group = now;
            const QString take = entry.take ? text(formatCompared(entry.measure, *entry.take)) : emDash;
            const QString voice = entry.reference ? text(formatCompared(entry.measure, *entry.reference)) : emDash;
            part.lines.push_back(ReferenceLine{false, "take-reference-" + std::string(nameOf(entry.measure)),
                                               s.comparedMeasure(entry.measure), take + between + voice});
        }
    }
    part.caution = s.referenceCaution();
    ReportCard card;
    card.kind = CardKind::reference;
    card.key = "take-reference";
    card.title = s.referenceTitle();
    card.reference = std::move(part);
    return card;
}

// Keeps the annotation itself in the tile as well as its time text, because tapping and deleting
// hand the whole annotation to the actions, not its index.
ReportCard annotationsCard(const S& s, const std::vector<Annotation>& annotations) {
    ReportCard card;
    card.kind = CardKind::annotations;
    card.key = "take-annotations";
    card.title = s.takeAnnotations();
    for (const Annotation& annotation : annotations) {
        QString when = text(takeTime(annotation.start));
        if (annotation.end) when += QStringLiteral(" \u2013 ") + text(takeTime(*annotation.end));
        card.annotations.push_back(AnnotationTile{annotation, when});
    }
    return card;
}

std::vector<ReportCard> sectionCards(const S& s, const TakeReport& report) {
    // Paired by position with the sections from reportSections, so this list must keep the same
    // order and be no shorter. The key for vowels is "pronunciation" and the one for recording is
    // "quality". The keys do not depend on the language, unlike the titles, so rebuild can match
    // cards by them.
    static constexpr const char* keys[] = {"intonation", "vibrato", "legato", "tone", "resonance",
                                           "pronunciation", "dynamics", "rhythm", "range", "quality"};
    std::vector<ReportSection> sections = reportSections(s, report);
    std::vector<ReportCard> cards;
    cards.reserve(sections.size());
    for (std::size_t i = 0; i < sections.size(); ++i) {
        ReportCard card;
        card.key = std::string("take-section-") + keys[i];
        card.title = std::move(sections[i].title);
        card.rows = std::move(sections[i].rows);
        cards.push_back(std::move(card));
    }
    return cards;
}

// A style takes one of three shapes: a faint row when it has no profile yet, a plain row when it
// has a profile but no placements, and otherwise a row per placement. One style can therefore fill
// several rows, each starting with its name.
ReportCard stylesCard(const S& s, const std::vector<StyleStanding>& standings) {
    const bool fr = s.french();
    ReportCard card;
    card.key = "take-styles";
    card.title = s.stylesTitle();
    for (const StyleStanding& standing : standings) {
        const QString name = s.styleName(text(standing.style));
        if (!standing.profile) {
            card.rows.push_back(cardRow(name, fr ? QStringLiteral("pas encore de données") : QStringLiteral("no data yet"),
                                    fr ? QStringLiteral("attend des enregistrements de chanteurs du style")
                                       : QStringLiteral("waits on recordings of the style\u2019s singers"),
                                    RowInk::faint));
        } else if (standing.placements.empty()) {
            card.rows.push_back(cardRow(name, fr ? QStringLiteral("lue pour elle-même") : QStringLiteral("read on its own"),
                                    fr ? QStringLiteral("décrite, sans être placée parmi des chanteurs")
                                       : QStringLiteral("described, not placed among singers")));
        } else {
            for (const StylePlacement& placement : standing.placements) {
                // Large values drop their decimals and small ones keep two: 12.34 is written "12"
                // and 1.234 is written "1.23". The size is taken without the sign, so -12.34
                // becomes "-12".
                const QString value = fixedText(placement.value, std::fabs(placement.value) >= 10 ? 0 : 2);
                const QString verdict = placement.verdict ? text(*placement.verdict) : QString();
                std::optional<RowInk> ink;
                if (verdict == u"unusual" || verdict == u"outside") ink = RowInk::accentInk;
                card.rows.push_back(cardRow(name + QStringLiteral(": ") + text(placement.measure),
                                        s.stylePlaced(value, static_cast<int>(std::llround(placement.percentile))),
                                        s.styleVerdict(verdict), ink));
            }
        }
    }
    return card;
}

ReportCard cautionsCard(const S& s, const std::vector<std::string>& cautions) {
    ReportCard card;
    card.key = "take-cautions";
    card.title = s.reportCautions();
    for (const std::string& caution : cautions) card.rows.push_back(freeText(text(caution)));
    return card;
}

// Puts the cards in the order they appear on the panel. Without a take there is just the gestures
// hint. While the report is still missing, the analysing line stands in for it, and the note and
// annotation cards are shown all the same.
std::vector<ReportCard> reportCards(const S& s, TakeToolActions& actions) {
    std::vector<ReportCard> cards;
    // A copy of the shared pointer, not a reference into the state, so the take stays alive
    // through the builders even if a call on the actions puts another take in its place.
    const std::shared_ptr<SungTake> take = actions.state().take;
    if (take) {
        const std::shared_ptr<const TakeReport> report = take->report;
        if (!report) {
            ReportCard line;
            line.kind = CardKind::analysing;
            line.key = "take-analysing";
            line.text = s.takeAnalysing();
            cards.push_back(std::move(line));
        }
        if (actions.state().note) cards.push_back(noteCard(s, *actions.state().note));
        if (report) {
            if (actions.state().selection) {
                if (auto card = stretchCard(s, *report, *actions.state().selection)) cards.push_back(std::move(*card));
            }
            if (auto card = targetCard(s, *report)) cards.push_back(std::move(*card));
            // Has to come before compareCard: its call to remarksOf brings the statistics up to
            // date, and compareCard then reads the measures from the state. Swapped, the
            // comparison could show the figures from before the refresh.
            cards.push_back(remarksCard(s, actions, *report));
            if (auto card = compareCard(s, actions.state(), *report)) cards.push_back(std::move(*card));
            if (auto card = referenceCard(s, actions.state(), actions.shelfVoices(), *report))
                cards.push_back(std::move(*card));
        }
        if (!take->annotations.empty()) cards.push_back(annotationsCard(s, take->annotations));
        if (report) {
            for (ReportCard& card : sectionCards(s, *report)) cards.push_back(std::move(card));
            if (!report->styles().empty()) cards.push_back(stylesCard(s, report->styles()));
            const std::vector<std::string> cautions = cautionsOf(*report);
            if (!cautions.empty()) cards.push_back(cautionsCard(s, cautions));
        }
    }
    ReportCard hint;
    hint.kind = CardKind::gestures;
    hint.key = "take-gestures";
    hint.text = s.takeGestures();
    cards.push_back(std::move(hint));
    return cards;
}

// ---- QML ----

void TakeActionsObject::setActions(TakeToolActions* actions) {
    actions_ = actions;
    emit changed();
}

ReportPanelModel::ReportPanelModel(QObject* parent) : QAbstractListModel(parent) {}

// Drops the one connection to the former object before following the new one, otherwise the old
// object's changes would go on causing rebuilds. A null object is allowed and leads to an empty
// list at the next rebuild.
void ReportPanelModel::setActions(TakeActionsObject* actions) {
    if (actions_ == actions) return;
    QObject::disconnect(following_);
    actions_ = actions;
    if (actions_) following_ = connect(actions_, &TakeActionsObject::changed, this, &ReportPanelModel::_soon);
    emit actionsChanged();
    _soon();
}

void ReportPanelModel::setFrench(bool french) {
    if (french_ == french) return;
    french_ = french;
    emit frenchChanged();
    _soon();
}

// Folds a burst of changes into one rebuild: the first call queues it and later calls return while
// it is pending. The rebuild runs from the event loop, so the list is still the old one when a
// setter returns. With this as the context object, Qt drops the queued call if the model is
// destroyed first.
void ReportPanelModel::_soon() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the rebuild and not after it, so that a change signalled while the
            // cards are being built queues another round instead of being swallowed.
            pending_ = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

int ReportPanelModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QHash<int, QByteArray> ReportPanelModel::roleNames() const {
    return {{KindRole, "kind"},       {KeyRole, "key"},           {TitleRole, "title"},
            {RowsRole, "rows"},       {TextRole, "text"},         {RemarksRole, "remarks"},
            {ReferenceRole, "reference"}, {AnnotationsRole, "annotations"}};
}

// Finds the role's name and uses it as the key into the card's map. The names in roleNames and the
// keys written by _data must therefore agree letter for letter; a name without a key gives an
// empty value. An unknown role or a row out of range does too.
QVariant ReportPanelModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const QByteArray name = roleNames().value(role);
    if (name.isEmpty()) return {};
    return shown_[static_cast<std::size_t>(index.row())].value(QString::fromLatin1(name));
}

// Flattens a card into plain values QML can read. rebuild compares these maps to find out which
// rows have changed, so whatever the view draws must be in here, or a change to it would go
// unnoticed.
QVariantMap ReportPanelModel::_data(const ReportCard& card) const {
    // Indexed by the enumerator's number, so the order has to follow CardKind. A new or moved kind
    // needs the same change here.
    static const char* kinds[] = {"analysing", "rows", "remarks", "reference", "annotations", "gestures"};
    QVariantMap map;
    map[QStringLiteral("kind")] = QString::fromLatin1(kinds[static_cast<int>(card.kind)]);
    map[QStringLiteral("key")] = text(card.key);
    map[QStringLiteral("title")] = card.title.toUpper();
    map[QStringLiteral("text")] = card.text;
    QVariantList rows;
    for (const ReportRow& r : card.rows) {
        // An absent hint and an empty one would look the same as strings, hence the separate
        // hasHint. A row without a colour is sent as -1, which rowInk reads back as none.
        rows.push_back(QVariantMap{{QStringLiteral("label"), r.label},
                                   {QStringLiteral("value"), r.value},
                                   {QStringLiteral("hint"), r.hint.value_or(QString())},
                                   {QStringLiteral("hasHint"), r.hint.has_value()},
                                   {QStringLiteral("ink"), r.ink ? static_cast<int>(*r.ink) : -1}});
    }
    map[QStringLiteral("rows")] = rows;
    QVariantMap remarks;
    if (card.remarks) {
        const RemarksPart& part = *card.remarks;
        QVariantList tiles;
        for (const RemarkTile& tile : part.tiles)
            tiles.push_back(QVariantMap{{QStringLiteral("kind"), static_cast<int>(tile.remark.kind)},
                                        {QStringLiteral("title"), tile.title},
                                        {QStringLiteral("detail"), tile.detail}});
        remarks = {{QStringLiteral("styles"), QStringList(part.styles.begin(), part.styles.end())},
                   {QStringLiteral("chosen"), part.chosen},
                   {QStringLiteral("thresholds"), part.thresholds},
                   {QStringLiteral("count"), part.count},
                   {QStringLiteral("tiles"), tiles},
                   {QStringLiteral("caution"), part.caution}};
    }
    map[QStringLiteral("remarks")] = remarks;
    QVariantMap reference;
    if (card.reference) {
        const ReferencePart& part = *card.reference;
        QVariantList lines;
        for (const ReferenceLine& line : part.lines)
            lines.push_back(QVariantMap{{QStringLiteral("heading"), line.heading},
                                        {QStringLiteral("key"), text(line.key)},
                                        {QStringLiteral("label"), line.label},
                                        {QStringLiteral("values"), line.values}});
        reference = {{QStringLiteral("items"), QStringList(part.items.begin(), part.items.end())},
                     {QStringLiteral("picked"), part.picked},
                     {QStringLiteral("hint"), part.hint},
                     {QStringLiteral("columns"), part.columns},
                     {QStringLiteral("lines"), lines},
                     {QStringLiteral("caution"), part.caution}};
    }
    map[QStringLiteral("reference")] = reference;
    QVariantList annotations;
    for (const AnnotationTile& tile : card.annotations)
        annotations.push_back(QVariantMap{{QStringLiteral("text"), text(tile.annotation.text)},
                                          {QStringLiteral("when"), tile.when}});
    map[QStringLiteral("annotations")] = annotations;
    return map;
}

// Builds all cards afresh, then changes the model as little as it can. Moving from one picked note
// to another keeps the same keys and updates the rows that differ; picking the first note adds the
// "take-note" card and resets the list.
void ReportPanelModel::rebuild() {
    std::vector<ReportCard> cards;
    if (actions_ && actions_->actions()) cards = reportCards(S(french_), *actions_->actions());
    std::vector<QVariantMap> shown;
    shown.reserve(cards.size());
    for (const ReportCard& card : cards) shown.push_back(_data(card));
    // Replaced on each rebuild, even when no map has changed, so the tap handlers act on the
    // newest remarks and annotations and not on those of an earlier build.
    cards_ = std::move(cards);

    // The same cards in the same order are updated in place, so the view keeps its delegates (and
    // an open drop-down) through the rebuild on every engine message.
    bool same = shown.size() == shown_.size();
    for (std::size_t i = 0; same && i < shown.size(); ++i) {
        same = shown[i].value(QStringLiteral("kind")) == shown_[i].value(QStringLiteral("kind")) &&
               shown[i].value(QStringLiteral("key")) == shown_[i].value(QStringLiteral("key"));
    }
    if (!same) {
        beginResetModel();
        shown_ = std::move(shown);
        endResetModel();
        return;
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == shown_[i]) continue;
        shown_[i] = std::move(shown[i]);
        const QModelIndex at = index(static_cast<int>(i));
        // Sent without a list of roles, which Qt takes to mean that all of the row's roles may
        // have changed.
        emit dataChanged(at, at);
    }
}

// Gives the first card of the kind, which is enough for remarks, reference and annotations, as
// reportCards adds at most one of each. The pointer leads into cards_ and is good only until the
// next rebuild.
const ReportCard* ReportPanelModel::_find(CardKind kind) const {
    for (const ReportCard& card : cards_)
        if (card.kind == kind) return &card;
    return nullptr;
}

// Selects the stretch around the tapped remark. A take is required here, unlike in keepRemark,
// because its length limits the stretch. An index that no longer fits the latest cards is ignored.
void ReportPanelModel::tapRemark(int index) {
    const ReportCard* card = _find(CardKind::remarks);
    TakeToolActions* actions = actions_ ? actions_->actions() : nullptr;
    if (!card || !actions || !actions->state().take || index < 0 ||
        index >= static_cast<int>(card->remarks->tiles.size()))
        return;
    // Copied out of the card before the action is called, so the remark stays valid even if the
    // cards are replaced meanwhile. The other handlers do the same with their items.
    const Remark remark = card->remarks->tiles[static_cast<std::size_t>(index)].remark;
    actions->select(remarkStretch(remark, actions->state().take->seconds), std::nullopt);
}

void ReportPanelModel::keepRemark(int index) {
    const ReportCard* card = _find(CardKind::remarks);
    TakeToolActions* actions = actions_ ? actions_->actions() : nullptr;
    if (!card || !actions || index < 0 || index >= static_cast<int>(card->remarks->tiles.size())) return;
    const Remark remark = card->remarks->tiles[static_cast<std::size_t>(index)].remark;
    actions->keepRemark(remark);
}

void ReportPanelModel::chooseStyle(int index) {
    TakeToolActions* actions = actions_ ? actions_->actions() : nullptr;
    if (!actions || index < 0 || index >= static_cast<int>(referenceStyles.size())) return;
    const ReferenceStyle style = referenceStyles[static_cast<std::size_t>(index)];
    // Picking the style already in use does nothing, so a drop-down that reports its current entry
    // again does not start the work a second time.
    if (style != actions->state().style) actions->hearIn(style);
}

void ReportPanelModel::pickReference(int index) {
    const ReportCard* card = _find(CardKind::reference);
    TakeToolActions* actions = actions_ ? actions_->actions() : nullptr;
    // The upper bound is inclusive, unlike in the other handlers, because index 0 stands for no
    // reference. With three voices, 0 to 3 are valid, and 3 picks ids[2].
    if (!card || !actions || index < 0 || index > static_cast<int>(card->reference->ids.size())) return;
    if (index == 0) {
        actions->compareWith(std::nullopt);
    } else {
        const std::string id = card->reference->ids[static_cast<std::size_t>(index - 1)];
        actions->compareWith(id);
    }
}

// An annotation of a single moment has no stretch, so select is then called with none for both
// arguments.
void ReportPanelModel::tapAnnotation(int index) {
    const ReportCard* card = _find(CardKind::annotations);
    TakeToolActions* actions = actions_ ? actions_->actions() : nullptr;
    if (!card || !actions || index < 0 || index >= static_cast<int>(card->annotations.size())) return;
    const Annotation annotation = card->annotations[static_cast<std::size_t>(index)].annotation;
    actions->select(annotationStretch(annotation), std::nullopt);
}

void ReportPanelModel::deleteAnnotation(int index) {
    const ReportCard* card = _find(CardKind::annotations);
    TakeToolActions* actions = actions_ ? actions_->actions() : nullptr;
    if (!card || !actions || index < 0 || index >= static_cast<int>(card->annotations.size())) return;
    const Annotation annotation = card->annotations[static_cast<std::size_t>(index)].annotation;
    actions->unannotate(annotation);
}

// The reverse of the number written by _data: -1, or a number beyond the last role, means no role
// and gives the card's own ink. The bound relies on faint being the last enumerator. The palette
// is the one found for the item, so a card over another backdrop gets its own colours.
QColor ReportPanelModel::rowInk(QObject* place, int ink) const {
    const Palette& card = paletteOf(place);
    std::optional<RowInk> role;
    if (ink >= 0 && ink <= static_cast<int>(RowInk::faint)) role = static_cast<RowInk>(ink);
    // The full name is needed because this method hides the free function it calls.
    return QColor::fromRgba(ondrel::app::rowInk(role, card));
}

// The icon flag matters for good remarks alone, which use one green for the icon and another for
// text; the other two kinds have a single colour. A number that matches no kind falls through to
// the card's ink.
QColor ReportPanelModel::remarkInk(QObject* place, int kind, bool icon) const {
    const Palette& card = paletteOf(place);
    switch (static_cast<RemarkKind>(kind)) {
        case RemarkKind::good: return QColor::fromRgba(icon ? card.signalInk : card.signalText);
        case RemarkKind::work: return QColor::fromRgba(card.danger);
        case RemarkKind::listen: return QColor::fromRgba(card.accentInk);
    }
    return QColor::fromRgba(card.ink);
}

// ---- icons ----

void ReportIcon::paint(QPainter* painter) {
    // Drawn on a 24-unit square scaled to the item.
    const double side = std::min(width(), height());
    // An item not yet laid out has no size, and there is nothing to draw at a scale of zero.
    if (side <= 0) return;
    painter->setRenderHint(QPainter::Antialiasing);
    // Centres the square in the longer direction, then scales it. An item of 60 by 48 has a side
    // of 48, so it moves 6 to the right and draws at twice the size. The order matters: the shift
    // is in item units and must come before the scale.
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(side / 24, side / 24);
    // The width is in icon units and grows with the scale, so a stroke of 2 becomes 4 on an item
    // of 48 and the icon keeps its proportions.
    QPen pen(color_, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    QPainterPath path;
    if (name_ == u"thumb-up") {
        path.addRoundedRect(QRectF(3, 11, 4, 10), 1, 1);
        // The outline of the hand is left open on its left side; it starts and ends at x = 7,
        // where the right edge of the cuff drawn above closes it.
        path.moveTo(7, 12);
        path.lineTo(11, 4);
        path.quadTo(14, 4, 13.5, 8);
        path.lineTo(13, 10);
        path.lineTo(19, 10);
        path.quadTo(21.5, 10.5, 20.5, 13);
        path.lineTo(18.5, 19.5);
        path.quadTo(18, 21, 16, 21);
        path.lineTo(7, 21);
    } else if (name_ == u"tool") {
        path.moveTo(4, 20);
        // The handle ends about 4.2 units from the centre of the ring, whose radius is 4.5, so the
        // two strokes meet without a gap.
        path.lineTo(13, 11);
        path.addEllipse(QPointF(16, 8), 4.5, 4.5);
    } else if (name_ == u"ear") {
        path.moveTo(8, 9);
        path.cubicTo(8, 3, 18, 3, 18, 9);
        path.cubicTo(18, 13, 14, 14, 14, 17);
        path.cubicTo(14, 21, 9, 21, 9, 18);
        path.moveTo(11, 9);
        path.cubicTo(11, 6.5, 15, 6.5, 15, 9);
        path.cubicTo(15, 11, 13, 11, 13, 12);
    } else if (name_ == u"bookmark") {
        path.moveTo(6, 3);
        path.lineTo(18, 3);
        path.lineTo(18, 21);
        path.lineTo(12, 16);
        path.lineTo(6, 21);
        path.closeSubpath();
    } else if (name_ == u"close") {
        path.moveTo(6, 6);
        path.lineTo(18, 18);
        path.moveTo(18, 6);
        path.lineTo(6, 18);
    }
    // A name that matches none of the shapes leaves the path empty, and the icon stays blank.
    painter->drawPath(path);
}

}  // namespace ondrel::app
