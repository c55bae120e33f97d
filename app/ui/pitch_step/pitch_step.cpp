/*
 * Leads a player or singer through a row of notes, judged by the pitch the rig reads. A change of
 * notes, cents, shift or kind builds a new check; each signal of the rig then runs _follow, which
 * switches the tuner or voice reading on if need be and hands the held pitch and the time to the
 * check. Chips and texts are worked out afresh from the check, the rig and the written names when
 * they are read, and `changed` announces that they may differ. The free functions turn names into
 * MIDI targets and targets back into names.
 */
#include "pitch_step.hpp"

#include "app/lessons/music_tools.hpp"
#include "app/lessons/tab_pitch.hpp"
#include "app/ui/discard.hpp"
#include "app/voice/drill.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <utility>

namespace ondrel::app {

namespace {

constexpr const char* sharpNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr const char* flatNames[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

// Rounds down where C++ division rounds toward zero: floorDiv(-1, 12) is -1, not 0.
int floorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
int mod12(int m) { return ((m % 12) + 12) % 12; }

// The semitones a name's sign moves its letter: "#" 1, "b" −1, none 0.
int signOf(const std::string& name) {
    if (name.size() < 2) return 0;
    return name[1] == '#' ? 1 : name[1] == 'b' ? -1 : 0;
}

// A letter and sign spelling of MIDI note m with the octave of its letter ("Cb5" is B4).
std::string withOctave(const std::string& spelling, int m) {
    // The sign is taken off first, so that the octave is the letter's: note 60 spelt "B#" gives
    // 59, 59 / 12 rounds down to 4, less 1 is 3, hence "B#3".
    return spelling + std::to_string(floorDiv(m - signOf(spelling), 12) - 1);
}

std::string plainSigns(std::string name) {
    // The music signs take several bytes in UTF-8, so they are replaced as strings; afterwards
    // signOf can read the sign as the second character.
    for (auto [from, to] : {std::pair<std::string_view, std::string_view>{"♯", "#"}, {"♭", "b"}})
        for (std::size_t at = name.find(from); at != std::string::npos; at = name.find(from, at + to.size()))
            name.replace(at, from.size(), to);
    return name;
}

// Whether names written by hand lean on flats: some name has a "b" and none a "#".
bool flatsIn(const std::vector<std::string>& names) {
    bool flat = false;
    for (const std::string& name : names) {
        if (signOf(name) > 0) return false;
        flat = flat || signOf(name) < 0;
    }
    return flat;
}

}  // namespace

std::vector<int> pitchTargets(const std::vector<std::string>& names, bool sing, int shift) {
    std::vector<int> targets;
    for (const std::string& name : names) targets.push_back(midiOfName(name) + (sing ? shift : 0));
    return targets;
}

// Spells the notes with the first as root, and gives one name per note in the same order. For 60,
// 64, 67, 72 the root is 0 and the intervals handed to spellPattern are 0, 4, 7, since the octave
// falls on 0 again.
std::vector<std::string> keyedNames(const std::vector<int>& midis) {
    std::vector<std::string> names;
    if (midis.empty()) return names;
    const int root = mod12(midis.front());
    std::vector<int> intervals;
    for (int m : midis) intervals.push_back(mod12(m - root));
    std::sort(intervals.begin(), intervals.end());
    intervals.erase(std::unique(intervals.begin(), intervals.end()), intervals.end());
    const std::map<int, std::string> spelt = spellPattern(root, intervals);
    for (int m : midis) {
        const auto found = spelt.find(mod12(m - root));
        const std::string spelling = found != spelt.end() ? plainSigns(found->second) : std::string();
        // A double sign has no place in a written note name: the sharp names stand in for all.
        if (spelling.empty() || spelling.size() > 2 || (spelling.size() == 2 && signOf(spelling) == 0)) {
            // Names already made are dropped, so that one list doesn't mix two spellings.
            names.clear();
            for (int n : midis) names.push_back(withOctave(sharpNames[mod12(n)], n));
            return names;
        }
        names.push_back(withOctave(spelling, m));
    }
    return names;
}

std::vector<std::string> pitchNames(const std::vector<std::string>& names, bool sing, int shift) {
    if (!sing || shift == 0) return names;
    return keyedNames(pitchTargets(names, sing, shift));
}

// A shown name of the same pitch class lends its letter and sign, whatever its octave: with "Eb4"
// shown, note 51 is "Eb3". Otherwise the leaning of the shown names picks the table.
std::string heardName(int midi, const std::vector<std::string>& shown) {
    for (const std::string& name : shown)
        if (mod12(midiOfName(name)) == mod12(midi)) return withOctave(name.substr(0, signOf(name) != 0 ? 2 : 1), midi);
    return withOctave(flatsIn(shown) ? flatNames[mod12(midi)] : sharpNames[mod12(midi)], midi);
}

// The check is made here so that the other methods can use it without a null test.
PitchStepModel::PitchStepModel(QObject* parent) : QObject(parent) { _newCheck(); }

// The flag goes first, so that a `hear` still waiting for its reply leaves the model alone when it
// resumes.
PitchStepModel::~PitchStepModel() {
    *alive_ = false;
    disconnect(rigConnection_);
    disconnect(metersConnection_);
    if (!rig_) return;
    if (played_) rig_->request(StopGuitar{}, true);
    if (watching_) {
        if (sing_)
            rig_->watchVoice(false);
        else
            rig_->watchTuner(false);
    }
}

void PitchStepModel::setRig(RigController* rig) {
    if (rig_ == rig) return;
    disconnect(rigConnection_);
    disconnect(metersConnection_);
    rig_ = rig;
    if (rig_) {
        rigConnection_ = connect(rig_.data(), &RigController::changed, this, &PitchStepModel::_follow);
        // The check hears the held pitch at every message, the meters' thirty a second included.
        metersConnection_ = connect(rig_.data(), &RigController::metersChanged, this, &PitchStepModel::_follow);
        _watch();
    }
    emit changed();
}

void PitchStepModel::setSing(bool sing) {
    if (sing_ == sing) return;
    // A watching switched on for the other kind goes with it.
    if (watching_ && rig_) {
        if (sing_)
            rig_->watchVoice(false);
        else
            rig_->watchTuner(false);
    }
    // Cleared so that _watch can switch on the new kind.
    watching_ = false;
    sing_ = sing;
    _newCheck();
    _watch();
    emit changed();
}

void PitchStepModel::setNotes(const QStringList& notes) {
    if (notes_ == notes) return;
    notes_ = notes;
    _newCheck();
    emit changed();
}

void PitchStepModel::setCents(double cents) {
    if (cents_ == cents) return;
    cents_ = cents;
    _newCheck();
    emit changed();
}

void PitchStepModel::setShift(int shift) {
    if (shift_ == shift) return;
    shift_ = shift;
    // Judging starts again at the first note on the moved targets.
    _newCheck();
    emit changed();
}

void PitchStepModel::setView(QQuickItem* view) {
    if (view_ == view) return;
    view_ = view;
    emit changed();
}

S PitchStepModel::_texts() const { return view_ ? S::of(view_.data()) : S::of(this); }

std::vector<std::string> PitchStepModel::_written() const {
    std::vector<std::string> names;
    for (const QString& note : notes_) names.push_back(note.toStdString());
    return names;
}

// Progress is lost with the old check; callers emit `changed` themselves.
void PitchStepModel::_newCheck() {
    check_ = std::make_unique<PitchCheck>(pitchTargets(_written(), sing_, shift_), cents_, sing_);
}

bool PitchStepModel::available() const {
    if (!rig_ || !rig_->capabilities()) return false;
    return sing_ ? rig_->capabilities()->voice : rig_->capabilities()->tuner;
}

bool PitchStepModel::canHear() const { return sing_ && rig_ && rig_->capabilities() && rig_->capabilities()->guitar; }

void PitchStepModel::_watch() {
    if (watching_ || !available()) return;
    // A reading that is already on was not started here: watching_ stays false, so this model
    // won't switch it off later. _follow tries again at each signal.
    if (sing_ ? rig_->voiceWatched() : rig_->tunerWatched()) return;
    watching_ = true;
    if (sing_)
        rig_->watchVoice(true);
    else
        rig_->watchTuner(true);
}

std::optional<double> PitchStepModel::_reading() const {
    if (!rig_) return std::nullopt;
    return sing_ ? rig_->voice().hertz : rig_->lastTuner().hertz;
}

void PitchStepModel::_follow() {
    _watch();
    if (!check_->complete() && available()) {
        const double now = std::chrono::duration<double>(rig_->clock().now()).count();
        check_->hear(_reading(), now);
    }
    emit changed();
}

QVariantList PitchStepModel::chips() const {
    QVariantList out;
    const std::vector<std::string> names = pitchNames(_written(), sing_, shift_);
    for (std::size_t i = 0; i < names.size(); ++i)
        out << QVariantMap{{QStringLiteral("name"), QString::fromStdString(names[i])},
                           {QStringLiteral("passed"), i < check_->index()},
                           {QStringLiteral("current"), i == check_->index()}};
    return out;
}

QString PitchStepModel::askText() const {
    // This return must stay ahead of the lookup below, which has no bounds check.
    if (!available() || check_->complete()) return {};
    const std::vector<std::string> names = pitchNames(_written(), sing_, shift_);
    const QString note = QString::fromStdString(names[check_->index()]);
    return sing_ ? _texts().pitchAskSing(note) : _texts().pitchAskPlay(note);
}

QString PitchStepModel::heardText() const {
    const std::optional<double> hertz = _reading();
    if (!hertz || *hertz <= 0 || !check_->cents()) return _texts().pitchListening();
    // 440 Hz is note 69 and an octave is 12 notes: 220 Hz gives -12 + 69 = 57. The name comes from
    // the nearest note, the cents from the check.
    const double midi = 12 * std::log2(*hertz / 440.0) + 69;
    const int nearest = static_cast<int>(std::lround(midi));
    const QString name = QString::fromStdString(heardName(nearest, pitchNames(_written(), sing_, shift_)));
    return _texts().pitchHeard(name, static_cast<int>(std::lround(*check_->cents())));
}

QString PitchStepModel::unavailableText() const {
    if (available()) return {};
    return sing_ ? _texts().pitchNoVoice() : _texts().pitchNoTuner();
}

QString PitchStepModel::shiftText() const { return _texts().pitchShift(shift_); }

QCoro::Task<> PitchStepModel::hear() {
    if (!rig_) co_return;
    // Set before the wait, so that a model destroyed meanwhile still asks the guitar to stop.
    played_ = true;
    std::vector<Json> notes = Drill::plan(check_->targets(), 2);
    PendingReply reply = rig_->request(PlayGuitar{.bpm = 120, .notes = std::move(notes), .throughRig = false, .from = 0,
                                                  .tempos = {}, .signatures = {}, .muteInput = false},
                                       true);
    // Copied into the coroutine because `this` may be gone when it resumes.
    const std::shared_ptr<bool> alive = alive_;
    Reply answer;
    try {
        answer = co_await reply;
    } catch (const ReplyLost&) {
        // It isn't known whether playing began, so played_ stays true and the destructor still
        // sends a stop.
        co_return;
    }
    // The flag is tested before a member is touched. A refusal means this request started nothing.
    if (*alive && refusalOf(answer) != nullptr) played_ = false;
}

void PitchStepModel::hearPressed() { discard(hear()); }

}  // namespace ondrel::app
