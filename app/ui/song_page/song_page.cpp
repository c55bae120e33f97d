/*
 * Prepares what the song page shows of a song lesson, and the runs started from it. SongPageModel
 * keeps the item, the lessons, the view and the speed; the song's texts and lists are worked out
 * anew from item(), which yields only lessons that carry a song, and come out empty without one.
 * Setters that change something and the signals of Lessons and Progress all end in the model's
 * changed signal. Practice goes from playPressed through runOf to songRun, which narrows the
 * lesson to one section or the whole song, and leaves by the runWanted signal.
 */
#include "song_page.hpp"

#include "app/lessons/tab_pitch.hpp"
#include "app/ui/discard.hpp"
#include "app/ui/workout_page/workout_page.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace ondrel::app {

namespace {

QString songText(const std::string& value) { return QString::fromStdString(value); }

int rounded(double value) { return static_cast<int>(std::lround(value)); }

// The remainder in C++ keeps the sign of the value, so 12 is added and the remainder taken again:
// -1 gives -1, then 11.
int mod12(int value) { return ((value % 12) + 12) % 12; }

// Indexed by pitch class, with C at 0; the fallback where a scale's spelling has no name for a
// note.
constexpr const char* sharpNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

}  // namespace

// Makes a lesson that holds just the exercise to practise, with the song itself left out. A
// section that is absent or out of range gives the whole song, and a lesson without a song gives a
// run with no exercises.
LessonItem songRun(const LessonItem& song, std::optional<int> section) {
    LessonItem run;
    run.id = song.id;
    run.kind = song.kind;
    run.title = song.title;
    // The song's own level, so that the workout page of its practice names the level the song
    // page and the catalogue name.
    run.level = song.level;
    run.language = "en";
    const std::vector<SongSection>* sections = song.song ? &song.song->sections : nullptr;
    if (section && sections && *section >= 0 && static_cast<std::size_t>(*section) < sections->size()) {
        const SongSection& part = (*sections)[static_cast<std::size_t>(*section)];
        // The suffix counts from 1, so section 0 of a song "x" runs as "x#1" and does not share
        // the id of the whole song.
        run.id += "#" + std::to_string(*section + 1);
        run.title += " · " + part.title;
        run.exercises = {part.exercise};
    } else {
        // Only the run of the whole song carries the song's check; a section's run keeps the
        // default one.
        run.check = song.check;
        if (song.song) run.exercises = {song.song->whole};
    }
    return run;
}

QString degreeLabel(int interval, const std::vector<int>& pattern) {
    return songText(intervalName(pattern, mod12(interval)));
}

// Chooses the stretch of neck from the frets the section really plays, then marks each place in it
// whose note belongs to the section's scale. The stretch is set even when there is no scale, and
// the notes are then empty.
ScaleNeck scaleNeck(const SongAnalysis& song, const SongSection& section) {
    ScaleNeck neck;
    const Tab& tab = song.tab;
    std::optional<int> lowest;
    std::optional<int> highest;
    // The section's bars are inclusive at both ends and are cut to those the tab has. An empty tab
    // gives -1 here, so the loop does not run.
    const auto last = std::min<std::int64_t>(section.last, static_cast<std::int64_t>(tab.bars().size()) - 1);
    for (std::int64_t bar = std::max<std::int64_t>(section.first, 0); bar <= last; ++bar)
        for (const TabStep& step : tab.bars()[static_cast<std::size_t>(bar)].steps)
            for (const TabNote& note : step.notes) {
                // Open strings are left out, since a single one would pull the stretch down to the
                // nut however high the rest is played.
                if (note.fret <= 0) continue;
                lowest = std::min(lowest.value_or(note.fret), note.fret);
                highest = std::max(highest.value_or(note.fret), note.fret);
            }
    // One fret of margin on either side, and at least 4 frets: notes on frets 5 to 8 give first
    // fret 4 and 5 frets, a lone fret 3 gives first fret 2 and 4 frets. With no fretted note the
    // neck runs from 0 over 12 frets.
    neck.firstFret = lowest ? std::max(*lowest - 1, 0) : 0;
    const int end = highest ? *highest + 1 : 12;
    neck.frets = std::max(end - neck.firstFret, 4);
    if (!section.scale) return neck;
    const SongScale& scale = *section.scale;
    const std::vector<int>& pattern = scale.pattern.intervals;
    const std::map<int, std::string> spelt = spellPattern(scale.root, pattern);
    for (int string = 0; string < tab.strings(); ++string) {
        const int open = midiOfName(tab.tuning()[static_cast<std::size_t>(string)]);
        // Both ends are included, so a neck from 4 with 5 frets is searched at frets 4 to 9.
        for (int fret = neck.firstFret; fret <= neck.firstFret + neck.frets; ++fret) {
            // Frets count from the capo, so it is added to the open string: MIDI 40 at fret 3 with
            // the capo at 2 is 45, pitch class 9, an A.
            const int pitchClass = mod12(fret + open + static_cast<int>(tab.capo()));
            // The distance up from the root, wrapped into 0 to 11: pitch class 0 over root 9 is
            // -9, which becomes 3. Pattern and spelling are both looked up by this number.
            const int interval = mod12(pitchClass - scale.root);
            if (std::find(pattern.begin(), pattern.end(), interval) == pattern.end()) continue;
            const auto name = spelt.find(interval);
            neck.notes.push_back(FretNote{string, fret,
                                          name != spelt.end() ? songText(name->second) : QString::fromLatin1(sharpNames[pitchClass]),
                                          interval, degreeLabel(interval, pattern)});
        }
    }
    return neck;
}

