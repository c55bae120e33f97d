/*
 * Drives one visit to a workout: it builds the run from a request, presents its state to QML as
 * texts, chips and controls, and hands the outcome to the practice history. Commands go through
 * act(), tapped() and jumpTo() to the run, whose changed signal returns to _changed(), which
 * settles the listening, records a visit that is done and rebinds the tab views. The getters
 * compute their answers from run_, listening_, rounds_ and loopStart_ when read. open() takes
 * effect once a request is there, and close() is final, since closed_ is not cleared again.
 */
#include "workout_run_page.hpp"

#include "app/l10n/strings.hpp"
#include "app/lessons/lessons.hpp"
#include "app/ui/discard.hpp"
#include "app/ui/fixed_canvas.hpp"
#include "app/ui/tab_view/tab_view.hpp"

#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace ondrel::app {

namespace {

int roundedInt(double value) { return static_cast<int>(std::lround(value)); }

// The action has to be a name that act() compares against, as the page sends it back there. Only
// the text is translated; the other four are plain Latin-1 identifiers.
QVariantMap control(const char* key, const QString& text, const char* action, const char* style, const char* icon) {
    return QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("action"), QString::fromLatin1(action)},
                       {QStringLiteral("style"), QString::fromLatin1(style)},
                       {QStringLiteral("icon"), QString::fromLatin1(icon)}};
}

}  // namespace

// Divides by the unit's length in quarters, which must not be zero: with quarters() at 1.5, 100
// bpm gives 66.67 and reads 67.
int tempoFigure(double bpm, const Exercise& exercise) { return roundedInt(bpm / exercise.quarters()); }

// The phases other than playing return from the switch; playing falls out of it to the bar or
// round figures below. The run must have at least one exercise, which open() checks before it
// makes one.
QString runStatus(const WorkoutRun& run, const S& s, bool fullScreen) {
    const Exercise& exercise = run.exercises()[static_cast<std::size_t>(run.exercise())];
    const QString unit = QString::fromStdString(exercise.unit);
    switch (run.phase()) {
    case RunPhase::done:
        // An error comes before the finished test, so a refused backing is not told as a plain
        // stop.
        if (run.error()) return s.backingRefused(QString::fromStdString(*run.error()));
        // A run that ran out by itself is done well; how each round was played is the rounds' line.
        return run.finished() ? s.playerWellDone() : s.playerStopped();
    case RunPhase::starting: return s.playerGettingReady();
    case RunPhase::countIn: return s.playerCountIn();
    case RunPhase::paused: return s.playerPaused();
    // The floor plus one counts down in whole numbers that end at 1: 4.2 left reads 5 and 0.3
    // reads 1, so a running rest does not read 0.
    case RunPhase::resting: return s.restLeft(static_cast<int>(std::floor(run.restLeft())) + 1);
    case RunPhase::playing: break;
    }
    const int figure = tempoFigure(run.bpm(), exercise);
    if (fullScreen) {
        const Tab& tab = exercise.tab;
        return s.playerBarOf(static_cast<int>(run.bar()) + 1, static_cast<int>(tab.bars().size())) +
               QStringLiteral(" · ") + QString::number(figure) + QStringLiteral(" bpm") + s.tempoUnitMark(unit);
    }
    return s.playerTimeOf(static_cast<int>(run.rep()) + 1, static_cast<int>(exercise.reps), figure) +
           s.tempoUnitMark(unit);
}

WorkoutRunPage::WorkoutRunPage(QObject* parent) : QObject(parent) {}

bool WorkoutRunPage::isPhone(double width, double height) { return ondrel::app::isPhone(QSizeF(width, height)); }

// The body runs before the members are destroyed, so close() can still read run_ and request_. A
// page that never opened has no visit to hand over.
WorkoutRunPage::~WorkoutRunPage() {
    // A page that goes without being closed hands its visit over all the same.
    if (run_ && !closed_) close();
}

QVariant WorkoutRunPage::requestValue() const {
    return hasRequest_ ? QVariant::fromValue(request_) : QVariant();
}

