/*
 * Works out which notes, positions, captions and modes the fretboard shows for a root, a pattern,
 * a fingering system, a tuning, a capo and a fret range. FretboardToolState holds these choices
 * and derives the rest on each call, except for the note spelling, which it keeps and renews when
 * root or pattern changes. FretboardToolModel makes that state from its QML inputs on first use,
 * refuses choices the lesson has fixed, and passes the others through change(), which emits one
 * signal for all derived properties.
 */
#include "app/ui/music_tools_page/fretboard_tool.hpp"

#include "app/lessons/tab_pitch.hpp"
#include "app/l10n/strings.hpp"

#include <QVariantMap>

#include <algorithm>
#include <exception>

namespace ondrel::app {
namespace {

// The remainder in C++ keeps the sign, so 12 is added before the second one: -3 gives -3, then 9.
int mod12(int value) { return ((value % 12) + 12) % 12; }

// Serves both as the text of the tuning field and as the key by which two tunings are compared.
QString joined(const std::vector<std::string>& strings) {
    QStringList parts;
    for (const std::string& s : strings) parts << QString::fromStdString(s);
    return parts.join(QLatin1Char(' '));
}

// Indexed by position for CAGED and chord shapes; positionName tests for 0 to 4 before reading it.
const char* const shapeLetters[5] = {"C", "A", "G", "E", "D"};

}  // namespace

// Strings run from the lowest to the highest. The first preset is the default tuning, and a
// preset's index is what chooseTuning takes, so otherTuningIndex has to equal the number of
// presets for the labels and the choices to agree.
const std::vector<TuningPreset>& tuningPresets() {
    static const std::vector<TuningPreset> presets{
        {"Standard", {"E2", "A2", "D3", "G3", "B3", "E4"}},
        {"Drop D", {"D2", "A2", "D3", "G3", "B3", "E4"}},
        {"D standard", {"D2", "G2", "C3", "F3", "A3", "D4"}},
        {"Open G", {"D2", "G2", "D3", "G3", "B3", "D4"}},
    };
    return presets;
}

// Each row holds the name, the semitones from the parent major scale's root up to the mode's root,
// the numeral, and the characteristic note in semitones above the mode's own root. Dorian starts 2
// above its parent and is marked by its 9, the major sixth.
const std::array<ModeInfo, 7>& modeTable() {
    static const std::array<ModeInfo, 7> modes{{
        {"Ionian", 0, "I", 5},
        {"Dorian", 2, "II", 9},
        {"Phrygian", 4, "III", 1},
        {"Lydian", 5, "IV", 6},
        {"Mixolydian", 7, "V", 10},
        {"Aeolian", 9, "VI", 8},
        {"Locrian", 11, "VII", 6},
    }};
    return modes;
}

QString sharpName(int pitchClass) {
    static const char* const names[12] = {"C", "C♯", "D", "D♯", "E", "F", "F♯", "G", "G♯", "A", "A♯", "B"};
    return QString::fromUtf8(names[mod12(pitchClass)]);
}

const std::vector<QString>& fretboardControls() {
    static const std::vector<QString> names{QStringLiteral("root"),   QStringLiteral("pattern"), QStringLiteral("system"),
                                            QStringLiteral("capo"),   QStringLiteral("tuning"),  QStringLiteral("frets"),
                                            QStringLiteral("modes")};
    return names;
}

// The set names the controls left free, so the line lists those of order that are absent from it.
// It stays empty when there is no set or when nothing in order is fixed; names outside order are
// not reported.
QString setByLessonLine(const S& texts, const std::optional<std::set<QString>>& controls,
                        const std::vector<QString>& order) {
    if (!controls) return {};
    QStringList missing;
    for (const QString& name : order)
        if (!controls->contains(name)) missing << texts.toolsControl(name);
    if (missing.isEmpty()) return {};
    return texts.toolsSetByLesson(missing.join(QStringLiteral(", ")));
}

// Null and an empty list differ: null gives no set and leaves everything free, while an empty list
// gives an empty set and fixes every control.
std::optional<std::set<QString>> controlSetOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    std::set<QString> names;
    for (const QString& name : value.toStringList()) names.insert(name);
    return names;
}