// Scales a tempo in quarters by the speed, holds it between 20 and 400, and converts it to the
// exercise's own beat. 120 at speed 0.75 is 90, and 45 if quarters() is 2; 60 at 0.25 would be 15
// and is raised to 20 first.
int loopTempo(double quartersPerMinute, double speed, const Exercise& exercise) {
    // Rounded to whole quarters before the division, so the result can differ slightly from one
    // rounded only at the end.
    const int played = rounded(std::clamp(quartersPerMinute * speed, 20.0, 400.0));
    return rounded(played / exercise.quarters());
}

SongPageModel::SongPageModel(QObject* parent) : QObject(parent) {}

// An object of another type casts to null, which detaches the model from its lessons.
void SongPageModel::setLessonsObject(QObject* lessons) { setLessons(qobject_cast<Lessons*>(lessons)); }

void SongPageModel::setLessons(Lessons* lessons) {
    if (lessons_ == lessons) return;
    // The old connections are cut before the pointer changes, so lessons no longer shown cannot
    // make the page refresh.
    disconnect(lessonsConnection_);
    disconnect(progressConnection_);
    lessons_ = lessons;
    if (lessons_) {
        lessonsConnection_ = connect(lessons_.data(), &Lessons::changed, this, &SongPageModel::changed);
        // Progress has a signal of its own, so it is followed separately from the lessons.
        progressConnection_ = connect(&lessons_->progress(), &Progress::changed, this, &SongPageModel::changed);
    }
    emit changed();
}

void SongPageModel::setItemValue(const QVariant& value) {
    itemValue_ = value;
    // Cleared first, so that a value which is not a LessonItem cannot leave the previous lesson
    // showing. Such a value is kept as it is, and item() resolves it through lessonOf.
    own_.reset();
    if (value.metaType() == QMetaType::fromType<LessonItem>()) own_ = value.value<LessonItem>();
    emit changed();
}

// Goes through the same setter as a value from QML, so that itemValue_ and own_ stay in step.
void SongPageModel::setItem(LessonItem item) { setItemValue(QVariant::fromValue(std::move(item))); }

void SongPageModel::setView(QQuickItem* view) {
    if (view_ == view) return;
    view_ = view;
    emit changed();
}

void SongPageModel::setSpeed(double speed) {
    // Held in range before the comparison, so asking for 1.5 when the speed is already 1.0 emits
    // nothing.
    speed = std::clamp(speed, 0.25, 1.0);
    if (speed_ == speed) return;
    speed_ = speed;
    emit changed();
}

// The strings come from the view once one is set, and from the model itself until then or after
// the view is destroyed.
S SongPageModel::_texts() const { return view_ ? S::of(view_.data()) : S::of(this); }

// The gate for the other getters: a lesson without a song counts as no item, so they may follow
// lesson->song once this returns a value. It is resolved on each call and returned as a copy, so
// nothing may keep a reference into it beyond the caller's local.
std::optional<LessonItem> SongPageModel::item() const {
    std::optional<LessonItem> lesson = own_ ? own_ : lessonOf(itemValue_, lessons_.data());
    if (lesson && !lesson->song) return std::nullopt;
    return lesson;
}

// Rounded rather than cut, because a product such as 0.29 * 100 falls just below 29 in floating
// point.
QString SongPageModel::speedText() const { return _texts().playerSpeed(rounded(speed_ * 100)); }

QString SongPageModel::title() const {
    const auto lesson = item();
    return lesson ? songText(lesson->title) : QString();
}

QString SongPageModel::lessonLine() const {
    const auto lesson = item();
    return lesson ? _texts().playerLessonLine(lesson->level, lesson->minutes(), songText(lesson->author)) : QString();
}

QString SongPageModel::goal() const {
    const auto lesson = item();
    return lesson ? songText(lesson->goal) : QString();
}