void WorkoutRunPage::setRequestValue(const QVariant& value) {
    // Once a run exists its request is fixed, because the getters and close() go on reading
    // request_. A value of another type leaves the earlier request in place.
    if (run_ || !value.canConvert<RunRequest>()) return;
    request_ = value.value<RunRequest>();
    hasRequest_ = true;
    // hasRequest_ must be set before this call, since open() tests it.
    if (openWanted_) open();
    emit changed();
}

void WorkoutRunPage::setView(QQuickItem* item) {
    if (view_ == item) return;
    view_ = item;
    emit changed();
}

S WorkoutRunPage::_texts() const { return view_ ? S::of(view_.data()) : S::of(this); }

void WorkoutRunPage::open(RunRequest request) {
    if (run_) return;
    request_ = std::move(request);
    hasRequest_ = true;
    open();
}

void WorkoutRunPage::open() {
    if (closed_) return;
    // Without a request the wish is only remembered, and setRequestValue() then calls open()
    // again. With one, the flag is cleared.
    openWanted_ = !hasRequest_;
    // A second call, a request without the lessons model or a lesson without exercises leaves the
    // page unopened or as it is; the lines below rely on all of these.
    if (run_ || !hasRequest_ || request_.lessons == nullptr || request_.lesson.exercises.empty()) return;
    Lessons& lessons = *request_.lessons;
    run_ = std::make_unique<WorkoutRun>(lessons.rigController(), request_.lesson.exercises,
                                        request_.clock == RunClock::backing ? request_.backing : std::nullopt,
                                        request_.clock, lessons.countIn(), lessons.latency(), request_.scale,
                                        request_.drop);
    // Both connections and the listening are in place before start(), so that what the run reports
    // from its first moment reaches the page.
    runConnection_ = connect(run_.get(), &WorkoutRun::changed, this, &WorkoutRunPage::_changed);
    lessonsConnection_ = connect(&lessons, &Lessons::changed, this, &WorkoutRunPage::_changed);
    if (canListen()) setListening(true);
    // Without a resume position the run starts from a default RunPosition.
    const RunPosition at = request_.resume.value_or(RunPosition{});
    discard(run_->start(at.exercise, at.rep));
    emit changed();
}

bool WorkoutRunPage::canListen() const {
    if (request_.lessons == nullptr) return false;
    // Capabilities may be absent, which counts as having no tuner.
    const auto& capabilities = request_.lessons->rigController().capabilities();
    return capabilities && capabilities->tuner;
}

// Null until the run is made; the callers use that as their test for an opened page. The pointer
// leads into the run's own list, so it is not to be kept beyond the run.
const Exercise* WorkoutRunPage::_exercise() const {
    if (!run_) return nullptr;
    return &run_->exercises()[static_cast<std::size_t>(run_->exercise())];
}

// The common rebuild after a change of the run, the listening, the lessons or the loop choice.
// After closing it does nothing, so a late notification can neither record nor rebind.
void WorkoutRunPage::_changed() {
    if (closed_) return;
    // The last bars are judged before the outcome is read.
    if (listening_) listening_->settle();
    // While the check question is open nothing is recorded here: answer() supplies the result, or
    // close() records the visit without an answer.
    if (run_ && run_->phase() == RunPhase::done && !checking()) _record();
    // A deleted view leaves a null QPointer behind; these are dropped before the rest are bound
    // again.
    std::erase_if(tabViews_, [](const QPointer<QQuickItem>& view) { return view.isNull(); });
    for (const QPointer<QQuickItem>& view : tabViews_) _bind(view.data());
    emit changed();
}

QString WorkoutRunPage::title() const { return QString::fromStdString(request_.lesson.title); }

QString WorkoutRunPage::exerciseOf() const {
    if (!run_) return {};
    return _texts().playerExerciseOf(static_cast<int>(run_->exercise()) + 1,
                                     static_cast<int>(run_->exercises().size()));
}

QString WorkoutRunPage::exerciseTitle() const {
    const Exercise* exercise = _exercise();
    return exercise ? QString::fromStdString(exercise->title) : QString();
}