// ---- the state ----

FretboardToolState::FretboardToolState(FretboardInputs inputs)
    : root_(mod12(inputs.root)),
      pattern_(std::clamp(inputs.pattern, 0, static_cast<int>(notePatterns().size()) - 1)),
      system_(inputs.system),
      position_(inputs.system == FingeringSystem::neck ? -1 : inputs.position),
      strings_(inputs.tuning ? *inputs.tuning : tuningPresets().front().strings),
      capo_(std::clamp(inputs.capo, 0, 12)),
      firstFret_(std::clamp(inputs.firstFret, 0, 23)),
      lastFret_(std::clamp(inputs.lastFret, 0, 24)),
      controls_(std::move(inputs.controls)) {
    // An empty or reversed range becomes two frets: first 12 with last 5 gives 12 to 13. As the
    // first fret is at most 23, the last stays within 24.
    if (lastFret_ <= firstFret_) lastFret_ = firstFret_ + 1;
    // Compares strings_, so it has to follow their initialisation; a tuning that matches no preset
    // starts on the other entry.
    otherTuning_ = !preset().has_value();
    tuningText_ = joined(strings_);
    respell();
}

// The index needs no check here because the constructor clamps pattern_ and choosePattern refuses
// values out of range.
const std::vector<int>& FretboardToolState::semitones() const { return notePatterns()[static_cast<std::size_t>(pattern_)].intervals; }

// Must run after each change of root_ or pattern_, or name() would go on giving the spelling of
// the previous scale.
void FretboardToolState::respell() { spelt_ = spellPattern(root_, semitones()); }

// The semitone counts from the root, not from C. Notes outside the spelt pattern fall back to
// sharps: with root 9 (A), semitone 4 is pitch class 13, wrapped to 1, so C♯.
QString FretboardToolState::name(int semitone) const {
    if (auto found = spelt_.find(mod12(semitone)); found != spelt_.end()) return QString::fromStdString(found->second);
    return sharpName(semitone + root_);
}

bool FretboardToolState::free(const QString& control) const { return !controls_ || controls_->contains(control); }

// Depends on the system, the pattern and the number of strings but not on the root, which is why
// chooseRoot leaves the chosen position alone.
int FretboardToolState::positions() const {
    if (system_ == FingeringSystem::neck) return 0;
    return positionCount(system_, semitones(), static_cast<int>(strings_.size()));
}

// The match is on the written names, in order, so the same pitches spelt another way are not a
// preset.
std::optional<QString> FretboardToolState::preset() const {
    const QString mine = joined(strings_);
    for (const TuningPreset& p : tuningPresets())
        if (joined(p.strings) == mine) return QString::fromUtf8(p.name);
    return std::nullopt;
}

int FretboardToolState::tuningIndex() const {
    // The choice of the other entry outranks the comparison, so the menu stays there even while
    // the strings still equal a preset. Without that choice, strings that match no preset give the
    // same index.
    if (otherTuning_) return otherTuningIndex;
    const QString mine = joined(strings_);
    for (std::size_t i = 0; i < tuningPresets().size(); ++i)
        if (joined(tuningPresets()[i].strings) == mine) return static_cast<int>(i);
    return otherTuningIndex;
}

QString FretboardToolState::tuningName() const { return preset().value_or(joined(strings_)); }

// Gives the places of one position in the chosen system, with frets counted from the capo. It is
// empty for the whole neck, and for chord shapes when the pattern has no third to build a chord
// on.
std::vector<NeckPlace> FretboardToolState::places(int position) const {
    std::vector<int> open;
    // Names typed by the user pass parseTuning first, but an initial tuning is taken as given, so
    // a name that cannot be read ends here as an empty position.
    try {
        open = openPitches(strings_, capo_);
    } catch (const std::exception&) {
        return {};
    }
    std::vector<NeckPlace> places;
    switch (system_) {
    case FingeringSystem::caged:
        places = cagedPosition(open, root_, semitones(), position);
        break;
    case FingeringSystem::chords:
        if (const std::optional<int> third = chordThird(semitones())) places = chordShape(open, root_, *third, position);
        break;
    case FingeringSystem::threePerString:
        places = threePerStringPosition(open, root_, semitones(), position);
        break;
    case FingeringSystem::neck:
        break;
    }
    return fitView(places, firstFret_, lastFret_);
}

