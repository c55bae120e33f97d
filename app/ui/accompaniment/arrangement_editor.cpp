/*
 * Edits a song plan held as JSON, shows it as fields and section cards, and plays, saves and
 * exports it. Edits to the plan go through edit, which changes the JSON, compiles it again into
 * performance_ and problems_, and then signals the screen. Playing, looping and stopping are
 * requests to the rig, and their effect comes back through the guitar's meters, which a timed
 * watch also reads to notice a position that stands still. Work that waits holds the editor by
 * QPointer and checks it after the wait before touching members. The plan may hold wrong or
 * half-typed values, so the readers accept any JSON shape and leave the judgement to the compile.
 */
#include "arrangement_editor.hpp"

#include "accompaniment_page.hpp"
#include "arrangement_playback.hpp"
#include "app/l10n/strings.hpp"
#include "app/ui/discard.hpp"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <utility>

namespace ondrel::app {

using accompaniment::PlayedSection;

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// A value as a field shows it: a text as it stands, a number or anything else as its JSON, none
// as an empty text.
QString shown(const Json* value) {
    if (value == nullptr || value->is_null()) return {};
    // A text is taken out as it stands because dump would put quotation marks round it. The number
    // 96 and the text "96" therefore look the same in a field.
    if (value->is_string()) return q(value->get<std::string>());
    return q(value->dump());
}

// The result points into the object, which must outlive it and stay unchanged while it is used.
// Something that is not an object reads like an object without the key, while a member holding
// JSON null still gives a pointer.
const Json* memberOf(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Only JSON integers count: 4.0 and the text "4" both give none, so callers fall back to their own
// default.
std::optional<std::int64_t> wholeOf(const Json* value) {
    if (value == nullptr || !value->is_number_integer()) return std::nullopt;
    return value->get<std::int64_t>();
}

// The plan's meter as shown: its object, or 4/4 when it has none.
Json meterShown(const Json& plan) {
    const Json* meter = memberOf(plan, "meter");
    if (meter != nullptr && meter->is_object()) return *meter;
    return Json{{"beats", 4}, {"unit", 4}};
}

// An absent feel becomes an empty object instead of one with defaults, so setting the timing of
// such a plan writes the timing alone.
Json feelShown(const Json& plan) {
    const Json* feel = memberOf(plan, "feel");
    if (feel != nullptr && feel->is_object()) return *feel;
    return Json::object();
}

// The number in the name counts from one: with two sections already in the plan, the new one is
// "Section 3".
Json newSection(std::size_t count) {
    return Json{{"name", "Section " + std::to_string(count + 1)},
                {"repeats", 1},
                {"bars", 4},
                {"style", "strum"},
                {"subdivision", 2},
                {"chords", "C | G | Am | F"}};
}

}  // namespace

// clock_ is initialized from ownClock_, and members are initialized in the order of their
// declaration, so the class must declare ownClock_ first.
ArrangementEditor::ArrangementEditor(QObject* parent)
    : QObject(parent), ownClock_(std::make_unique<QtClock>()), clock_(ownClock_.get()) {}

// Zero is the token of no watch, as in unwatch. A timer still pending also finds its QPointer
// empty and does nothing.
ArrangementEditor::~ArrangementEditor() { watchToken_ = 0; }

// ---- inputs ----

RigController* ArrangementEditor::rig() const { return rig_.data(); }

// The old rig's connections are cut before the new ones are made, so a rig that was replaced can
// no longer move this editor's transport.
void ArrangementEditor::setRig(RigController* rig) {
    if (rig_ == rig) return;
    QObject::disconnect(rigConnection_);
    QObject::disconnect(metersConnection_);
    rig_ = rig;
    if (rig_) {
        rigConnection_ = connect(rig_, &RigController::changed, this, [this] {
            heardGuitar_ = rig_->meters().guitar.has_value();
            emit transportChanged();
        });
        // Meters without the guitar's part, after meters without it, move nothing the transport shows.
        metersConnection_ = connect(rig_, &RigController::metersChanged, this, [this] {
            const bool heard = rig_->meters().guitar.has_value();
            // The first meters without a guitar that follow meters with one still pass, because
            // heardGuitar_ is true then. That one signal lets the position text fall back to
            // stopped; later ones are dropped.
            if (!heard && !heardGuitar_) return;
            heardGuitar_ = heard;
            emit transportChanged();
        });
    }
    redraw();
}

QObject* ArrangementEditor::bookObject() const { return book_.data(); }

// An object of another type casts to null and counts as no book. The book's own changes are passed
// on as changed, so the list of names and canDelete are read again.
void ArrangementEditor::setBook(QObject* book) {
    auto* made = qobject_cast<accompaniment::ArrangementBook*>(book);
    if (book_ == made) return;
    QObject::disconnect(bookConnection_);
    book_ = made;
    if (book_) bookConnection_ = connect(book_, &accompaniment::ArrangementBook::changed, this, &ArrangementEditor::changed);
    redraw();
}

QObject* ArrangementEditor::pageObject() const { return page_.data(); }

void ArrangementEditor::setPage(QObject* page) {
    auto* made = qobject_cast<AccompanimentPage*>(page);
    if (page_ == made) return;
    page_ = made;
    redraw();
}

void ArrangementEditor::setExportKey(QQuickItem* item) {
    if (exportKey_ == item) return;
    exportKey_ = item;
    emit changed();
}

void ArrangementEditor::setName(const QString& name) {
    if (name_ == name) return;
    name_ = name;
    emit nameChanged();
}

S ArrangementEditor::texts() const { return S::of(this); }

// The page's switches win while there is a page; the editor's own values serve only without one.
// Both are read when play builds its command, so a switch flipped later reaches the engine with
// the next play.
bool ArrangementEditor::throughRig() const { return page_ ? page_->playThroughRig() : playThroughRig_; }

bool ArrangementEditor::muted() const { return page_ ? page_->muteInput() : muteInput_; }

// ---- the plan ----

Json ArrangementEditor::examplePlan(const S& s) {
    const bool fr = s.french();
    Json verse = {{"name", fr ? "Couplet" : "Verse"}, {"repeats", 2},           {"bars", 4},
                  {"style", "strum"},                 {"subdivision", 2},       {"pattern", "D_DU_UDU"},
                  {"chords", "Am | F | C | G"}};
    Json chorus = {{"name", fr ? "Refrain" : "Chorus"}, {"repeats", 1},           {"bars", 4},
                   {"style", "arpeggio"},               {"subdivision", 2},       {"pattern", "13241324"},
                   {"chords", "F | G | Am | Am"}};
    return Json{{"version", 1},
                {"instrument", "electric-guitar"},
                {"tempo", 96},
                {"meter", {{"beats", 4}, {"unit", 4}}},
                {"feel", {{"timing", 8}, {"velocity", 6}, {"seed", 1}}},
                {"sections", Json::array({std::move(verse), std::move(chorus)})}};
}

QString ArrangementEditor::exampleName(const S& s) {
    return s.french() ? QStringLiteral("Mon morceau") : QStringLiteral("My song");
}

// Must run after each change of plan_ and before the signals, since play, the preview and the
// export read performance_ and not the JSON. It replaces performance_ whole, so a PlayedSection
// taken from part() must not be kept across it.
void ArrangementEditor::check() {
    accompaniment::Checked<accompaniment::Performance> outcome =
        accompaniment::Arrangement::compile(plan_ ? *plan_ : Json());
    performance_ = std::move(outcome.value);
    problems_ = std::move(outcome.problems);
}

// Both signals are needed: the loop's label, the position text and whether looping is enabled
// depend on the plan and the selected section as well as on the rig.
void ArrangementEditor::redraw() {
    emit changed();
    emit transportChanged();
}

// Can be called repeatedly. The example is put in only while there is no plan, so the screen has
// something to show before the book has loaded. started_ is set only once a book is there, so a
// call made before setBook leaves the loading to a later call.
void ArrangementEditor::start() {
    if (!plan_) {
        const S s = texts();
        plan_ = examplePlan(s);
        name_ = exampleName(s);
        check();
        ++generation_;
        emit nameChanged();
        emit generationChanged();
        redraw();
    }
    if (started_ || !book_) return;
    started_ = true;
    loadingBook_ = true;
    discard(startLoading());
}

QCoro::Task<> ArrangementEditor::startLoading() {
    // Editor and book can each be destroyed during the load, so both are held by QPointer and
    // tested again after the wait.
    QPointer<ArrangementEditor> self = this;
    QPointer<accompaniment::ArrangementBook> book = book_;
    if (!book) co_return;
    bool loaded = true;
    try {
        QCoro::Task<> loading = book->load();
        co_await loading;
    } catch (const std::exception&) {
        loaded = false;
    }
    if (!self) co_return;
    loadingBook_ = false;
    if (!loaded || !book) co_return;
    // A current plan in the book replaces the example that start put in; without one the example
    // stays.
    if (const std::optional<std::string>& current = book->current()) {
        if (std::optional<Json> stored = book->plan(*current)) open(q(*current), *stored);
    }
}

// Starts the editor afresh on another plan: the first section is selected, looping is off and the
// limits of the last export are gone. The new generation tells the screen to fill its fields
// again, and the check comes before the signals so that listeners find the plan and its problems
// in step.
void ArrangementEditor::open(const QString& name, const Json& plan) {
    plan_ = Json(plan);  // the editor's own copy
    name_ = name;
    selected_ = 0;
    looping_ = false;
    exportLimits_.reset();
    ++generation_;
    check();
    emit nameChanged();
    emit generationChanged();
    redraw();
}

// The one way to change a loaded plan in place. The engine's last refusal and the export limits
// spoke of the old plan, so they are cleared. A change that needs the fields filled anew raises
// generation_ itself, and the comparison turns that into one signal after the check; plain typing
// leaves it alone.
void ArrangementEditor::edit(const std::function<void(Json&)>& change) {
    if (!plan_) return;
    const int before = generation_;
    change(*plan_);
    message_.clear();
    exportLimits_.reset();
    check();
    if (generation_ != before) emit generationChanged();
    redraw();
}

// Turns "96" into the number 96 and "0x1F" into 31, with spaces around them ignored. Anything
// else, such as "1.5", an empty field or digits beyond 64 bits, is kept as the text exactly as
// typed, so the field can show it again and the check can judge it.
Json ArrangementEditor::numberOrText(const QString& text) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression hexadecimal(QStringLiteral("^0x[0-9A-Fa-f]+$"));
    const QString trimmed = text.trimmed();
    bool ok = false;
    qlonglong value = 0;
    if (decimal.match(trimmed).hasMatch()) value = trimmed.toLongLong(&ok, 10);
    else if (hexadecimal.match(trimmed).hasMatch()) value = trimmed.mid(2).toLongLong(&ok, 16);
    if (ok) return Json(static_cast<std::int64_t>(value));
    return Json(text.toStdString());
}