QString WorkoutRunPage::status() const { return run_ ? runStatus(*run_, _texts(), false) : QString(); }

QString WorkoutRunPage::playStatus() const { return run_ ? runStatus(*run_, _texts(), true) : QString(); }

QString WorkoutRunPage::barLine() const {
    const Exercise* exercise = _exercise();
    if (!exercise || done()) return {};
    const Tab& tab = exercise->tab;
    const std::int64_t bar = run_->bar();
    QString line = _texts().playerBarOf(static_cast<int>(tab.indexOf(bar)) + 1, static_cast<int>(tab.bars().size()));
    if (const auto section = tab.sectionOf(tab.indexOf(bar)))
        line += QStringLiteral(" · ") + QString::fromStdString(section->name);
    return line;
}

// Once done, the line tells the rounds. Before that it is empty with listening off, tells the last
// judged bar when there is one, and otherwise says that listening is on.
QString WorkoutRunPage::heardLine() const {
    if (done()) return _roundsLine();
    if (!listening_) return {};
    const TabListening& heard = listening_->heard();
    if (heard.lastBar()) {
        const auto found = heard.bars().find(*heard.lastBar());
        if (found != heard.bars().end()) return _texts().heardBar(static_cast<int>(found->first) + 1, found->second);
    }
    return _texts().listenOn();
}

QString WorkoutRunPage::backingLine() const {
    if (done() || request_.clock != RunClock::backing || !request_.backing) return {};
    return _texts().backingOver(QString::fromStdString(request_.backing->name()));
}

QString WorkoutRunPage::phaseName() const {
    if (!run_) return {};
    switch (run_->phase()) {
    case RunPhase::starting: return QStringLiteral("starting");
    case RunPhase::countIn: return QStringLiteral("countIn");
    case RunPhase::playing: return QStringLiteral("playing");
    case RunPhase::resting: return QStringLiteral("resting");
    case RunPhase::paused: return QStringLiteral("paused");
    case RunPhase::done: return QStringLiteral("done");
    }
    return {};
}

bool WorkoutRunPage::done() const { return run_ && run_->phase() == RunPhase::done; }

// The live listening comes first, then the copy kept by close(). Null means the run is not
// listened to, while an empty map means that no round has been heard yet; passed() and
// bestTempos() treat the two differently.
const std::map<std::pair<std::int64_t, std::int64_t>, RoundHeard>* WorkoutRunPage::_rounds() const {
    if (listening_) return &listening_->rounds();
    return rounds_ ? &*rounds_ : nullptr;
}