// Without a position, each string and fret in view is tested against the pattern; with one, only
// the places of that position are turned into notes. An unreadable string name gives no notes at
// all.
std::vector<FretNote> FretboardToolState::notes(std::optional<int> position) const {
    std::vector<int> open;
    open.reserve(strings_.size());
    try {
        for (const std::string& s : strings_) open.push_back(midiOfName(s));
    } catch (const std::exception&) {
        return {};
    }
    const std::vector<int>& pattern = semitones();
    const auto holds = [&](int s) { return std::find(pattern.begin(), pattern.end(), s) != pattern.end(); };
    const auto note = [&](int string, int fret) -> std::optional<FretNote> {
        // The distance above the root, with frets counted from the capo. On a low E2 (40) with
        // capo 2, fret 3 and root 9 (A): 40 + 2 + 3 - 9 = 36, which wraps to 0, the root itself.
        const int s = mod12(open[static_cast<std::size_t>(string)] + capo_ + fret - root_);
        if (!holds(s)) return std::nullopt;
        return FretNote{string, fret, name(s), s, QString::fromStdString(intervalName(pattern, s))};
    };
    std::vector<FretNote> out;
    if (!position) {
        for (int i = 0; i < static_cast<int>(open.size()); ++i)
            for (int f = firstFret_; f <= lastFret_; ++f)
                if (auto n = note(i, f)) out.push_back(std::move(*n));
        return out;
    }
    for (const NeckPlace& place : places(*position)) {
        // Places outside the shown range are dropped here, so notes() and span() keep to the
        // visible frets.
        if (place.fret < firstFret_ || place.fret > lastFret_) continue;
        // Keeps the string number within open, which is indexed with it on the next line.
        if (place.string < 0 || place.string >= static_cast<int>(open.size())) continue;
        const int s = mod12(open[static_cast<std::size_t>(place.string)] + place.fret + capo_ - root_);
        out.push_back(FretNote{place.string, place.fret, name(s), s, QString::fromStdString(intervalName(pattern, s))});
    }
    return out;
}

// The lowest and highest fret among the visible notes of a position: frets 5, 8 and 6 give 5 and
// 8. None when no note is visible, so a caller must test before reading the pair.
std::optional<std::pair<int, int>> FretboardToolState::span(int position) const {
    const std::vector<FretNote> all = notes(position);
    if (all.empty()) return std::nullopt;
    int low = all.front().fret, high = all.front().fret;
    for (const FretNote& n : all) {
        low = std::min(low, n.fret);
        high = std::max(high, n.fret);
    }
    return std::pair{low, high};
}

QString FretboardToolState::positionName(const S& texts, int position) const {
    const QString letter = position >= 0 && position < 5 ? QString::fromLatin1(shapeLetters[position]) : QString();
    switch (system_) {
    case FingeringSystem::caged:
        return texts.toolsShape(letter);
    case FingeringSystem::chords:
        return texts.toolsShapeChart(
            letter, QString::fromStdString(chordChart(places(position), static_cast<int>(strings_.size()))));
    case FingeringSystem::threePerString: {
        // Position k is named after the k-th note of the scale counted upwards, so a copy is
        // sorted, whatever order the pattern has. For 0 2 4 5 7 9 11, index 2 is captioned as
        // position 3 with the name of interval 4.
        std::vector<int> ascending = semitones();
        std::sort(ascending.begin(), ascending.end());
        const int from = position >= 0 && position < static_cast<int>(ascending.size())
                             ? ascending[static_cast<std::size_t>(position)]
                             : 0;
        return texts.toolsPosition(position + 1, QString::fromStdString(intervalName(semitones(), from)));
    }
    case FingeringSystem::neck:
        break;
    }
    return {};
}