QString SongPageModel::summary() const {
    const auto lesson = item();
    return lesson ? songText(lesson->summary) : QString();
}

QString SongPageModel::keyLine() const {
    const auto lesson = item();
    if (!lesson) return {};
    const SongAnalysis& song = *lesson->song;
    const S s = _texts();
    const std::string unit = song.beat();
    // The tab's tempo is in quarters and is divided by the quarters in one beat: 120 with a beat
    // of two quarters reads 60.
    const int bpm = rounded(song.tab.tempo() / Exercise::quartersOf(unit));
    return s.songKey(songText(song.key.tonicName()), song.key.minor) + QStringLiteral(" · ") +
           songTempo(bpm, s.tempoUnitMark(songText(unit)), song.tab.beats(), song.tab.unit());
}

QString SongPageModel::tuningLine() const {
    const auto lesson = item();
    if (!lesson) return {};
    const Tab& tab = lesson->song->tab;
    QStringList notes;
    for (const std::string& name : tab.tuning()) notes << songText(name);
    // Standard means exactly these six names in this order, low string first; another octave,
    // spelling or number of strings is not. The capo plays no part.
    const bool standard = notes == QStringList{"E2", "A2", "D3", "G3", "B3", "E4"};
    const S s = _texts();
    return s.songTuning(notes, standard) + QStringLiteral(" · ") + s.songCapo(static_cast<int>(tab.capo()));
}

QVariantList SongPageModel::techniques() const {
    QVariantList out;
    const auto lesson = item();
    if (!lesson) return out;
    const S s = _texts();
    for (const char letter : lesson->song->techniques()) {
        const QString key(QLatin1Char{letter});
        out << QVariantMap{{QStringLiteral("letter"), key}, {QStringLiteral("text"), s.songTechnique(key)}};
    }
    return out;
}

QString SongPageModel::rightsStatus() const {
    const auto lesson = item();
    return lesson ? _texts().songRights(lesson->song->rights) : QString();
}

QString SongPageModel::holderLine() const {
    const auto lesson = item();
    // A song without a holder gets an empty line instead of a label with nothing after it.
    if (!lesson || lesson->song->holder.empty()) return {};
    return _texts().songHolder(songText(lesson->song->holder));
}

QString SongPageModel::providerLine() const {
    const auto lesson = item();
    return lesson ? _texts().songProvidedBy(songText(lesson->song->provider)) : QString();
}

QString SongPageModel::rightsNote() const {
    const auto lesson = item();
    return lesson ? songText(lesson->song->note) : QString();
}

QString SongPageModel::keyChordsLabel() const {
    const auto lesson = item();
    if (!lesson) return {};
    const SongKey& key = lesson->song->key;
    // A minor key is written as its chord, so tonic A gives "Am".
    return _texts().songKeyChords(songText(key.tonicName()) + (key.minor ? QStringLiteral("m") : QString()));
}

QString SongPageModel::keyChords() const {
    const auto lesson = item();
    if (!lesson) return {};
    QStringList chords;
    for (const KeyChord& chord : lesson->song->key.chords()) chords << songText(chord.chord) + QLatin1Char(' ') + songText(chord.numeral);
    return chords.join(QStringLiteral("   "));
}

QVariantList SongPageModel::chordSections() const {
    QVariantList out;
    const auto lesson = item();
    if (!lesson) return out;
    const S s = _texts();
    for (const SongSection& section : lesson->song->sections) {
        // Sections without chords are skipped, so a position in this list is not a section index.
        if (section.chords.empty()) continue;
        QVariantList chords;
        for (const ChordInKey& chord : section.chords) {
            QString label = songText(chord.chord) + QStringLiteral(" · ") + songText(chord.numeral);
            if (!chord.inKey) label += QStringLiteral(" · ") + s.songOutsideKey();
            chords << QVariantMap{{QStringLiteral("text"), label}, {QStringLiteral("outside"), !chord.inKey}};
        }
        out << QVariantMap{{QStringLiteral("title"), songText(section.title)}, {QStringLiteral("chords"), chords}};
    }
    return out;
}

QVariantList SongPageModel::scales() const {
    QVariantList out;
    const auto lesson = item();
    if (!lesson) return out;
    const S s = _texts();
    const auto& sections = lesson->song->sections;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const SongSection& section = sections[i];
        if (!section.scale) continue;
        const SongScale& scale = *section.scale;
        QStringList notes;
        for (const std::string& note : scale.notes()) notes << songText(note);
        // Sections without a scale are skipped, so each row carries its index in the song, the one
        // bindNeck and excerptOf take. With scales in sections 0 and 2, the second row says 2.
        out << QVariantMap{{QStringLiteral("section"), static_cast<int>(i)},
                           {QStringLiteral("title"), s.songScale(songText(section.title), songText(spellRoot(scale.root, scale.pattern.intervals)),
                                                                 s.toolsPattern(songText(scale.pattern.name)).toLower())},
                           {QStringLiteral("notes"), notes.join(QLatin1Char(' '))},
                           {QStringLiteral("key"), QStringLiteral("song-scale-") + songText(section.title)}};
    }
    return out;
}