QString WorkoutRunPage::_roundsLine() const {
    const auto* rounds = _rounds();
    if (run_ == nullptr || rounds == nullptr || rounds->empty()) return {};
    // Every round of a finished run counts; of a stopped one, those it came to and those heard.
    // Each exercise has its line, its rounds numbered from 1 and each told with its tempo.
    const S s = _texts();
    // Pairs compare by exercise first, then by rep. For a run stopped at {1, 1}, rounds {0, 2} and
    // {1, 0} lie before it and count as failed if unheard; {1, 1} itself is listed only if heard,
    // and an unheard {1, 2} is left out.
    const std::pair<std::int64_t, std::int64_t> reached{run_->exercise(), run_->rep()};
    const std::size_t exercises = run_->exercises().size();
    QStringList lines;
    for (std::size_t e = 0; e < exercises; ++e) {
        const Exercise& exercise = run_->exercises()[e];
        const QString unit = s.tempoUnitMark(QString::fromStdString(exercise.unit));
        QList<RoundAt> passed;
        QList<RoundAt> failed;
        for (std::int64_t rep = 0; rep < exercise.reps; ++rep) {
            const std::pair<std::int64_t, std::int64_t> round{static_cast<std::int64_t>(e), rep};
            // Rounds are shown from 1, but tempoOfRound() and the map take the rep from 0.
            const RoundAt at{static_cast<int>(rep) + 1,
                             tempoFigure(run_->tempoOfRound(round.first, rep), exercise), unit};
            const auto found = rounds->find(round);
            if (found != rounds->end() && found->second.passed()) passed << at;
            else if (found != rounds->end() || run_->finished() || round < reached) failed << at;
        }
        // A lesson with a single exercise passes 0 in place of an exercise number; with several,
        // they count from 1.
        const QString line = s.roundsHeard(exercises > 1 ? static_cast<int>(e) + 1 : 0, passed, failed);
        if (!line.isEmpty()) lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

bool WorkoutRunPage::passed() const {
    if (!run_ || !run_->finished()) return false;
    const auto* rounds = _rounds();
    // With no listening there is nothing to judge, so finishing is enough.
    if (rounds == nullptr) return true;
    for (std::size_t e = 0; e < run_->exercises().size(); ++e)
        for (std::int64_t rep = 0; rep < run_->exercises()[e].reps; ++rep) {
            // A round missing from the map fails the run just as a badly played one does.
            const auto found = rounds->find({static_cast<std::int64_t>(e), rep});
            if (found == rounds->end() || !found->second.passed()) return false;
        }
    return true;
}

Progress::BestTempos WorkoutRunPage::bestTempos() const {
    if (!run_) return {};
    const auto* rounds = _rounds();
    // Without listening the run's own figures are used as they are.
    if (rounds == nullptr) return run_->reached();
    Progress::BestTempos best;
    for (const auto& [round, heard] : *rounds) {
        if (!heard.passed()) continue;
        const double tempo = run_->tempoOfRound(round.first, round.second);
        const double* kept = best.find(round.first);
        // Keeps the highest tempo per exercise: passed rounds at 90, 100 and 95 leave 100. An
        // exercise with no passed round gets no entry.
        if (tempo > (kept ? *kept : 0.0)) best.put(round.first, tempo);
    }
    return best;
}

// The question is put only after a passed run of a lesson that has one; a stopped run does not
// ask.
bool WorkoutRunPage::checking() const { return done() && passed() && !request_.lesson.check.empty(); }

QString WorkoutRunPage::checkText() const { return QString::fromStdString(request_.lesson.check); }

QString WorkoutRunPage::listenTip() const {
    const S s = _texts();
    return canListen() ? s.listenTooltip() : s.listenNoTuner();
}

bool WorkoutRunPage::notation() const { return request_.lessons && request_.lessons->notation(); }

// A started choice takes precedence over a loop already set, in the same order as loopText() and
// loopBand(), so the chip and the band agree.
QString WorkoutRunPage::loopKind() const {
    if (loopStart_) return QStringLiteral("choosing");
    if (!run_ || !run_->loop()) return QStringLiteral("hint");
    return QStringLiteral("loop");
}

QString WorkoutRunPage::loopText() const {
    const S s = _texts();
    if (loopStart_) return s.playerTapLoopEnd(static_cast<int>(*loopStart_) + 1);
    if (!run_ || !run_->loop()) return s.playerTapToLoop();
    const auto [first, last] = *run_->loop();
    return s.playerLoopBars(static_cast<int>(first) + 1, static_cast<int>(last) + 1);
}

QStringList WorkoutRunPage::loopTexts() const {
    const S s = _texts();
    const Exercise* exercise = _exercise();
    // At least 1, so the texts can be built before a run exists. With 12 bars the widest range is
    // 11 to 12; with one bar it is 1 to 1.
    const int bars = exercise ? std::max(1, static_cast<int>(exercise->tab.bars().size())) : 1;
    return {s.playerTapToLoop(), s.playerTapLoopEnd(bars), s.playerLoopBars(bars, bars), s.playerLoopBars(std::max(1, bars - 1), bars)};
}

QVariantList WorkoutRunPage::sections() const {
    QVariantList out;
    const Exercise* exercise = _exercise();
    if (!exercise) return out;
    const Tab& tab = exercise->tab;
    // The bar is turned into an index of the tab before the section is looked up, as in barLine().
    const auto current = tab.sectionOf(tab.indexOf(run_->bar()));
    for (const TabSection& section : tab.sections()) {
        out.push_back(QVariantMap{
            {QStringLiteral("key"), QStringLiteral("section-") + QString::number(section.bar)},
            {QStringLiteral("name"), QString::fromStdString(section.name)},
            {QStringLiteral("bar"), static_cast<int>(section.bar)},
            {QStringLiteral("selected"), current && current->bar == section.bar && current->name == section.name}});
    }
    return out;
}

QVariantList WorkoutRunPage::controls() const {
    if (!run_ || done()) return {};
    const S s = _texts();
    // Starting, count-in and playing share the default set. Pause and play use the same key, so
    // the button keeps its identity while its action changes; the bar steps are offered only when
    // paused.
    switch (run_->phase()) {
    case RunPhase::resting:
        return {control("run-skip-rest", s.skipRest(), "skip", "filled", "skip"),
                control("", s.stop(), "stop", "outlined", "")};
    case RunPhase::paused:
        return {control("run-restart", s.playerRestart(), "restart", "outlined", "replay"),
                control("run-back", s.playerPreviousBar(), "back", "outlined", "previous"),
                control("run-pause", s.playerPlay(), "play", "filled", "play"),
                control("run-forward", s.playerNextBar(), "forward", "outlined", "next"),
                control("", s.stop(), "stop", "outlined", "")};
    default:
        return {control("run-restart", s.playerRestart(), "restart", "outlined", "replay"),
                control("run-pause", s.soundPause(), "pause", "filled", "pause"),
                control("", s.stop(), "stop", "outlined", "")};
    }
}

// The same choice per phase as controls(), but here stop carries a key and an icon of its own.
QVariantList WorkoutRunPage::iconControls() const {
    if (!run_ || done()) return {};
    const S s = _texts();
    QVariantList out;
    if (run_->phase() == RunPhase::resting) {
        out.push_back(control("run-skip-rest", s.skipRest(), "skip", "filled", "skip"));
    } else {
        const bool paused = run_->phase() == RunPhase::paused;
        out.push_back(control("run-restart", s.playerRestart(), "restart", "outlined", "replay"));
        if (paused) out.push_back(control("run-back", s.playerPreviousBar(), "back", "outlined", "previous"));
        out.push_back(paused ? control("run-pause", s.playerPlay(), "play", "filled", "play")
                             : control("run-pause", s.soundPause(), "pause", "filled", "pause"));
        if (paused) out.push_back(control("run-forward", s.playerNextBar(), "forward", "outlined", "next"));
    }
    out.push_back(control("run-stop", s.stop(), "stop", "outlined", "stop"));
    return out;
}

QVariantMap WorkoutRunPage::playButton() const {
    if (!run_) return {};
    const S s = _texts();
    if (run_->phase() == RunPhase::resting) return control("run-play-pause", s.skipRest(), "skip", "filled", "skip");
    if (run_->phase() == RunPhase::paused) return control("run-play-pause", s.playerPlay(), "play", "filled", "play");
    return control("run-play-pause", s.soundPause(), "pause", "filled", "pause");
}

std::optional<std::pair<double, double>> WorkoutRunPage::loopBand() const {
    const Exercise* exercise = _exercise();
    if (!exercise) return std::nullopt;
    const Tab& tab = exercise->tab;
    // The band ends where the following bar starts, so the last bar is covered whole: a loop of
    // bars 2 to 3 runs from barStart(2) to barStart(4). While the end is being chosen, the band is
    // the one tapped bar.
    if (loopStart_) return std::pair{tab.barStart(*loopStart_), tab.barStart(*loopStart_ + 1)};
    if (run_->loop()) return std::pair{tab.barStart(run_->loop()->first), tab.barStart(run_->loop()->second + 1)};
    return std::nullopt;
}

// The first tap stores a bar, the second hands both to the run in the order they were tapped. The
// full-screen test also holds for a view that was bound before that mode was switched on.
void WorkoutRunPage::tapped(double position) {
    const Exercise* exercise = _exercise();
    if (!exercise || done() || fullScreen_) return;
    const std::int64_t bar = exercise->tab.barAt(position);
    if (!loopStart_) {
        loopStart_ = bar;
    } else {
        const std::int64_t first = *loopStart_;
        // Cleared before setLoop(), so a notification from the run already finds the choice ended.
        loopStart_.reset();
        discard(run_->setLoop(first, bar));
    }
    // Called directly because the first tap changes only the page, and the run has nothing to
    // report.
    _changed();
}

void WorkoutRunPage::deleteLoopChip() {
    if (!run_) return;
    // A pending choice is dropped first and leaves an existing loop alone; deleting that takes a
    // second call.
    if (loopStart_) {
        loopStart_.reset();
        _changed();
    } else if (run_->loop()) {
        run_->clearLoop();
        _changed();
    }
}

void WorkoutRunPage::jumpTo(int bar) {
    if (run_) discard(run_->jumpTo(bar));
}

// Nothing is emitted here: the page follows when the run reports its change. An unknown name is
// ignored.
void WorkoutRunPage::act(const QString& action) {
    if (!run_) return;
    if (action == u"skip") discard(run_->skipRest());
    else if (action == u"stop") discard(run_->stop());
    else if (action == u"restart") discard(run_->restart());
    else if (action == u"back") discard(run_->step(-1));
    else if (action == u"forward") discard(run_->step(1));
    else if (action == u"play") discard(run_->resume());
    else if (action == u"pause") discard(run_->pause());
}

void WorkoutRunPage::_stopListening(bool keep) {
    if (!listening_) return;
    // Disconnected first, so that settling does not lead back into _changed() while the listening
    // is being taken down.
    disconnect(listeningConnection_);
    // Judges the last bars before the rounds are copied; the other way round, the copy would lack
    // them.
    listening_->settle();
    if (keep) rounds_ = listening_->rounds();
    listening_->dispose();
    listening_.reset();
}

void WorkoutRunPage::setListening(bool on) {
    if (!run_ || closed_) return;
    // Only switching on needs a tuner; switching off works without one.
    if (on && !canListen()) return;
    // Any earlier listening goes first and its rounds are not kept, so switching on again starts
    // with a new RunListening.
    _stopListening();
    if (on) {
        // It is built on a reference to the run and must not outlive it. The header declares run_
        // before listening_, so listening_ is destroyed first.
        listening_ = std::make_unique<RunListening>(*run_);
        listeningConnection_ = connect(listening_.get(), &RunListening::changed, this, &WorkoutRunPage::_changed);
    }
    _changed();
}

void WorkoutRunPage::toggleNotation() {
    // The setting lives in the lessons model, and the page learns of the change through the
    // connection made in open().
    if (request_.lessons) discard(request_.lessons->setNotation(!request_.lessons->notation()));
}

void WorkoutRunPage::_setSystemBars(bool hide) {
    // A handler set from outside replaces the window handling entirely, for hiding and for
    // showing.
    if (systemBars) {
        systemBars(hide);
        return;
    }
    QWindow* window = view_ ? view_->window() : nullptr;
    if (window == nullptr) return;
    if (hide) {
        // Stored only once, so a second hide does not overwrite the earlier visibility with full
        // screen.
        if (!before_) before_ = window->visibility();
        window->showFullScreen();
    } else if (before_) {
        // A window that was full screen beforehand comes back windowed; any other visibility is
        // restored as it was.
        window->setVisibility(*before_ == QWindow::FullScreen ? QWindow::Windowed : *before_);
        before_.reset();
    }
}

void WorkoutRunPage::setFullScreen(bool on) {
    if (fullScreen_ == on || closed_) return;
    fullScreen_ = on;
    _setSystemBars(on);
    emit changed();
}

Practice WorkoutRunPage::_practice(std::optional<bool> finished) const {
    Practice practice;
    practice.lesson = request_.lesson.id;
    practice.when = Moment::nowLocal();
    // Whole seconds, rounded down: 59.9 counts as 59.
    practice.seconds = run_ ? static_cast<std::int64_t>(std::floor(run_->practised())) : 0;
    // A given answer decides. Without one, the practice is finished only if the run passed and the
    // lesson has no check question, so closing with the question open records it as unfinished.
    practice.finished = finished.value_or(passed() && request_.lesson.check.empty());
    return practice;
}

void WorkoutRunPage::_record(std::optional<bool> finished) {
    if (recorded_ || request_.lessons == nullptr) return;
    // Set before the call, so a notification arriving during it cannot record the visit twice.
    recorded_ = true;
    discard(request_.lessons->progress().record(_practice(finished)));
}

void WorkoutRunPage::answer(bool yes) {
    if (!checking()) return;
    // Recording first sets recorded_, so close() adds no second practice.
    _record(yes);
    close();
}

void WorkoutRunPage::close() {
    if (closed_) return;
    // Set before anything else, so a repeated or nested call returns at once.
    closed_ = true;
    disconnect(runConnection_);
    disconnect(lessonsConnection_);
    // Comes before the results are gathered: _practice() and bestTempos() below read the rounds
    // kept here.
    _stopListening(true);
    if (run_ && request_.lessons) {
        discard(run_->stop());
        std::optional<RunPosition> at;
        // A resume position is kept only for an unfinished run that got past its first round:
        // stopping at exercise 0, rep 2 keeps it, stopping at rep 0 hands over none.
        if (!run_->finished() && (run_->exercise() != 0 || run_->rep() != 0))
            at = RunPosition{run_->exercise(), run_->rep()};
        std::optional<Practice> practice;
        if (!recorded_) practice = _practice(std::nullopt);
        recorded_ = true;
        Progress::BestTempos best = bestTempos();
        Progress* progress = &request_.lessons->progress();
        const std::string lesson = request_.lesson.id;
        // Runs from the event loop, possibly after the page is gone, so it captures copies and not
        // the page. With progress as the context object, the call is dropped if progress is
        // destroyed first.
        QTimer::singleShot(0, progress, [progress, lesson, practice, at, best] {
            if (practice) discard(progress->record(*practice));
            discard(progress->setRun(lesson, at));
            discard(progress->reached(lesson, best));
        });
        // Disposed only after its figures were read. The object itself stays, so the getters can
        // still answer until the page is destroyed.
        run_->dispose();
    }
    // Calls the helper directly, because setFullScreen() refuses once closed_ is set.
    if (fullScreen_) _setSystemBars(false);
    emit closeWanted();
}

void WorkoutRunPage::bindTab(QQuickItem* item) {
    if (qobject_cast<TabView*>(item) == nullptr) return;
    // Listed once however often it is bound. A view that comes before the run is listed too, and
    // gets its exercise at a later _changed().
    if (std::find(tabViews_.begin(), tabViews_.end(), item) == tabViews_.end()) tabViews_.emplace_back(item);
    _bind(item);
}

void WorkoutRunPage::_bind(QQuickItem* item) {
    auto* view = qobject_cast<TabView*>(item);
    if (view == nullptr) return;
    const Exercise* exercise = _exercise();
    if (!exercise) return;
    // The view carries the index of the exercise it shows, so the tab is copied only when that
    // changes. An unset property reads as 0, the first exercise's index, which is why a missing
    // tab is tested as well.
    if (view->tab() == nullptr || view->property("exerciseIndex").toLongLong() != run_->exercise()) {
        view->setTab(std::make_shared<const Tab>(exercise->tab));
        view->setProperty("exerciseIndex", static_cast<qlonglong>(run_->exercise()));
    }
    view->setLoop(loopBand());
    // An empty map means listening with no bar judged yet; nullopt means listening is off.
    if (listening_) view->setHeard(listening_->heard().bars());
    else view->setHeard(std::nullopt);
    // The view may outlive the page, so its callbacks hold a guarded pointer; the cursor then
    // falls back to 0.
    QPointer<WorkoutRunPage> self = this;
    view->setCursorFunction([self] { return self && self->run_ ? self->run_->cursor() : 0.0; });
    if (!done() && !fullScreen_) {
        view->setOnTap([self](double at) {
            if (self) self->tapped(at);
        });
    } else {
        view->setOnTap({});
    }
}

}  // namespace ondrel::app