// The label's index is the pitch class that chooseRoot takes. The spelling depends on the pattern,
// so the labels have to be read again after a change of pattern.
QStringList FretboardToolState::rootLabels() const {
    QStringList labels;
    for (int v = 0; v < 12; ++v) labels << QString::fromStdString(spellRoot(v, semitones()));
    return labels;
}

// Entry i is the fret firstFret_ + 1 + i, which chooseLastFretIndex undoes. With first fret 5 the
// list runs from 6 to 24.
std::vector<int> FretboardToolState::lastFretValues() const {
    std::vector<int> values;
    for (int f = firstFret_ + 1; f <= 24; ++f) values.push_back(f);
    return values;
}

std::vector<DegreeTag> FretboardToolState::degreeTags() const {
    const std::optional<int> mode = modeOf(semitones());
    std::vector<DegreeTag> tags;
    for (const int s : semitones()) {
        DegreeTag tag;
        tag.semitone = s;
        tag.label = QString::fromStdString(intervalName(semitones(), s)) + QStringLiteral("  ") + name(s);
        tag.colour = fretboard::intervalColour(s);
        // The border marks the mode's characteristic note; a pattern that is not a mode has none.
        tag.border = mode && modeTable()[static_cast<std::size_t>(*mode)].characteristic == s;
        tags.push_back(std::move(tag));
    }
    return tags;
}

std::optional<ModesSection> FretboardToolState::modes(const S& texts) const {
    const std::optional<int> m = modeOf(semitones());
    if (!m) return std::nullopt;
    const ModeInfo& mode = modeTable()[static_cast<std::size_t>(*m)];
    // The parent major scale lies the mode's step below the root: D Dorian is 2 - 2 = 0, C major.
    const int parent = mod12(root_ - mode.step);
    ModesSection section;
    section.mode = *m;
    // name() takes semitones above the current root, so the parent is turned back into a distance:
    // for D Dorian, C is mod12(0 - 2) = 10. This way it is spelt as in the scale on screen, not as
    // a bare pitch class.
    section.line = texts.toolsModeLine(name(0), texts.toolsMode(QString::fromLatin1(mode.name)),
                                       QString::fromLatin1(mode.numeral), name(mod12(parent - root_)));
    section.characteristic = texts.toolsCharacteristic(QString::fromStdString(intervalName(semitones(), mode.characteristic)));
    for (int e = 0; e < 7; ++e) {
        const ModeInfo& other = modeTable()[static_cast<std::size_t>(e)];
        // The other modes share the parent, so each root is the parent plus that mode's step. From
        // D Dorian, Mixolydian is 0 + 7 - 2 = 5 semitones above D, which is G.
        section.choices.push_back(
            {e, name(mod12(parent + other.step - root_)) + QLatin1Char(' ') + texts.toolsMode(QString::fromLatin1(other.name)),
             e == *m});
    }
    return section;
}

QString FretboardToolState::setByLesson(const S& texts) const { return setByLessonLine(texts, controls_, fretboardControls()); }

QString FretboardToolState::tuningLine(const S& texts) const { return texts.toolsTuningLine(tuningName()); }

QString FretboardToolState::neckSettings(const S& texts) const {
    return texts.toolsNeckSettings(capo_, tuningName(), firstFret_, lastFret_);
}

QString FretboardToolState::noPositionsMessage(const S& texts) const {
    // The whole neck has no positions by its nature, so its count of zero calls for no message.
    if (system_ == FingeringSystem::neck || positions() > 0) return {};
    return system_ == FingeringSystem::chords ? texts.toolsChordShapesNeedChord() : texts.toolsThreePerStringNeedsSeven();
}

// Drops the chosen position when the new pattern or tuning offers fewer: position 4 of a former 5
// becomes -1 when only 3 remain. -1 means none chosen and stays as it is.
void FretboardToolState::positionRule() {
    if (position_ >= positions()) position_ = -1;
}