void ArrangementEditor::setTempo(const QString& text) {
    edit([&](Json& plan) { plan["tempo"] = numberOrText(text); });
}

void ArrangementEditor::setBeats(const QString& text) {
    edit([&](Json& plan) {
        // The whole meter is written back, so a plan without one gains both members: typing 3
        // beats stores 3 with the unit 4 that was on show.
        Json meter = meterShown(plan);
        meter["beats"] = numberOrText(text);
        plan["meter"] = std::move(meter);
    });
}

void ArrangementEditor::setUnit(int unit) {
    edit([&](Json& plan) {
        Json meter = meterShown(plan);
        meter["unit"] = unit;
        plan["meter"] = std::move(meter);
    });
}

void ArrangementEditor::setTiming(const QString& text) {
    edit([&](Json& plan) {
        // Works on a copy of the existing feel, so its other members, such as the seed, are kept.
        Json feel = feelShown(plan);
        feel["timing"] = numberOrText(text);
        plan["feel"] = std::move(feel);
    });
}

void ArrangementEditor::setVelocity(const QString& text) {
    edit([&](Json& plan) {
        Json feel = feelShown(plan);
        feel["velocity"] = numberOrText(text);
        plan["feel"] = std::move(feel);
    });
}

// Gives null for an index outside the list and for an entry that is not an object. The pointer
// goes into the plan's own array and lasts only until that array is changed.
Json* ArrangementEditor::sectionAt(Json& plan, int index) const {
    if (!plan.is_object()) return nullptr;
    const auto sections = plan.find("sections");
    if (sections == plan.end() || !sections->is_array() || index < 0 ||
        static_cast<std::size_t>(index) >= sections->size())
        return nullptr;
    Json& section = (*sections)[static_cast<std::size_t>(index)];
    return section.is_object() ? &section : nullptr;
}

