/*
 * Turns the catalogue, the learner's progress and the reader's choices into ready-made texts and
 * maps for QML. Setters store a choice and call rebuild, which clears what was shown, reads the
 * lessons object afresh, fills either the home (curriculum nodes by subject) or the list (lesson
 * cards), and emits changed. The free functions decide what passes a filter and how a lesson is
 * worded, so both views share the same rules. The language choice is kept by the lessons object
 * instead of here. The offered values are kept between rebuilds because the drop-downs report a
 * mere index, which is looked up in them.
 */
#include "app/ui/lessons_page/catalogue_state.hpp"

#include "app/l10n/strings.hpp"
#include "app/lessons/lessons.hpp"
#include "app/ui/lessons_page/journey_marks.hpp"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <set>

namespace ondrel::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// These arrays fix the order in which kinds and levels are offered. A value missing from its array
// is not offered, even if lessons have it.
constexpr LessonKind allKinds[] = {LessonKind::theory, LessonKind::workout, LessonKind::program, LessonKind::song,
                                   LessonKind::masterclass};
constexpr Level allLevels[] = {Level::foundations, Level::intermediate, Level::proficient, Level::advanced};

bool contains(const std::vector<std::string>& values, const std::string& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

std::vector<std::string> sorted(const std::set<std::string>& values) { return {values.begin(), values.end()}; }

// An empty string means no choice, so it must not become a filter for an empty key that hardly any
// lesson would pass.
std::optional<std::string> textChoice(const QString& value) {
    if (value.isEmpty()) return std::nullopt;
    return value.toStdString();
}

// The searched text is lowercased too, so case does not matter. A search of blanks alone becomes
// empty and filters nothing.
QString searchKey(const QString& search) { return search.trimmed().toLower(); }

QString dateOf(const Moment& at) {
    return QDateTime::fromMSecsSinceEpoch(at.micros / 1000, Qt::LocalTime).date().toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

// The kind is not counted: curriculum nodes are not filtered by it, so a chosen kind alone leaves
// the home in its unfiltered form.
bool CatalogueChoices::filtering() const {
    return !search.trimmed().isEmpty() || instrument || subject || style || level;
}

// Gathers the values in sets, so each is offered once and the strings come out sorted by key, not
// by the label shown. Curriculum nodes add their own values, even when they have no lesson,
// because the home filters nodes by the same choices.
OfferedValues offeredValues(const Catalogue& catalogue) {
    OfferedValues out;
    std::set<LessonKind> kinds;
    std::set<Level> levels;
    std::set<std::string> languages, instruments, subjects, styles;
    for (const LessonItem& lesson : catalogue.items) {
        kinds.insert(lesson.kind);
        levels.insert(lesson.level);
        // A lesson without a language counts as "en". lessonPasses applies the same rule, and the
        // two must agree, or choosing "en" would miss these lessons.
        languages.insert(lesson.language.empty() ? std::string("en") : lesson.language);
        instruments.insert(lesson.instruments.begin(), lesson.instruments.end());
        subjects.insert(lesson.subjects.begin(), lesson.subjects.end());
        styles.insert(lesson.styles.begin(), lesson.styles.end());
    }
    for (const CurriculumNode& node : catalogue.curriculum.nodes()) {
        levels.insert(node.level);
        instruments.insert(node.instruments.begin(), node.instruments.end());
        styles.insert(node.styles.begin(), node.styles.end());
    }
    for (const std::string& subject : catalogue.curriculum.subjects()) subjects.insert(subject);
    for (LessonKind kind : allKinds)
        if (kinds.count(kind)) out.kinds.push_back(kind);
    for (Level level : allLevels)
        if (levels.count(level)) out.levels.push_back(level);
    out.languages = sorted(languages);
    out.instruments = sorted(instruments);
    out.subjects = sorted(subjects);
    out.styles = sorted(styles);
    return out;
}

// Makes a label from a key: "ear-training" becomes "Ear Training". Two separators in a row leave
// an empty piece, so "a--b" gives two spaces between the letters.
QString keyLabel(const QString& key) {
    QStringList pieces;
    QString piece;
    const auto close = [&] {
        // An empty piece has no first character to raise, hence the check before indexing.
        if (!piece.isEmpty()) piece[0] = piece[0].toUpper();
        pieces << piece;
        piece.clear();
    };
    for (QChar c : key) {
        if (c == u'-' || c == u'_') close();
        else piece += c;
    }
    close();
    return pieces.join(u' ');
}

// Every choice that is set must hold. A lesson that names no instrument suits any instrument and
// passes that filter, but one without subjects or styles fails a choice of those.
bool lessonPasses(const S& texts, const CatalogueChoices& choices, const std::optional<std::string>& language,
                  const LessonItem& lesson) {
    if (choices.kind && *choices.kind != lesson.kind) return false;
    if (choices.instrument && !lesson.instruments.empty() && !contains(lesson.instruments, *choices.instrument))
        return false;
    if (choices.subject && !contains(lesson.subjects, *choices.subject)) return false;
    if (choices.style && !contains(lesson.styles, *choices.style)) return false;
    if (choices.level && *choices.level != lesson.level) return false;
    if (language && *language != (lesson.language.empty() ? std::string("en") : lesson.language)) return false;
    const QString search = searchKey(choices.search);
    if (search.isEmpty()) return true;
    QStringList tags;
    for (const std::string& tag : lesson.tags) tags << qs(tag);
    // The search is one substring, not separate words: "slow blues" needs both words side by side
    // in this order. As the fields are joined by spaces, a match may also run from the end of one
    // into the next.
    const QString text = QStringList{qs(lesson.title), qs(lesson.author), texts.level(lesson.level), tags.join(u' ')}
                             .join(u' ')
                             .toLower();
    return text.contains(search);
}

// The node counterpart of lessonPasses, with the same leniency for a missing instrument. A node
// has one subject, so that is compared directly. The kind and the language are not looked at here.
bool nodePasses(const S& texts, const CatalogueChoices& choices, const CurriculumNode& node, const Journey& journey) {
    if (choices.instrument && !node.instruments.empty() && !contains(node.instruments, *choices.instrument))
        return false;
    if (choices.subject && *choices.subject != node.subject) return false;
    if (choices.style && !contains(node.styles, *choices.style)) return false;
    if (choices.level && *choices.level != node.level) return false;
    const QString search = searchKey(choices.search);
    if (search.isEmpty()) return true;
    // Null for a node that has no lesson yet; it can still be found by its own title, subject,
    // level and styles.
    const LessonItem* lesson = journey.lesson(node);
    QStringList parts{qs(node.title), lesson != nullptr ? qs(lesson->title) : QString(),
                      texts.subject(qs(node.subject)), texts.level(node.level)};
    for (const std::string& style : node.styles) parts << qs(style);
    if (lesson != nullptr)
        for (const std::string& tag : lesson->tags) parts << qs(tag);
    return parts.join(u' ').toLower().contains(search);
}

// Says where the learner stopped. A kept run comes before a reading step, and both are stored from
// zero but shown from one: exercise 2 of 5 reads as 3 of 5. An empty result means no place is
// kept, which rebuild also uses to decide whether a completed lesson can be continued.
std::optional<QString> whereOf(const Progress& progress, const S& texts, const LessonItem& lesson) {
    if (const RunPosition* run = progress.runs().find(lesson.id))
        return texts.whereExercise(static_cast<int>(run->exercise + 1), static_cast<int>(lesson.exercises.size()));
    if (const std::int64_t* step = progress.positions().find(lesson.id); step != nullptr && !lesson.steps.empty())
        return texts.whereStep(static_cast<int>(*step + 1), static_cast<int>(lesson.steps.size()));
    return std::nullopt;
}

// The first that applies wins: a completion with a known time, then a place to resume, then the
// started flag. A lesson being repeated thus still shows its completion date.
QString cardStatus(const S& texts, bool completed, const std::optional<Moment>& completedAt,
                   const std::optional<QString>& where, bool started) {
    if (completed && completedAt) return texts.lessonsDoneOn(dateOf(*completedAt));
    if (where) return texts.inProgressAt(*where);
    return started ? texts.lessonsInProgress() : texts.lessonsNotStarted();
}

QString cardMeta(const S& texts, const LessonItem& lesson) {
    QStringList parts{texts.kindOne(lesson.kind), texts.level(lesson.level),
                      lesson.kind == LessonKind::program ? texts.programDays(static_cast<int>(lesson.days.size()))
                                                         : texts.lessonsMin(lesson.minutes())};
    if (!lesson.author.empty()) parts << qs(lesson.author);
    return parts.join(QStringLiteral(" · "));
}

// n columns need n * least + (n - 1) * gap, so adding one gap to the width lets a plain division
// count them. With a gap of 10 and a least width of 100, a width of 320 gives 330 / 110 = 3
// columns and 319 gives 2. A width below the least still gives one column.
int columnCount(double width, double least) {
    return std::max(1, static_cast<int>(std::floor((width + columnGap) / (least + columnGap))));
}

// Shares out what the gaps leave, so the columns fill the row exactly: in the example above, (320
// - 20) / 3 = 100. A single column takes the whole width, even when that is less than the least.
double columnItemWidth(double width, double least) {
    const int n = columnCount(width, least);
    return (width - (n - 1) * columnGap) / n;
}

// Built on first use and kept until the program ends, so the returned reference stays valid. A
// curriculum subject missing from this table is not lost: buildHome puts it in an extra group at
// the end.
const std::vector<SubjectGroup>& subjectGroups() {
    static const std::vector<SubjectGroup> groups{
        {"Music foundations", {"rhythm", "theory", "ear-training", "reading"}},
        {"Guitar", {"technique", "fretboard", "caged", "scales", "chords", "arpeggios", "improvisation", "tone"}},
        {"Styles", {"styles", "repertoire"}},
        {"Voice", {"voice", "combined"}},
    };
    return groups;
}

// An empty name means there is no page to open. Without a default case, compilers can warn when a
// new kind is left out here; the last return covers a value outside the enum.
QString pageOfKind(LessonKind kind) {
    switch (kind) {
    case LessonKind::theory:
    case LessonKind::workout: return QStringLiteral("lesson");
    case LessonKind::program: return QStringLiteral("program");
    case LessonKind::song: return QStringLiteral("song");
    case LessonKind::masterclass: return {};
    }
    return {};
}

// Describes a node whether or not its lesson exists. The lesson's title is preferred to the node's
// own; without a lesson the id is empty and the meta line says it is coming soon.
QVariantMap nodeTileOf(const S& texts, const Journey& journey, const CurriculumNode& node, bool subject) {
    const LessonItem* lesson = journey.lesson(node);
    const Standing standing = journey.standing(node);
    QString meta = subject ? subjectAndMeta(texts, lesson, node) : lessonMeta(texts, lesson, node);
    if (lesson == nullptr) meta += QStringLiteral(" · ") + texts.lessonsComingSoon();
    QString doFirst;
    // A done node names no prerequisites, even if some of them are still unmet.
    if (standing != Standing::done) {
        QStringList titles;
        for (const CurriculumNode* before : journey.unmet(node)) titles << qs(before->title);
        if (!titles.isEmpty()) doFirst = texts.lessonsDoFirst(titles.join(QStringLiteral(", ")));
    }
    return {{QStringLiteral("id"), qs(node.id)},
            {QStringLiteral("title"), lesson != nullptr ? qs(lesson->title) : qs(node.title)},
            {QStringLiteral("hasLesson"), lesson != nullptr},
            {QStringLiteral("lessonId"), lesson != nullptr ? qs(lesson->id) : QString()},
            {QStringLiteral("standing"), standingName(standing)},
            {QStringLiteral("meta"), meta},
            {QStringLiteral("doFirst"), doFirst}};
}

// ---- the page's state ----

CatalogueState::CatalogueState(QObject* parent) : QObject(parent) {}

QObject* CatalogueState::lessonsObject() const { return lessons_.data(); }

// An object of another type casts to null and so detaches the page, just as passing null does.
void CatalogueState::setLessons(QObject* lessons) { setLessons(qobject_cast<Lessons*>(lessons)); }

void CatalogueState::setLessons(Lessons* lessons) {
    if (lessons == lessons_) return;
    // Both old links go before the pointer changes, so a replaced object can no longer trigger
    // rebuilds here.
    disconnect(lessonsLink_);
    disconnect(progressLink_);
    lessons_ = lessons;
    if (lessons != nullptr) {
        lessonsLink_ = connect(lessons, &Lessons::changed, this, &CatalogueState::rebuild);
        progressLink_ = connect(&lessons->progress(), &Progress::changed, this, &CatalogueState::rebuild);
    }
    emit lessonsChanged();
    rebuild();
}

// Takes the number of the enum value; -1, which the "all" chip carries, and anything else out of
// range clear the choice. The check treats masterclass as the last kind, so a kind added after it
// would be read as no choice until this bound is moved.
void CatalogueState::setKind(int kind) {
    choices_.kind = kind >= 0 && kind <= static_cast<int>(LessonKind::masterclass)
                        ? std::optional<LessonKind>(static_cast<LessonKind>(kind))
                        : std::nullopt;
    rebuild();
}
QString CatalogueState::instrument() const { return choices_.instrument ? qs(*choices_.instrument) : QString(); }
void CatalogueState::setInstrument(const QString& value) {
    choices_.instrument = textChoice(value);
    rebuild();
}
QString CatalogueState::subject() const { return choices_.subject ? qs(*choices_.subject) : QString(); }
void CatalogueState::setSubject(const QString& value) {
    choices_.subject = textChoice(value);
    rebuild();
}
QString CatalogueState::style() const { return choices_.style ? qs(*choices_.style) : QString(); }
void CatalogueState::setStyle(const QString& value) {
    choices_.style = textChoice(value);
    rebuild();
}
// The number is the enum value itself, not a place in the offered list as chooseFilter takes it.
// The upper bound relies on advanced being the last level.
void CatalogueState::setLevel(int level) {
    choices_.level = level >= 0 && level <= static_cast<int>(Level::advanced)
                         ? std::optional<Level>(static_cast<Level>(level))
                         : std::nullopt;
    rebuild();
}
// Keeps the text as typed, blanks included, and leaves trimming to the comparison, so a bound text
// field is not changed under the reader's hands. Equal text is ignored, which spares a rebuild.
void CatalogueState::setSearchText(const QString& text) {
    if (text == choices_.search) return;
    choices_.search = text;
    rebuild();
}
void CatalogueState::setFiltersShown(bool shown) {
    if (shown == filtersShown_) return;
    filtersShown_ = shown;
    rebuild();
}
// Until this is called, rebuild chooses the view by whether the curriculum has nodes. Afterwards
// the pick holds, also when the catalogue changes.
void CatalogueState::pickView(bool home) {
    view_ = home;
    rebuild();
}

// True while the panel is open, or when drop-down choices narrow the page with no search text.
// With a search typed and the panel closed it is false, even if a filter is set.
bool CatalogueState::filtersSelected() const {
    return filtersShown_ || (choices_.search.trimmed().isEmpty() &&
                             (choices_.instrument || choices_.subject || choices_.style || choices_.level));
}

QString CatalogueState::practisedShort() const { return S::of(this).lessonsMin(minutes_); }
QString CatalogueState::practisedLong() const { return S::of(this).lessonsMinutesPractised(minutes_); }

// The index belongs to the labels built by the last rebuild, so it must be resolved against
// offered_ from that same rebuild, before the new one replaces it. An unknown key changes no
// choice.
void CatalogueState::chooseFilter(const QString& key, int index) {
    const auto pick = [index](const std::vector<std::string>& values) -> std::optional<std::string> {
        // Index 0 is the "all" entry, so the values are shifted by one: with {bass, guitar}, index
        // 2 gives guitar. Index 0 or one past the end clears the choice.
        if (index <= 0 || index > static_cast<int>(values.size())) return std::nullopt;
        return values[static_cast<std::size_t>(index - 1)];
    };
    if (key == u"instrument") choices_.instrument = pick(offered_.instruments);
    else if (key == u"subject") choices_.subject = pick(offered_.subjects);
    else if (key == u"style") choices_.style = pick(offered_.styles);
    else if (key == u"level")
        choices_.level = index > 0 && index <= static_cast<int>(offered_.levels.size())
                             ? std::optional<Level>(offered_.levels[static_cast<std::size_t>(index - 1)])
                             : std::nullopt;
    rebuild();
}

// Does not rebuild by itself: the language belongs to the lessons object, and the page follows
// when that object signals a change. Index 0 or one out of range hands over no code, which lets
// every language through.
void CatalogueState::chooseLanguage(int index) {
    if (!lessons_) return;
    std::optional<std::string> code;
    if (index > 0 && index <= static_cast<int>(offered_.languages.size()))
        code = offered_.languages[static_cast<std::size_t>(index - 1)];
    lessons_->setLanguage(std::move(code));
}

void CatalogueState::tryAgain() {
    if (lessons_) lessons_->refreshCatalogue();
}

// Empty without lessons, for an id not in the catalogue, and for a kind that has no page, so the
// caller need only test for an empty name.
QString CatalogueState::pageOf(const QString& lessonId) const {
    if (!lessons_) return {};
    const LessonItem* lesson = lessons_->catalogue().item(lessonId.toStdString());
    return lesson != nullptr ? pageOfKind(lesson->kind) : QString();
}

// Reads lessons_ without a check, so call it only where that is known to be set, as rebuild makes
// sure before it builds anything.
QVariantMap CatalogueState::cardOf(const S& texts, const LessonItem& lesson, bool started) const {
    const Progress& progress = lessons_->progress();
    const bool completed = progress.completed(lesson.id);
    return {{QStringLiteral("id"), qs(lesson.id)},
            {QStringLiteral("title"), qs(lesson.title)},
            {QStringLiteral("meta"), cardMeta(texts, lesson)},
            {QStringLiteral("summary"), qs(lesson.summary)},
            {QStringLiteral("status"), cardStatus(texts, completed, progress.completedAt(lesson.id),
                                                  whereOf(progress, texts, lesson), started)},
            {QStringLiteral("completed"), completed}};
}

// The lists are filled by appending, so without this each rebuild would add a second copy of every
// tile and card. The plain flags and numbers are reset in rebuild.
void CatalogueState::clearShown() {
    continueCard_.clear();
    readyHeading_.clear();
    readyTiles_.clear();
    groups_.clear();
    foundText_.clear();
    resultTiles_.clear();
    cards_.clear();
    noMatch_ = false;
    filters_.clear();
    languageFilter_.clear();
    kindChips_.clear();
    progressNotice_.clear();
    problemsNotice_.clear();
}

// unavailable_ comes from the last rebuild and is set only for an empty catalogue, so a failed
// refresh behind lessons already shown does not offer a retry here.
bool CatalogueState::canTryAgain() const { return unavailable_ && !fetching_ && lessons_ && lessons_->hasServer(); }

// Resets everything first, so that each early return leaves a consistent empty page. Every way out
// emits changed, since the properties were cleared in any case.
void CatalogueState::rebuild() {
    clearShown();
    const S texts = S::of(this);
    unavailable_ = false;
    fetching_ = false;
    unavailableText_.clear();
    home_ = false;
    viewSwitch_ = false;
    minutes_ = 0;
    offered_ = {};
    if (!lessons_) {
        emit changed();
        return;
    }
    const Catalogue& catalogue = lessons_->catalogue();
    const Progress& progress = lessons_->progress();
    minutes_ = static_cast<int>(progress.total().count() / 60);

    // Lessons already at hand stay on show while a refresh runs or after it fails. An empty
    // catalogue with neither a refresh nor a failure goes on as a normal page without matches.
    if (catalogue.items.empty() && (lessons_->refreshing() || lessons_->failure())) {
        unavailable_ = true;
        fetching_ = lessons_->refreshing();
        // Fetching is tested first, so a retry hides the earlier failure. It also guards the
        // failure read below: when no refresh runs, the condition above guarantees that a failure
        // is present.
        if (fetching_) unavailableText_ = texts.lessonsFetching();
        else if (!lessons_->hasServer()) unavailableText_ = texts.lessonsNoServer();
        else if (lessons_->failure()->offline()) unavailableText_ = texts.lessonsNeedConnection();
        else unavailableText_ = texts.lessonsServerTrouble();
        emit changed();
        return;
    }

    const bool anyNode = !catalogue.curriculum.isEmpty();
    viewSwitch_ = anyNode;
    home_ = view_.value_or(anyNode);
    offered_ = offeredValues(catalogue);

    // The filter drop-downs, shown by the list and the home's panel.
    const auto dropDown = [](const QString& key, const QString& all, const QStringList& labels, int index) {
        // The "all" text is put in front of the labels, which makes index 0 mean no choice.
        // chooseFilter undoes this shift, so the two must change together.
        return QVariantMap{{QStringLiteral("key"), key},
                           {QStringLiteral("all"), all},
                           {QStringLiteral("labels"), QStringList{all} + labels},
                           {QStringLiteral("index"), index}};
    };
    // The reverse of the lookup in chooseFilter: guitar in {bass, guitar} gives 2. No choice, or a
    // value that is not offered, gives 0.
    const auto indexOf = [](const std::vector<std::string>& values, const std::optional<std::string>& chosen) {
        if (!chosen) return 0;
        const auto at = std::find(values.begin(), values.end(), *chosen);
        return at == values.end() ? 0 : static_cast<int>(at - values.begin()) + 1;
    };
    QStringList instruments, subjects, styles, levels;
    for (const std::string& v : offered_.instruments) instruments << keyLabel(qs(v));
    for (const std::string& v : offered_.subjects) subjects << texts.subject(qs(v));
    for (const std::string& v : offered_.styles) styles << keyLabel(qs(v));
    for (Level v : offered_.levels) levels << texts.level(v);
    int levelIndex = 0;
    for (std::size_t i = 0; i < offered_.levels.size(); ++i)
        if (choices_.level == offered_.levels[i]) levelIndex = static_cast<int>(i) + 1;
    filters_ << dropDown(QStringLiteral("instrument"), texts.lessonsAllInstruments(), instruments,
                         indexOf(offered_.instruments, choices_.instrument));
    filters_ << dropDown(QStringLiteral("subject"), texts.lessonsAllSubjects(), subjects,
                         indexOf(offered_.subjects, choices_.subject));
    // Left out when there are no styles, so the drop-downs must be told apart by their key and not
    // by their position.
    if (!offered_.styles.empty())
        filters_ << dropDown(QStringLiteral("style"), texts.lessonsAllStyles(), styles,
                             indexOf(offered_.styles, choices_.style));
    filters_ << dropDown(QStringLiteral("level"), texts.lessonsAllLevels(), levels, levelIndex);

    // Points into the catalogue and serves this rebuild only. It is null when nothing was opened
    // yet or the id is no longer in the catalogue.
    const LessonItem* last = lessons_->lastItem() ? catalogue.item(*lessons_->lastItem()) : nullptr;
    // A lesson done and left at no step or exercise has nothing to continue: it is offered no more.
    if (last != nullptr && progress.completed(last->id) && !whereOf(progress, texts, *last)) last = nullptr;
    // The last opened lesson counts as started even if no step was kept. When it was dropped
    // above, the views below get null too and do not treat it as the lesson in hand.
    if (last != nullptr) continueCard_ = cardOf(texts, *last, true);
    if (home_) buildHome(texts, catalogue, last);
    else buildList(texts, catalogue, last, offered_);

    if (progress.problem())
        progressNotice_ = progress.setAside() ? texts.lessonsProgressSetAside() : texts.lessonsProgressWarning();
    if (!catalogue.problems.empty()) {
        // Each line names what is left out and why, in the reader's English: a workout left out
        // for the theory lesson it names tells so itself.
        QStringList lines;
        for (const std::string& problem : catalogue.problems) lines << qs(problem);
        problemsNotice_ = texts.lessonsNotAvailable(lines.join(QStringLiteral("; ")));
    }
    emit changed();
}

void CatalogueState::buildHome(const S& texts, const Catalogue& catalogue, const LessonItem* last) {
    const Progress& progress = lessons_->progress();
    // The callback holds progress by reference, so the journey must not outlive this call.
    const Journey journey(catalogue, [&progress](const std::string& id) { return progress.completed(id); });
    const std::vector<CurriculumNode>& nodes = catalogue.curriculum.nodes();
    // With a filter or search set, a flat list of results replaces the ready tiles and the subject
    // groups. The count is taken against all nodes, such as 3 of 40, and none found sets the
    // no-match flag.
    if (choices_.filtering()) {
        int found = 0;
        for (const CurriculumNode& node : nodes) {
            if (!nodePasses(texts, choices_, node, journey)) continue;
            ++found;
            resultTiles_ << nodeTileOf(texts, journey, node, true);
        }
        foundText_ = texts.lessonsFoundOf(found, static_cast<int>(nodes.size()));
        noMatch_ = found == 0;
        return;
    }
    const std::vector<const CurriculumNode*> ready =
        journey.readyNow(last != nullptr ? std::optional<std::string>(last->id) : std::nullopt);
    if (!ready.empty()) {
        readyHeading_ = journey.started() ? texts.lessonsReadyHeading() : texts.lessonsStartHereHeading();
        for (const CurriculumNode* node : ready) readyTiles_ << nodeTileOf(texts, journey, *node, true);
    }
    const auto subjectOf = [&](const QString& key) {
        const auto [done, total] = journey.progress(key.toStdString());
        return QVariantMap{{QStringLiteral("key"), key},
                           {QStringLiteral("label"), texts.subject(key)},
                           {QStringLiteral("glyph"), glyphText(subjectIcon(key))},
                           {QStringLiteral("done"), done},
                           {QStringLiteral("total"), total},
                           {QStringLiteral("doneText"), texts.lessonsDoneOf(done, total)}};
    };
    // Remembers the subjects placed in the fixed groups, so that the rest can be gathered below;
    // otherwise they would have no place on the home. The fixed subjects are listed even when the
    // curriculum has no node for them.
    std::set<std::string> named;
    for (const SubjectGroup& group : subjectGroups()) {
        QVariantList subjects;
        for (const char* key : group.subjects) {
            named.insert(key);
            subjects << subjectOf(QString::fromLatin1(key));
        }
        groups_ << QVariantMap{{QStringLiteral("label"), texts.subjectGroup(QString::fromLatin1(group.label)).toUpper()},
                               {QStringLiteral("subjects"), subjects}};
    }
    QVariantList others;
    for (const std::string& subject : catalogue.curriculum.subjects())
        if (!named.count(subject)) others << subjectOf(qs(subject));
    if (!others.isEmpty())
        groups_ << QVariantMap{{QStringLiteral("label"), texts.lessonsOtherGroup().toUpper()},
                               {QStringLiteral("subjects"), others}};
}

// Fills the list view. Unlike the home it also applies the kind and the language, the latter read
// from the lessons object and not from choices_.
void CatalogueState::buildList(const S& texts, const Catalogue& catalogue, const LessonItem* last,
                               const OfferedValues& offered) {
    const Progress& progress = lessons_->progress();
    const std::optional<std::string>& language = lessons_->language();
    QStringList languages;
    int languageIndex = 0;
    for (std::size_t i = 0; i < offered.languages.size(); ++i) {
        languages << qs(offered.languages[i]);
        if (language == offered.languages[i]) languageIndex = static_cast<int>(i) + 1;
    }
    languageFilter_ = {{QStringLiteral("key"), QStringLiteral("language")},
                       {QStringLiteral("all"), texts.lessonsAllLanguages()},
                       {QStringLiteral("labels"), QStringList{texts.lessonsAllLanguages()} + languages},
                       {QStringLiteral("index"), languageIndex}};
    // The -1 matches setKind, which takes a negative number as no choice.
    kindChips_ << QVariantMap{{QStringLiteral("label"), texts.lessonsAllKinds()},
                              {QStringLiteral("kind"), -1},
                              {QStringLiteral("selected"), !choices_.kind}};
    for (LessonKind kind : offered.kinds)
        kindChips_ << QVariantMap{{QStringLiteral("label"), texts.kind(kind)},
                                  {QStringLiteral("kind"), static_cast<int>(kind)},
                                  {QStringLiteral("selected"), choices_.kind == kind}};
    // Collected once, so that each card needs a lookup and not a walk through the whole log.
    // Unfinished practices count too, since they show that the lesson was begun.
    std::set<std::string> practised;
    for (const Practice& practice : progress.log()) practised.insert(practice.lesson);
    for (const LessonItem& lesson : catalogue.items) {
        if (!lessonPasses(texts, choices_, language, lesson)) continue;
        // A program is started once a run of it is kept, whatever lesson was opened last.
        const bool started = (last != nullptr && lesson.id == last->id) || progress.positions().contains(lesson.id) ||
                             practised.count(lesson.id) || progress.programs().contains(lesson.id);
        cards_ << cardOf(texts, lesson, started);
    }
    // Also true when the catalogue itself is empty, not only when the filters leave nothing.
    noMatch_ = cards_.isEmpty();
}

}  // namespace ondrel::app