void FretboardToolState::chooseRoot(int root) {
    root_ = mod12(root);
    respell();
}

void FretboardToolState::choosePattern(int pattern) {
    if (pattern < 0 || pattern >= static_cast<int>(notePatterns().size())) return;
    pattern_ = pattern;
    respell();
    positionRule();
}

void FretboardToolState::chooseSystem(FingeringSystem system) {
    system_ = system;
    // A position number means something else in each system, so it is not carried over.
    position_ = -1;
}

void FretboardToolState::chooseCapo(int capo) { capo_ = std::clamp(capo, 0, 12); }

void FretboardToolState::chooseTuning(int index) {
    if (index < 0 || index > otherTuningIndex) return;
    // The other entry only changes the menu: strings_ and the text stay, so the neck keeps the
    // tuning it had and the user can edit from there.
    otherTuning_ = index == otherTuningIndex;
    invalidTuning_ = false;
    if (index < otherTuningIndex) {
        strings_ = tuningPresets()[static_cast<std::size_t>(index)].strings;
        tuningText_ = joined(strings_);
        // The number of strings may differ from before, and positions() depends on it.
        positionRule();
    }
}

void FretboardToolState::chooseFirstFret(int fret) {
    firstFret_ = std::clamp(fret, 0, 23);
    // The last fret is pushed up rather than the choice refused: first fret 15 with last 12 gives
    // 15 to 16.
    if (firstFret_ >= lastFret_) lastFret_ = firstFret_ + 1;
}

// The lower bound never passes the upper one, as the first fret is at most 23. With first fret 5,
// a choice of 3 becomes 6.
void FretboardToolState::chooseLastFret(int fret) { lastFret_ = std::clamp(fret, firstFret_ + 1, 24); }

// The text is kept even when it cannot be parsed, so that the field shows what was typed; strings_
// then stays at the last tuning that could be read, and the neck goes on showing it.
void FretboardToolState::writeTuning(const QString& text) {
    tuningText_ = text;
    const std::optional<std::vector<std::string>> parsed = parseTuning(text.toStdString());
    if (!parsed) {
        invalidTuning_ = true;
        return;
    }
    invalidTuning_ = false;
    strings_ = *parsed;
    positionRule();
}

// Keeps the parent scale and moves the root to another of its degrees: from D Dorian (parent 0),
// Mixolydian gives root 7, so G with the same seven notes. The parent has to be worked out before
// root_ and pattern_ are overwritten, and nothing is written until both are known to be valid.
void FretboardToolState::chooseMode(int mode) {
    const std::optional<int> m = modeOf(semitones());
    if (!m || mode < 0 || mode > 6) return;
    const int parent = mod12(root_ - modeTable()[static_cast<std::size_t>(*m)].step);
    const int pattern = patternOfMode(mode);
    if (pattern < 0) return;
    root_ = mod12(parent + modeTable()[static_cast<std::size_t>(mode)].step);
    pattern_ = pattern;
    respell();
}

// ---- the model ----

FretboardToolModel::FretboardToolModel(QObject* parent) : QObject(parent) {}
FretboardToolModel::~FretboardToolModel() = default;

void FretboardToolModel::componentComplete() {
    building_ = false;
    state();
    emit changed();
}

// Makes the state on first use and keeps it, so later changes to the initial properties have no
// effect. While QML is still setting those properties, a default state answers instead, which
// keeps half-set inputs from being fixed for good.
FretboardToolState& FretboardToolModel::state() {
    if (!state_ && building_) {
        static FretboardToolState standIn;
        return standIn;
    }
    if (!state_) {
        FretboardInputs inputs;
        inputs.root = initialRoot_;
        inputs.pattern = initialPattern_;
        // Clamped before the cast, so that a number from QML is always one of the four systems.
        inputs.system = static_cast<FingeringSystem>(std::clamp(initialSystem_, 0, 3));
        inputs.position = initialPosition_;
        // An empty list counts as no tuning given, and the state then takes the first preset.
        if (!initialTuning_.isEmpty()) {
            std::vector<std::string> tuning;
            for (const QString& s : initialTuning_) tuning.push_back(s.toStdString());
            inputs.tuning = std::move(tuning);
        }
        inputs.capo = initialCapo_;
        inputs.firstFret = initialFirstFret_;
        inputs.lastFret = initialLastFret_;
        inputs.controls = controlSetOf(controls_);
        state_ = std::make_unique<FretboardToolState>(std::move(inputs));
    }
    return *state_;
}