void ArrangementEditor::editSection(int index, const std::function<void(Json&)>& change) {
    // The section is looked up before edit starts, so a bad index clears no message and signals
    // nothing. The second lookup inside the change cannot fail, because nothing alters the plan in
    // between.
    if (!plan_ || sectionAt(*plan_, index) == nullptr) return;
    edit([&](Json& plan) { change(*sectionAt(plan, index)); });
}

void ArrangementEditor::setSectionName(int index, const QString& text) {
    editSection(index, [&](Json& section) { section["name"] = text.toStdString(); });
}

void ArrangementEditor::setSectionStyle(int index, const QString& style) {
    editSection(index, [&](Json& section) {
        section["style"] = style.toStdString();
        // A riff is written as tablature, so the members of the chord styles go. The new tab gets
        // one line for each bar: four bars give four lines, and a bar count that is absent, not
        // whole or below one gives a single line.
        if (style == QLatin1String("riff")) {
            for (const char* key : {"chords", "pattern", "accents", "mute"}) section.erase(key);
            const std::optional<std::int64_t> bars = wholeOf(memberOf(section, "bars"));
            const std::int64_t lines = bars && *bars > 0 ? *bars : 1;
            Json tab = Json::array();
            for (std::int64_t i = 0; i < lines; ++i) tab.push_back("6.0 6.3 5.0 5.2");
            section["tab"] = std::move(tab);
        } else {
            section.erase("tab");
            // Chords are kept between strummed and picked, but a riff has none, so leaving it
            // starts from a plain C. The pattern is dropped because the two styles write it
            // differently, as "D_DU_UDU" and "13241324" in the example plan.
            if (!section.contains("chords")) section["chords"] = "C";
            section.erase("pattern");
        }
        // The card's fields are those of the new style, filled from the changed section.
        ++generation_;
    });
}