QVariantList SongPageModel::sections() const {
    QVariantList out;
    const auto lesson = item();
    if (!lesson) return out;
    const S s = _texts();
    const auto& sections = lesson->song->sections;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const SongSection& section = sections[i];
        QStringList chords;
        for (const ChordInKey& chord : section.chords) chords << songText(chord.chord);
        const Exercise& exercise = section.exercise;
        // Both ends of the loop's tempo follow the page's speed, and setSpeed emits changed so
        // that the rows are read again.
        const int from = loopTempo(exercise.from, speed_, exercise);
        const int to = loopTempo(exercise.to, speed_, exercise);
        // The index counts from 0, as playPressed expects it, while the bars are shown from 1:
        // first 0 and last 3 read as bars 1 and 4.
        out << QVariantMap{{QStringLiteral("index"), static_cast<int>(i)},
                           {QStringLiteral("title"), songText(section.title)},
                           {QStringLiteral("bars"), s.songBars(static_cast<int>(section.first) + 1, static_cast<int>(section.last) + 1)},
                           {QStringLiteral("text"), songText(section.text)},
                           {QStringLiteral("chords"), chords},
                           {QStringLiteral("loop"), s.songLoopTempo(from, to, static_cast<int>(exercise.reps)) +
                                                        s.tempoUnitMark(songText(exercise.unit))}};
    }
    return out;
}

QString SongPageModel::sound() const {
    const auto lesson = item();
    return lesson ? songText(lesson->song->sound) : QString();
}

int SongPageModel::setupCount() const {
    const auto lesson = item();
    return lesson ? static_cast<int>(lesson->setups.size()) : 0;
}

// Fills the fretboard once, by its setters, and makes no lasting binding, so it has to be called
// again when the item or section changes. With a wrong view, no song or an index out of range the
// fretboard keeps what it had.
void SongPageModel::bindNeck(QQuickItem* fretboard, int section) const {
    auto* view = qobject_cast<FretboardView*>(fretboard);
    const auto lesson = item();
    if (!view || !lesson || section < 0 || static_cast<std::size_t>(section) >= lesson->song->sections.size()) return;
    const ScaleNeck neck = scaleNeck(*lesson->song, lesson->song->sections[static_cast<std::size_t>(section)]);
    QStringList strings;
    for (const std::string& name : lesson->song->tab.tuning()) strings << songText(name);
    view->setStrings(strings);
    view->setNotes(neck.notes);
    view->setFirstFret(neck.firstFret);
    view->setFrets(neck.frets);
}

QVariant SongPageModel::excerptOf(int section) const {
    const auto lesson = item();
    if (!lesson || section < 0 || static_cast<std::size_t>(section) >= lesson->song->sections.size()) return {};
    // The excerpt gets a shared owner of its own, because the lesson here is a local copy and a
    // pointer into it would dangle once this returns.
    return QVariant::fromValue(std::make_shared<const Tab>(lesson->song->excerpt(lesson->song->sections[static_cast<std::size_t>(section)])));
}

// The speed travels beside the lesson as the scale, and the exercises keep their own tempos.
// Without an item the request keeps its default lesson; playPressed tests for one before it calls
// this.
RunRequest SongPageModel::runOf(std::optional<int> section) const {
    RunRequest request;
    request.lessons = lessons_.data();
    if (const auto lesson = item()) request.lesson = songRun(*lesson, section);
    request.scale = speed_;
    request.drop = 0;
    request.clock = RunClock::click;
    return request;
}

void SongPageModel::playPressed(int section) {
    const auto lesson = item();
    if (!lesson || !lessons_) return;
    // Recorded under the song's own id even for a section, so practising "x#2" still counts as
    // starting "x".
    discard(lessons_->started(lesson->id));
    // A negative section stands for the whole song. One past the end also ends up there, through
    // the range check in songRun.
    emit runWanted(QVariant::fromValue(runOf(section < 0 ? std::nullopt : std::optional<int>(section))));
}

void SongPageModel::morePressed() {
    const auto lesson = item();
    // Hands on the whole song as a plain lesson, without the speed, and marks nothing as started.
    if (lesson) emit moreWanted(QVariant::fromValue(songRun(*lesson)));
}

}  // namespace ondrel::app