S FretboardToolModel::texts() const { return S::of(this); }

// The one way by which choices reach the state. The generation is raised before the signal, so
// that whoever reads it in answer to changed sees the new number. The signal is sent even when the
// step ignored its argument.
template <class F>
void FretboardToolModel::change(F&& step, bool necks) {
    step(state());
    if (necks) ++generation_;
    emit changed();
}

QStringList FretboardToolModel::strings() const {
    QStringList out;
    for (const std::string& s : state().strings()) out << QString::fromStdString(s);
    return out;
}

QStringList FretboardToolModel::patternLabels() const {
    const S t = texts();
    QStringList out;
    for (const NotePattern& p : notePatterns()) out << t.toolsPattern(QString::fromStdString(p.name));
    return out;
}

QStringList FretboardToolModel::systemLabels() const {
    const S t = texts();
    // The index comes back through chooseSystem as a cast, so this order must follow the values of
    // FingeringSystem.
    return {t.toolsWholeNeck(), t.toolsCaged(), t.toolsThreePerString(), t.toolsChordShapes()};
}

QStringList FretboardToolModel::capoLabels() const {
    const S t = texts();
    QStringList out;
    for (int c = 0; c <= 12; ++c) out << t.toolsCapo(c);
    return out;
}

QStringList FretboardToolModel::tuningLabels() const {
    QStringList out;
    for (const TuningPreset& p : tuningPresets()) out << QString::fromUtf8(p.name);
    // The other entry comes last, after the presets, where tuningIndex() points for a tuning of
    // the user's own.
    out << texts().toolsOtherTuning();
    return out;
}

QStringList FretboardToolModel::firstFretLabels() const {
    const S t = texts();
    QStringList out;
    // Stops at 23, since the last fret must lie above the first and ends at 24.
    for (int f = 0; f <= 23; ++f) out << t.toolsFromFret(f);
    return out;
}

QStringList FretboardToolModel::lastFretLabels() const {
    const S t = texts();
    QStringList out;
    for (const int f : state().lastFretValues()) out << t.toolsToFret(f);
    return out;
}

namespace {

QVariantList noteMaps(const std::vector<FretNote>& notes) {
    QVariantList out;
    for (const FretNote& n : notes)
        out << QVariantMap{{QStringLiteral("string"), n.string},
                           {QStringLiteral("fret"), n.fret},
                           {QStringLiteral("name"), n.name},
                           {QStringLiteral("interval"), n.interval},
                           {QStringLiteral("degree"), n.degree}};
    return out;
}

}  // namespace

QVariantMap FretboardToolModel::freeControls() const {
    QVariantMap out;
    for (const QString& name : fretboardControls()) out.insert(name, state().free(name));
    return out;
}

QVariantList FretboardToolModel::neckNotes() const { return noteMaps(state().notes()); }

// One map for each position of the system, and an empty list for the whole neck. A chosen position
// of -1 highlights none, as k starts at 0.
QVariantList FretboardToolModel::positionNecks() const {
    const S t = texts();
    const FretboardToolState& s = state();
    QVariantList out;
    for (int k = 0; k < s.positions(); ++k) {
        QVariantList focus;
        // Stays an empty list when the position has no visible notes.
        if (const auto span = s.span(k)) focus = {span->first, span->second};
        out << QVariantMap{{QStringLiteral("caption"), s.positionName(t, k)},
                           {QStringLiteral("highlighted"), k == s.position()},
                           {QStringLiteral("notes"), noteMaps(s.notes(k))},
                           {QStringLiteral("focus"), focus}};
    }
    return out;
}

QString FretboardToolModel::noPositionsMessage() const { return state().noPositionsMessage(texts()); }

