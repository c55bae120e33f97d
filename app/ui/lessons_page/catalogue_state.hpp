#pragma once
// The catalogue page of the lessons section: the choices the user made (kind, instrument,
// subject, style, level, search text, the view and the home's filter panel), and everything the
// page shows from them, the lessons model and its practice history: the notice shown when no
// catalogue can be had, the bar, the home (continue card, ready tiles, subject groups) or its
// search results, the list with its filters, and the notices at the end. lessons_page.qml and its
// parts draw it; every rule and text lives here.
//
// The page rebuilds whenever the lessons model or its progress notifies and on every change of
// a choice. Runs on the UI thread.
#include "app/lessons/catalogue.hpp"
#include "app/lessons/journey.hpp"
#include "app/lessons/progress.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

namespace ondrel::app {

class Lessons;
class S;

// The choices the list and the home filter on (the language is the lessons model's).
struct CatalogueChoices {
    std::optional<LessonKind> kind;
    std::optional<std::string> instrument;
    std::optional<std::string> subject;
    std::optional<std::string> style;
    std::optional<Level> level;
    QString search;

    // The home shows its search results: a search text that is not blank, or any of instrument,
    // subject, style and level set (the kind does not count).
    bool filtering() const;
};

// The values the filters offer, worked out from the catalogue and its curriculum.
struct OfferedValues {
    std::vector<LessonKind> kinds;          // in the kinds' order, those some lesson has
    std::vector<std::string> languages;     // sorted; a lesson naming none counts as "en"
    std::vector<std::string> instruments;   // of lessons and nodes, sorted
    std::vector<std::string> subjects;      // of lessons and the curriculum, sorted
    std::vector<std::string> styles;        // of lessons and nodes, sorted
    std::vector<Level> levels;              // in the levels' order, those of some lesson or node
};
OfferedValues offeredValues(const Catalogue& catalogue);

// An instrument's or a style's key as a label: cut at every "-" and "_", each piece with its
// first letter in capitals, joined by blanks ("steel-string_acoustic" is "Steel String Acoustic").
QString keyLabel(const QString& key);

// The list's test of a lesson, in this order: kind, instrument (a lesson naming none stays),
// subject, style, level, language (none chosen keeps all), then the search text in small letters
// and trimmed within "title author level-label tags".
bool lessonPasses(const S& texts, const CatalogueChoices& choices, const std::optional<std::string>& language,
                  const LessonItem& lesson);
// The home's test of a curriculum node (neither kind nor language counts).
bool nodePasses(const S& texts, const CatalogueChoices& choices, const CurriculumNode& node, const Journey& journey);

// Where a lesson was left: "exercise i of n" for a kept run position, else "step i of n" for a
// step position of a lesson with theory steps, else none.
std::optional<QString> whereOf(const Progress& progress, const S& texts, const LessonItem& lesson);

// The card's status line: "Done · YYYY-MM-DD" when completed on a known date, else "In progress ·
// <where>", else "In progress" when started and "Not started" when not.
QString cardStatus(const S& texts, bool completed, const std::optional<Moment>& completedAt,
                   const std::optional<QString>& where, bool started);
// The card's meta line: kind, level and length ("{n} days" for a program, else "{n} min"), and the
// author when there is one, joined by " · ".
QString cardMeta(const S& texts, const LessonItem& lesson);

// What a NodeTile (node_tile.qml) shows of a curriculum node: id, title (the lesson's, else the
// node's), hasLesson, lessonId, standing (standingName), meta (the subject's label first when
// subject is true, then lessonMeta, then "Coming soon" without a lesson) and doFirst (the unmet
// prerequisites' titles unless the node is done, else "").
QVariantMap nodeTileOf(const S& texts, const Journey& journey, const CurriculumNode& node, bool subject = false);

// The columns of the ready tiles and the subject cards: n = max(1, ⌊(W + 10)/(m + 10)⌋) a row,
// each (W − (n − 1) × 10)/n wide, 10 apart.
inline constexpr double columnGap = 10;
inline constexpr double tileWidth = 345;
inline constexpr double subjectCardWidth = 264;
int columnCount(double width, double least);
double columnItemWidth(double width, double least);

// The fixed subject groups of the home: (label, subject keys in order).
struct SubjectGroup {
    const char* label;
    std::vector<const char*> subjects;
};
const std::vector<SubjectGroup>& subjectGroups();

// The page that opens a lesson of a kind: "lesson" (theory, workout), "program", "song", or ""
// (master class).
QString pageOfKind(LessonKind kind);

class CatalogueState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* lessons READ lessonsObject WRITE setLessons NOTIFY lessonsChanged)
    // Choices: kind and level as their index in the enumeration, or -1 for none; texts "" for none.
    Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(QString instrument READ instrument WRITE setInstrument NOTIFY changed)
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY changed)
    Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY changed)
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(bool filtersShown READ filtersShown WRITE setFiltersShown NOTIFY changed)
    Q_PROPERTY(bool viewPicked READ viewPicked NOTIFY changed)

    // What shows.
    Q_PROPERTY(bool unavailable READ unavailable NOTIFY changed)
    Q_PROPERTY(bool fetching READ fetching NOTIFY changed)
    Q_PROPERTY(QString unavailableText READ unavailableText NOTIFY changed)
    // Trying again can bring the lessons (false in a build without an account server).
    Q_PROPERTY(bool canTryAgain READ canTryAgain NOTIFY changed)
    Q_PROPERTY(bool home READ home NOTIFY changed)
    Q_PROPERTY(bool viewSwitch READ viewSwitch NOTIFY changed)
    Q_PROPERTY(bool filtering READ filtering NOTIFY changed)
    Q_PROPERTY(bool filtersSelected READ filtersSelected NOTIFY changed)
    Q_PROPERTY(int practisedMinutes READ practisedMinutes NOTIFY changed)
    Q_PROPERTY(QString practisedShort READ practisedShort NOTIFY changed)
    Q_PROPERTY(QString practisedLong READ practisedLong NOTIFY changed)
    // The continue card ({} when none): id, title, meta, summary, status, completed.
    Q_PROPERTY(QVariantMap continueCard READ continueCard NOTIFY changed)
    Q_PROPERTY(QString readyHeading READ readyHeading NOTIFY changed)
    // Tiles: id, title, hasLesson, lessonId, standing, meta, doFirst.
    Q_PROPERTY(QVariantList readyTiles READ readyTiles NOTIFY changed)
    // Groups: label, subjects (key, label, glyph, done, total, doneText).
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(QString foundText READ foundText NOTIFY changed)
    Q_PROPERTY(QVariantList resultTiles READ resultTiles NOTIFY changed)
    // The list.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(bool noMatch READ noMatch NOTIFY changed)
    // Drop-downs: key, all, labels (the "all" text first), index (0 for none).
    Q_PROPERTY(QVariantList filters READ filters NOTIFY changed)
    Q_PROPERTY(QVariantMap languageFilter READ languageFilter NOTIFY changed)
    // Chips: label, kind (-1 for "All"), selected.
    Q_PROPERTY(QVariantList kindChips READ kindChips NOTIFY changed)
    Q_PROPERTY(QString progressNotice READ progressNotice NOTIFY changed)
    Q_PROPERTY(QString problemsNotice READ problemsNotice NOTIFY changed)
    // The least widths of a ready tile and of a subject card in their columns.
    Q_PROPERTY(qreal tileLeast READ tileLeast CONSTANT)
    Q_PROPERTY(qreal subjectLeast READ subjectLeast CONSTANT)
  public:
    explicit CatalogueState(QObject* parent = nullptr);

    QObject* lessonsObject() const;
    void setLessons(QObject* lessons);
    void setLessons(Lessons* lessons);

    int kind() const { return choices_.kind ? static_cast<int>(*choices_.kind) : -1; }
    void setKind(int kind);
    QString instrument() const;
    void setInstrument(const QString& value);
    QString subject() const;
    void setSubject(const QString& value);
    QString style() const;
    void setStyle(const QString& value);
    int level() const { return choices_.level ? static_cast<int>(*choices_.level) : -1; }
    void setLevel(int level);
    const QString& searchText() const { return choices_.search; }
    void setSearchText(const QString& text);
    bool filtersShown() const { return filtersShown_; }
    void setFiltersShown(bool shown);
    bool viewPicked() const { return view_.has_value(); }
    const CatalogueChoices& choices() const { return choices_; }

    bool unavailable() const { return unavailable_; }
    bool fetching() const { return fetching_; }
    const QString& unavailableText() const { return unavailableText_; }
    bool canTryAgain() const;
    bool home() const { return home_; }
    bool viewSwitch() const { return viewSwitch_; }
    bool filtering() const { return choices_.filtering(); }
    bool filtersSelected() const;
    int practisedMinutes() const { return minutes_; }
    QString practisedShort() const;
    QString practisedLong() const;
    const QVariantMap& continueCard() const { return continueCard_; }
    const QString& readyHeading() const { return readyHeading_; }
    const QVariantList& readyTiles() const { return readyTiles_; }
    const QVariantList& groups() const { return groups_; }
    const QString& foundText() const { return foundText_; }
    const QVariantList& resultTiles() const { return resultTiles_; }
    const QVariantList& cards() const { return cards_; }
    bool noMatch() const { return noMatch_; }
    const QVariantList& filters() const { return filters_; }
    const QVariantMap& languageFilter() const { return languageFilter_; }
    const QVariantList& kindChips() const { return kindChips_; }
    const QString& progressNotice() const { return progressNotice_; }
    const QString& problemsNotice() const { return problemsNotice_; }
    static qreal tileLeast() { return tileWidth; }
    static qreal subjectLeast() { return subjectCardWidth; }

    // Picks the home (true) or the list (false).
    Q_INVOKABLE void pickView(bool home);
    // Chooses the item at index of a drop-down ("instrument", "subject", "style", "level"); 0 is
    // its "all" item.
    Q_INVOKABLE void chooseFilter(const QString& key, int index);
    // The language drop-down: 0 clears the lessons model's language, else chooses that language.
    Q_INVOKABLE void chooseLanguage(int index);
    // Starts a catalogue refresh (the "Try again" button); not awaited.
    Q_INVOKABLE void tryAgain();
    // The page that opens the lesson: "lesson", "program", "song", or "" (master class, unknown).
    Q_INVOKABLE QString pageOf(const QString& lessonId) const;
    // The screen's logical width shows the bar's title and the segments' icons.
    Q_INVOKABLE static bool wide(qreal width) { return width >= 600; }
    Q_INVOKABLE static int columns(qreal width, qreal least) { return columnCount(width, least); }
    Q_INVOKABLE static qreal itemWidth(qreal width, qreal least) { return columnItemWidth(width, least); }

    // Works everything out afresh (also called on every change the page follows).
    void rebuild();

  signals:
    void changed();
    void lessonsChanged();

  private:
    QVariantMap cardOf(const S& texts, const LessonItem& lesson, bool started) const;
    void buildHome(const S& texts, const Catalogue& catalogue, const LessonItem* last);
    void buildList(const S& texts, const Catalogue& catalogue, const LessonItem* last, const OfferedValues& offered);
    void clearShown();

    QPointer<Lessons> lessons_;
    QMetaObject::Connection lessonsLink_;
    QMetaObject::Connection progressLink_;
    CatalogueChoices choices_;
    std::optional<bool> view_;
    bool filtersShown_ = false;

    bool unavailable_ = false;
    bool fetching_ = false;
    QString unavailableText_;
    bool home_ = false;
    bool viewSwitch_ = false;
    int minutes_ = 0;
    QVariantMap continueCard_;
    QString readyHeading_;
    QVariantList readyTiles_;
    QVariantList groups_;
    QString foundText_;
    QVariantList resultTiles_;
    QVariantList cards_;
    bool noMatch_ = false;
    QVariantList filters_;
    QVariantMap languageFilter_;
    QVariantList kindChips_;
    QString progressNotice_;
    QString problemsNotice_;
    OfferedValues offered_;
};

}  // namespace ondrel::app