void ArrangementEditor::setSectionBars(int index, const QString& text) {
    editSection(index, [&](Json& section) { section["bars"] = numberOrText(text); });
}

void ArrangementEditor::setSectionRepeats(int index, const QString& text) {
    editSection(index, [&](Json& section) { section["repeats"] = numberOrText(text); });
}

void ArrangementEditor::setSectionTempo(int index, const QString& text) {
    editSection(index, [&](Json& section) {
        // An empty field removes the section's own tempo instead of storing an empty text; the
        // same holds for the meter, the pattern and the accents below.
        if (text.trimmed().isEmpty()) section.erase("tempo");
        else section["tempo"] = numberOrText(text);
    });
}

void ArrangementEditor::setSectionMeter(int index, const QString& text) {
    static const QRegularExpression fraction(QStringLiteral("^\\s*(\\d+)\\s*/\\s*(\\d+)\\s*$"));
    editSection(index, [&](Json& section) {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty()) {
            section.erase("meter");
            return;
        }
        const QRegularExpressionMatch match = fraction.match(text);
        bool beatsOk = false;
        bool unitOk = false;
        const qlonglong beats = match.hasMatch() ? match.captured(1).toLongLong(&beatsOk) : 0;
        const qlonglong unit = match.hasMatch() ? match.captured(2).toLongLong(&unitOk) : 0;
        // "6 / 8" becomes an object with beats 6 and unit 8. Text that is no fraction, or whose
        // digits overflow, is stored as typed without the outer spaces, so it stays visible in the
        // card and goes to the check. The sizes of the two numbers are not judged here.
        if (beatsOk && unitOk) section["meter"] = Json{{"beats", beats}, {"unit", unit}};
        else section["meter"] = trimmed.toStdString();
    });
}

void ArrangementEditor::setSectionTab(int index, const QString& text) {
    editSection(index, [&](Json& section) {
        // Blank lines are left out, so the array holds only lines with content and an empty field
        // gives an empty array. cards joins the lines again with line breaks.
        Json tab = Json::array();
        for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty()) tab.push_back(trimmed.toStdString());
        }
        section["tab"] = std::move(tab);
    });
}

void ArrangementEditor::setSectionSubdivision(int index, int subdivision) {
    editSection(index, [&](Json& section) {
        section["subdivision"] = subdivision;
        // Patterns and accents are written for the old number of steps in a bar. Going from 2 to 4
        // in a bar of four beats makes sixteen steps where there were eight, so both are removed.
        section.erase("pattern");
        section.erase("accents");
    });
}

void ArrangementEditor::setSectionChords(int index, const QString& text) {
    editSection(index, [&](Json& section) { section["chords"] = text.toStdString(); });
}

void ArrangementEditor::setSectionPattern(int index, const QString& text) {
    editSection(index, [&](Json& section) {
        if (text.trimmed().isEmpty()) section.erase("pattern");
        else section["pattern"] = text.toStdString();
    });
}

void ArrangementEditor::setSectionAccents(int index, const QString& text) {
    editSection(index, [&](Json& section) {
        if (text.trimmed().isEmpty()) section.erase("accents");
        else section["accents"] = text.toStdString();
    });
}

void ArrangementEditor::setSectionMute(int index, bool on) {
    // The member exists only while the mute is on; off is expressed by its absence.
    editSection(index, [&](Json& section) {
        if (on) section["mute"] = true;
        else section.erase("mute");
    });
}

void ArrangementEditor::select(int index) {
    if (selected_ == index) return;
    selected_ = index;
    redraw();
}

// The bounds are checked before edit, so a move past either end does nothing at all.
void ArrangementEditor::move(int index, int step) {
    if (!plan_) return;
    const Json* sections = memberOf(*plan_, "sections");
    if (sections == nullptr || !sections->is_array()) return;
    const int count = static_cast<int>(sections->size());
    const int to = index + step;
    if (index < 0 || index >= count || to < 0 || to >= count) return;
    edit([&](Json& plan) {
        Json& list = plan["sections"];
        Json moving = list[static_cast<std::size_t>(index)];
        list.erase(list.begin() + index);
        // The target index counts in the finished list. Moving the first of A, B, C by two takes A
        // out, leaving B, C, and inserts it at 2, which gives B, C, A. The selection follows the
        // moved section.
        list.insert(list.begin() + to, std::move(moving));
        selected_ = to;
        ++generation_;
    });
}

void ArrangementEditor::remove(int index) {
    if (!plan_) return;
    const Json* sections = memberOf(*plan_, "sections");
    if (sections == nullptr || !sections->is_array() || index < 0 || index >= static_cast<int>(sections->size())) return;
    edit([&](Json& plan) {
        Json& list = plan["sections"];
        list.erase(list.begin() + index);
        // Indexes after the removed section shift, so the selection returns to the first one
        // instead of pointing at a different section or past the end.
        selected_ = 0;
        ++generation_;
    });
}