QVariantList FretboardToolModel::degreeTags() const {
    QVariantList out;
    for (const DegreeTag& tag : state().degreeTags())
        out << QVariantMap{{QStringLiteral("semitone"), tag.semitone},
                           {QStringLiteral("label"), tag.label},
                           {QStringLiteral("colour"), QColor::fromRgba(tag.colour)},
                           {QStringLiteral("border"), tag.border}};
    return out;
}

bool FretboardToolModel::hasModes() const { return modeOf(state().semitones()).has_value(); }

QString FretboardToolModel::modeLine() const {
    const auto modes = state().modes(texts());
    return modes ? modes->line : QString();
}

QString FretboardToolModel::characteristicLine() const {
    const auto modes = state().modes(texts());
    return modes ? modes->characteristic : QString();
}

QVariantList FretboardToolModel::modeChoices() const {
    QVariantList out;
    if (const auto modes = state().modes(texts()))
        for (const ModeChoice& c : modes->choices)
            out << QVariantMap{{QStringLiteral("mode"), c.mode}, {QStringLiteral("label"), c.label}, {QStringLiteral("selected"), c.selected}};
    return out;
}

QString FretboardToolModel::setByLesson() const { return state().setByLesson(texts()); }
QString FretboardToolModel::tuningLine() const { return state().tuningLine(texts()); }
QString FretboardToolModel::neckSettings() const { return state().neckSettings(texts()); }

// Touches neither the state nor the generation, so it sends the signal itself instead of going
// through change().
void FretboardToolModel::setExpanded(bool expanded) {
    if (expanded == expanded_) return;
    expanded_ = expanded;
    emit changed();
}

void FretboardToolModel::chooseRoot(int root) {
    // The lesson's lock is tested in the model alone; the state's own methods would carry out the
    // choice regardless.
    if (!free(QStringLiteral("root"))) return;
    change([&](FretboardToolState& s) { s.chooseRoot(root); });
}

void FretboardToolModel::choosePattern(int pattern) {
    if (!free(QStringLiteral("pattern"))) return;
    change([&](FretboardToolState& s) { s.choosePattern(pattern); });
}

void FretboardToolModel::chooseSystem(int system) {
    // The range is tested before the cast, as the state takes the value unchecked.
    if (!free(QStringLiteral("system")) || system < 0 || system > 3) return;
    change([&](FretboardToolState& s) { s.chooseSystem(static_cast<FingeringSystem>(system)); });
}

void FretboardToolModel::chooseCapo(int capo) {
    if (!free(QStringLiteral("capo"))) return;
    change([&](FretboardToolState& s) { s.chooseCapo(capo); });
}

void FretboardToolModel::chooseTuning(int index) {
    if (!free(QStringLiteral("tuning"))) return;
    change([&](FretboardToolState& s) { s.chooseTuning(index); });
}

void FretboardToolModel::chooseFirstFret(int fret) {
    if (!free(QStringLiteral("frets"))) return;
    change([&](FretboardToolState& s) { s.chooseFirstFret(fret); });
}

void FretboardToolModel::chooseLastFretIndex(int index) {
    if (!free(QStringLiteral("frets"))) return;
    // Turns the menu index back into a fret: with first fret 5, index 0 is fret 6.
    change([&](FretboardToolState& s) { s.chooseLastFret(s.firstFret() + 1 + index); });
}

void FretboardToolModel::writeTuning(const QString& text) {
    if (!free(QStringLiteral("tuning"))) return;
    // The same text again changes nothing and sends no signal, unless it was marked invalid, when
    // it is parsed once more.
    if (text == state().tuningText() && !state().invalidTuning()) return;
    change([&](FretboardToolState& s) { s.writeTuning(text); });
}

void FretboardToolModel::chooseMode(int mode) {
    // Only the modes control is asked for, although the step moves both root and pattern.
    if (!free(QStringLiteral("modes"))) return;
    change([&](FretboardToolState& s) { s.chooseMode(mode); });
}

}  // namespace ondrel::app