void ArrangementEditor::addSection() {
    edit([&](Json& plan) {
        // Indexing creates a null member when the plan has no sections, and the next line turns
        // that, or any other value that is not a list, into an empty array.
        Json& list = plan["sections"];
        if (!list.is_array()) list = Json::array();
        list.push_back(newSection(list.size()));
        ++generation_;
    });
}

void ArrangementEditor::openNamed(const QString& name) {
    if (!book_) return;
    if (std::optional<Json> stored = book_->plan(name.toStdString())) open(name, *stored);
}

void ArrangementEditor::newPlan() {
    const S s = texts();
    open(exampleName(s), examplePlan(s));
}

// ---- what the screen shows ----

QVariantMap ArrangementEditor::fields() const {
    QVariantMap out;
    if (!plan_) return out;
    const Json meter = meterShown(*plan_);
    const Json feel = feelShown(*plan_);
    const Json* timing = memberOf(feel, "timing");
    const Json* velocity = memberOf(feel, "velocity");
    out[QStringLiteral("tempo")] = shown(memberOf(*plan_, "tempo"));
    out[QStringLiteral("beats")] = shown(memberOf(meter, "beats"));
    const std::optional<std::int64_t> unit = wholeOf(memberOf(meter, "unit"));
    // A unit that is not a whole number shows as 0, while an absent timing or velocity below shows
    // as "0" and an absent tempo as an empty field.
    out[QStringLiteral("unit")] = static_cast<int>(unit.value_or(0));
    out[QStringLiteral("timing")] = timing ? shown(timing) : QStringLiteral("0");
    out[QStringLiteral("velocity")] = velocity ? shown(velocity) : QStringLiteral("0");
    return out;
}

QVariantList ArrangementEditor::cards() const {
    QVariantList out;
    if (!plan_) return out;
    const Json* sections = memberOf(*plan_, "sections");
    if (sections == nullptr || !sections->is_array()) return out;
    // meterShown returns a temporary that lives until the end of this statement; wholeOf copies
    // the number out, so no pointer into it remains.
    const std::optional<std::int64_t> planBeats = wholeOf(memberOf(meterShown(*plan_), "beats"));
    const int count = static_cast<int>(sections->size());
    for (int i = 0; i < count; ++i) {
        const Json& section = (*sections)[static_cast<std::size_t>(i)];
        QVariantMap card;
        card[QStringLiteral("index")] = i;
        card[QStringLiteral("count")] = count;
        const Json* meter = memberOf(section, "meter");
        std::optional<std::int64_t> beats = meter ? wholeOf(memberOf(*meter, "beats")) : std::nullopt;
        if (!beats) beats = planBeats;
        // The section's own beats come first, then the plan's, then 4. The limits keep the width
        // used for laying out chords between 1 and 64, so 0 counts as 1 and 100 as 64.
        const int barBeats = static_cast<int>(std::clamp<std::int64_t>(beats.value_or(4), 1, 64));
        card[QStringLiteral("beats")] = barBeats;
        card[QStringLiteral("name")] = shown(memberOf(section, "name"));
        const Json* style = memberOf(section, "style");
        card[QStringLiteral("style")] = style ? shown(style) : QStringLiteral("strum");
        card[QStringLiteral("bars")] = shown(memberOf(section, "bars"));
        const Json* repeats = memberOf(section, "repeats");
        card[QStringLiteral("repeats")] = repeats ? shown(repeats) : QStringLiteral("1");
        card[QStringLiteral("tempo")] = shown(memberOf(section, "tempo"));
        QString meterText;
        // Only a meter with both members is written as "3/4"; any other value, such as half-typed
        // text, is shown as it is stored.
        if (meter != nullptr && meter->is_object() && meter->contains("beats") && meter->contains("unit"))
            meterText = shown(memberOf(*meter, "beats")) + QStringLiteral("/") + shown(memberOf(*meter, "unit"));
        else if (meter != nullptr)
            meterText = shown(meter);
        card[QStringLiteral("meter")] = meterText;
        QStringList tab;
        if (const Json* lines = memberOf(section, "tab"); lines != nullptr && lines->is_array())
            for (const Json& line : *lines) tab.push_back(shown(&line));
        card[QStringLiteral("tab")] = tab.join(QLatin1Char('\n'));
        const std::optional<std::int64_t> subdivision = wholeOf(memberOf(section, "subdivision"));
        // An absent subdivision means 2, while one that is present but not a whole number gives 0.
        card[QStringLiteral("subdivision")] = static_cast<int>(subdivision.value_or(memberOf(section, "subdivision") ? 0 : 2));
        QString chords;
        if (const Json* found = memberOf(section, "chords")) {
            // Chords can be stored as a line of text or as a list of entries with bar and beat;
            // the list is laid out as a line so that the same field shows both.
            if (found->is_string()) chords = q(found->get<std::string>());
            else if (found->is_array()) chords = barsOf(*found, barBeats);
        }
        card[QStringLiteral("chords")] = chords;
        card[QStringLiteral("pattern")] = shown(memberOf(section, "pattern"));
        card[QStringLiteral("accents")] = shown(memberOf(section, "accents"));
        const Json* mute = memberOf(section, "mute");
        card[QStringLiteral("mute")] = mute != nullptr && mute->is_boolean() && mute->get<bool>();
        out.push_back(card);
    }
    return out;
}

QString ArrangementEditor::tempoHint() const { return plan_ ? shown(memberOf(*plan_, "tempo")) : QString(); }

QString ArrangementEditor::meterHint() const {
    if (!plan_) return {};
    const Json meter = meterShown(*plan_);
    return shown(memberOf(meter, "beats")) + QStringLiteral("/") + shown(memberOf(meter, "unit"));
}

// Lays out chord entries as a text line, with a dot for a beat without a chord. Am on bar 1 beat
// 1, G on bar 1 beat 3 and F on bar 3 in a meter of four beats give "Am . G | . | F". Entries
// without a whole bar number or a chord text are skipped, and bars below 1 are not drawn.
QString ArrangementEditor::barsOf(const Json& chords, int beats) {
    if (!chords.is_array()) return {};
    std::map<std::int64_t, std::vector<std::pair<double, std::string>>> bars;
    for (const Json& entry : chords) {
        if (!entry.is_object()) continue;
        const std::optional<std::int64_t> bar = wholeOf(memberOf(entry, "bar"));
        const Json* chord = memberOf(entry, "chord");
        if (!bar || chord == nullptr || !chord->is_string()) continue;
        const Json* beatValue = memberOf(entry, "beat");
        const double beat = beatValue != nullptr && beatValue->is_number() ? beatValue->get<double>() : 1.0;
        auto& cells = bars[*bar];
        auto same = std::find_if(cells.begin(), cells.end(), [beat](const auto& cell) { return cell.first == beat; });
        // A later entry for the same bar and beat replaces the earlier chord.
        if (same != cells.end()) same->second = chord->get<std::string>();
        else cells.emplace_back(beat, chord->get<std::string>());
    }
    if (bars.empty()) return {};
    const int width = std::max(beats, 1);
    QStringList out;
    for (std::int64_t bar = 1; bar <= bars.rbegin()->first; ++bar) {
        const auto found = bars.find(bar);
        if (found == bars.end()) {
            out.push_back(QStringLiteral("."));
            continue;
        }
        QStringList cells(width, QStringLiteral("."));
        for (const auto& [beat, chord] : found->second) {
            const double place = std::round(beat - 1);
            // Beats count from one and cells from zero, so beat 2.5 rounds from 1.5 to the third
            // cell, and beat 9 of 4 lands in the last. The limits are applied before the
            // conversion because a double outside the range of int cannot be converted.
            const int cell = static_cast<int>(std::clamp(place, 0.0, static_cast<double>(width - 1)));
            cells[cell] = q(chord);
        }
        while (cells.size() > 1 && cells.back() == QLatin1String(".")) cells.removeLast();
        out.push_back(cells.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(" | "));
}

QStringList ArrangementEditor::names() const {
    QStringList out;
    if (book_)
        for (const std::string& name : book_->names()) out.push_back(q(name));
    return out;
}

bool ArrangementEditor::canDelete() const { return book_ && book_->plan(name_.toStdString()).has_value(); }

QStringList ArrangementEditor::problems() const {
    const S s = texts();
    QStringList out;
    // Shows the first shownProblems entries only; moreProblems counts the rest, so the two must
    // use the same limit.
    for (std::size_t i = 0; i < problems_.size() && i < static_cast<std::size_t>(shownProblems); ++i)
        out.push_back(s.planProblem(problems_[i]));
    return out;
}

QString ArrangementEditor::moreProblems() const {
    if (problems_.size() <= static_cast<std::size_t>(shownProblems)) return {};
    return texts().arrangementMoreProblems(static_cast<int>(problems_.size()) - shownProblems);
}

QString ArrangementEditor::previewTitle() const {
    return performance_ ? texts().arrangementPreview(static_cast<int>(performance_->notes.size())) : QString();
}

QStringList ArrangementEditor::previewLines() const {
    return performance_ && plan_ ? app::previewLines(texts(), *performance_, *plan_) : QStringList();
}

QStringList ArrangementEditor::exportLimitLines() const {
    QStringList out;
    if (!exportLimits_) return out;
    const S s = texts();
    for (accompaniment::MidiLimit limit : *exportLimits_) out.push_back(QStringLiteral("• ") + s.midiLimit(limit));
    return out;
}

QString ArrangementEditor::deleteText() const {
    return texts().french() ? QStringLiteral("Supprimer") : QStringLiteral("Delete");
}

QStringList ArrangementEditor::styleLabels() const {
    if (texts().french())
        return {QStringLiteral("Gratté"), QStringLiteral("Arpégé"), QStringLiteral("Riff (tablature)")};
    return {QStringLiteral("Strummed"), QStringLiteral("Picked"), QStringLiteral("Riff (tab)")};
}

// ---- the engine ----

bool ArrangementEditor::hasGuitar() const { return rig_ && rig_->capabilities() && rig_->capabilities()->guitar; }

bool ArrangementEditor::transport() const {
    return rig_ && rig_->capabilities() && rig_->capabilities()->guitarTransport;
}

// Null means that there is no rig or that its meters have no guitar part. A piece that has run out
// still has a meter, with ended set, which is how positionText tells ended from stopped.
const GuitarMeter* ArrangementEditor::guitarMeter() const {
    if (!rig_ || !rig_->meters().guitar) return nullptr;
    return &*rig_->meters().guitar;
}

bool ArrangementEditor::guitarPlaying() const {
    const GuitarMeter* meter = guitarMeter();
    return meter != nullptr && !meter->ended;
}

const PlayedSection* ArrangementEditor::part() const {
    return performance_ ? firstPassOf(*performance_, selected_) : nullptr;
}

// With a transport, play can start at the current tick, so pressing it while the guitar sounds
// swaps in the edited plan; the button's text says so.
bool ArrangementEditor::updating() const { return guitarPlaying() && transport(); }

QString ArrangementEditor::playText() const {
    const S s = texts();
    return updating() ? s.arrangementUpdate() : s.playerPlay();
}

QString ArrangementEditor::loopText() const {
    const PlayedSection* played = part();
    return texts().arrangementLoop(played ? q(played->name) : QString());
}

bool ArrangementEditor::loopEnabled() const { return transport() && part() != nullptr; }

bool ArrangementEditor::noTransport() const { return hasGuitar() && !transport(); }

QString ArrangementEditor::positionText() const {
    const S s = texts();
    const GuitarMeter* meter = guitarMeter();
    if (meter == nullptr) return s.arrangementStopped();
    if (meter->ended) return s.arrangementEnded();
    return performance_ ? whereText(s, *performance_, meter->tick) : QString();
}

// Uses -1 for not playing, because tick 0 is a real position, the start of the song.
qint64 ArrangementEditor::guitarTick() const { return guitarPlaying() ? guitarMeter()->tick : -1; }

// Sends one command and tells whether it was accepted. A refusal becomes the message on screen; a
// lost reply gives false and leaves the message as it was. False also comes back when the editor
// was destroyed during the wait, so callers must check their own QPointer before using members.
QCoro::Task<bool> ArrangementEditor::ask(Command command) {
    if (!rig_) co_return false;
    QPointer<ArrangementEditor> self = this;
    PendingReply reply = rig_->request(std::move(command), true);
    std::optional<std::string> refusal;
    try {
        const Reply answer = co_await reply;
        if (const Refused* refused = refusalOf(answer)) refusal = refused->detail;
    } catch (const ReplyLost&) {
        co_return false;
    }
    if (!self) co_return false;
    if (refusal) {
        message_ = q(*refusal);
        redraw();
        co_return false;
    }
    co_return true;
}

QCoro::Task<> ArrangementEditor::play() {
    if (!performance_) co_return;
    if (!hasGuitar()) {
        message_ = texts().arrangementNoGuitar();
        redraw();
        co_return;
    }
    std::optional<std::pair<std::int64_t, std::int64_t>> looped;
    // The bounds are copied as numbers because an edit during the wait can replace performance_
    // and with it the section that part() found.
    if (const PlayedSection* played = part()) looped = std::pair{played->start, played->end};
    std::int64_t from = 0;
    if (transport()) {
        // Looping starts at the selected section's first tick. Otherwise a guitar that is sounding
        // carries on from its present tick, and one that is silent or has ended starts at 0.
        // Without a transport the start is 0 in all cases.
        if (looping_ && looped) from = looped->first;
        else if (guitarPlaying()) from = guitarMeter()->tick;
    }
    QPointer<ArrangementEditor> self = this;
    QCoro::Task<bool> asking = ask(Command{playCommandOf(*performance_, from, throughRig(), muted())});
    const bool accepted = co_await asking;
    if (!self) co_return;
    if (accepted) watchIt();
    if (transport() && looping_ && looped) {
        QCoro::Task<bool> looping = ask(Command{LoopGuitar{GuitarLoop{looped->first, looped->second}}});
        co_await looping;
    }
}

QCoro::Task<> ArrangementEditor::loop(bool on) {
    // Stored before anything is sent, so a choice made while nothing plays is still there for the
    // next play. With looping off, the command goes out without a range.
    looping_ = on;
    redraw();
    const PlayedSection* played = part();
    if (guitarMeter() == nullptr || played == nullptr) co_return;
    LoopGuitar command;
    if (on) command.looping = GuitarLoop{played->start, played->end};
    QCoro::Task<bool> asking = ask(Command{command});
    co_await asking;
}

QCoro::Task<> ArrangementEditor::stop() {
    if (!hasGuitar()) co_return;
    // The watch ends before the request is sent, so the ticks standing still as the guitar stops
    // are not reported as a stall.
    unwatch();
    QCoro::Task<bool> asking = ask(Command{StopGuitar{}});
    co_await asking;
}

void ArrangementEditor::watchIt() {
    const GuitarMeter* meter = guitarMeter();
    lastTick_ = meter ? std::optional<std::int64_t>(meter->tick) : std::nullopt;
    stillPolls_ = 0;
    setStalled(false);
    // Each watch gets a new number, so polls still scheduled for an earlier watch find another
    // token and end themselves. Two plays in a row therefore leave only one chain of polls
    // running.
    const std::uint64_t token = ++watchCount_;
    watchToken_ = token;
    QPointer<ArrangementEditor> self = this;
    clock_->at(clock_->now() + watchEvery, [self, token] {
        if (self) self->poll(token);
    });
}

void ArrangementEditor::poll(std::uint64_t token) {
    if (token != watchToken_) return;
    const GuitarMeter* meter = guitarMeter();
    if (meter != nullptr && meter->ended) {
        unwatch();
        return;
    }
    // No meter at all counts as standing still. Started at tick 480, a guitar that stays there is
    // reported as stalled at the third poll. Polling goes on after that, so the first tick that
    // differs sets the count to 0 and takes the report back.
    if (meter == nullptr || (lastTick_ && meter->tick == *lastTick_)) {
        ++stillPolls_;
    } else {
        lastTick_ = meter->tick;
        stillPolls_ = 0;
    }
    setStalled(stillPolls_ >= 3);
    QPointer<ArrangementEditor> self = this;
    clock_->at(clock_->now() + watchEvery, [self, token] {
        if (self) self->poll(token);
    });
}

void ArrangementEditor::unwatch() {
    watchToken_ = 0;
    setStalled(false);
}

void ArrangementEditor::setStalled(bool on) {
    if (stalled_ == on) return;
    stalled_ = on;
    emit transportChanged();
}

// ---- the book and the export ----

QCoro::Task<> ArrangementEditor::save() {
    if (!plan_ || !book_) co_return;
    QPointer<ArrangementEditor> self = this;
    const QString trimmed = name_.trimmed();
    // A name of spaces only is stored as "Song", and other names lose their outer spaces. The book
    // gets a copy of the plan, so typing during the save does not alter what is being written.
    const std::string used = trimmed.isEmpty() ? std::string("Song") : trimmed.toStdString();
    try {
        QCoro::Task<> saving = book_->save(used, Json(*plan_));
        co_await saving;
    } catch (const std::exception&) {
        co_return;
    }
    if (self) self->redraw();
}

QCoro::Task<> ArrangementEditor::deletePlan() {
    if (!book_) co_return;
    QPointer<ArrangementEditor> self = this;
    try {
        QCoro::Task<> removing = book_->remove(name_.toStdString());
        co_await removing;
    } catch (const std::exception&) {
        co_return;
    }
    // Reached only when the removal succeeded; the example plan then takes the place of the
    // deleted one. After a failure the plan stays open.
    if (self) self->newPlan();
}

QCoro::Task<> ArrangementEditor::exportPlan() {
    if (!performance_) co_return;
    // The export uses the compiled plan, taken by value before any wait, so later edits do not
    // reach the file. The limits are shown at once and do not hold the export back.
    const accompaniment::GuitarPlan plan = performance_->plan();
    exportLimits_ = accompaniment::midiLimits(plan);
    redraw();
    std::vector<std::uint8_t> bytes = accompaniment::midi(plan);
    const QString trimmed = name_.trimmed();
    const QString file = (trimmed.isEmpty() ? QStringLiteral("song") : trimmed) + QStringLiteral(".mid");
    if (exporter_) {
        // The local copy keeps the callable alive through the wait. A coroutine made from a lambda
        // reads its captures from the lambda object, which would be gone if the editor were
        // destroyed in the meantime.
        Exporter exporter = exporter_;
        QCoro::Task<> exporting = exporter(std::move(bytes), file);
        co_await exporting;
    } else if (page_) {
        QPointer<AccompanimentPage> page = page_;
        QCoro::Task<> exporting = page->exportMidi(std::move(bytes), file, exportKey_);
        co_await exporting;
    }
}

// These return to QML while the work may still be waiting; its outcome reaches the screen later
// through the editor's signals.
void ArrangementEditor::savePressed() { discard(save()); }
void ArrangementEditor::deletePressed() { discard(deletePlan()); }
void ArrangementEditor::exportPressed() { discard(exportPlan()); }
void ArrangementEditor::playPressed() { discard(play()); }
void ArrangementEditor::loopToggled(bool on) { discard(loop(on)); }
void ArrangementEditor::stopPressed() { discard(stop()); }

}  // namespace ondrel::app
