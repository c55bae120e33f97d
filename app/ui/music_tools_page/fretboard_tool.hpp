#pragma once
// The fretboard explorer: a pattern (scale, mode, triad or all twelve notes) from a root, on the
// whole neck inside a fret window or as one neck per fingering position, for a tuning and a capo.
// FretboardToolState holds every rule and text; FretboardToolModel gives it to fretboard_tool.qml.
// A lesson may fix controls: only the names in its control set stay free.
#include "app/lessons/music_tools.hpp"
#include "app/ui/fretboard_view/fretboard_view.hpp"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ondrel::app {

class S;

// What a tool starts from; read once, when the tool is made.
struct FretboardInputs {
    int root = 0;
    int pattern = 0;
    FingeringSystem system = FingeringSystem::neck;
    int position = 0;  // ignored with the whole neck
    std::optional<std::vector<std::string>> tuning;
    int capo = 0;
    int firstFret = 0;
    int lastFret = 17;
    std::optional<std::set<QString>> controls;  // none: every control is free
};

struct TuningPreset {
    const char* name;
    std::vector<std::string> strings;
};
// Standard, Drop D, D standard, Open G; the fifth entry of the tuning list is the user's own.
const std::vector<TuningPreset>& tuningPresets();
inline constexpr int otherTuningIndex = 4;

// The seven modes of the major scale: name, step of the parent major, numeral, characteristic
// semitone.
struct ModeInfo {
    const char* name;
    int step;
    const char* numeral;
    int characteristic;
};
const std::array<ModeInfo, 7>& modeTable();

// The sharp name of a pitch class 0…11.
QString sharpName(int pitchClass);
// The control names of the fretboard tool, in the order the set-by-lesson line names them.
const std::vector<QString>& fretboardControls();
// "Set by the lesson: {names}." for the names of `order` that the set lacks; empty without a set
// or when it holds them all.
QString setByLessonLine(const S& texts, const std::optional<std::set<QString>>& controls,
                        const std::vector<QString>& order);

struct DegreeTag {
    int semitone = 0;
    QString label;     // degree, two spaces, note name
    QRgb colour = 0;   // the neck's colour of that degree
    bool border = false;  // the mode's characteristic note
};

struct ModeChoice {
    int mode = 0;
    QString label;  // "A Aeolian"
    bool selected = false;
};

struct ModesSection {
    int mode = 0;
    QString line;
    QString characteristic;
    std::vector<ModeChoice> choices;
};

class FretboardToolState {
public:
    explicit FretboardToolState(FretboardInputs inputs = {});

    int root() const { return root_; }
    int pattern() const { return pattern_; }
    FingeringSystem system() const { return system_; }
    int position() const { return position_; }
    const std::vector<std::string>& strings() const { return strings_; }
    bool otherTuning() const { return otherTuning_; }
    const QString& tuningText() const { return tuningText_; }
    bool invalidTuning() const { return invalidTuning_; }
    int capo() const { return capo_; }
    int firstFret() const { return firstFret_; }
    int lastFret() const { return lastFret_; }
    const std::optional<std::set<QString>>& controls() const { return controls_; }

    const std::vector<int>& semitones() const;
    // Semitone from the root → spelt name, one letter per degree.
    const std::map<int, std::string>& spelt() const { return spelt_; }
    QString name(int semitone) const;
    bool free(const QString& control) const;
    int positions() const;
    std::optional<QString> preset() const;
    // What the tuning list shows: 4 while the tuning is the user's own, else the preset's index.
    int tuningIndex() const;
    // The tuning's name or its notes joined by spaces.
    QString tuningName() const;

    std::vector<NeckPlace> places(int position) const;
    // The whole-neck notes without a position, else the notes of that position in the window.
    std::vector<FretNote> notes(std::optional<int> position = std::nullopt) const;
    std::optional<std::pair<int, int>> span(int position) const;
    QString positionName(const S& texts, int position) const;

    QStringList rootLabels() const;
    // The values of the last-fret list: first fret + 1 … 24.
    std::vector<int> lastFretValues() const;
    std::vector<DegreeTag> degreeTags() const;
    std::optional<ModesSection> modes(const S& texts) const;
    QString setByLesson(const S& texts) const;
    QString tuningLine(const S& texts) const;
    QString neckSettings(const S& texts) const;
    // The message shown in place of the necks of a system without positions; empty otherwise.
    QString noPositionsMessage(const S& texts) const;

    void chooseRoot(int root);
    void choosePattern(int pattern);
    void chooseSystem(FingeringSystem system);
    void chooseCapo(int capo);
    void chooseTuning(int index);
    void chooseFirstFret(int fret);
    void chooseLastFret(int fret);
    void writeTuning(const QString& text);
    void chooseMode(int mode);

private:
    void respell();
    void positionRule();

    int root_ = 0;
    int pattern_ = 0;
    FingeringSystem system_ = FingeringSystem::neck;
    int position_ = -1;
    std::vector<std::string> strings_;
    bool otherTuning_ = false;
    QString tuningText_;
    bool invalidTuning_ = false;
    int capo_ = 0;
    int firstFret_ = 0;
    int lastFret_ = 17;
    std::optional<std::set<QString>> controls_;
    std::map<int, std::string> spelt_;
};

// The QML face of the state. The inputs are read when the component is complete (or at the first
// use from C++); later changes of the inputs leave the tool as it is.
class FretboardToolModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(int initialRoot MEMBER initialRoot_)
    Q_PROPERTY(int initialPattern MEMBER initialPattern_)
    Q_PROPERTY(int initialSystem MEMBER initialSystem_)
    Q_PROPERTY(int initialPosition MEMBER initialPosition_)
    // Empty: no tuning given (Standard).
    Q_PROPERTY(QStringList initialTuning MEMBER initialTuning_)
    Q_PROPERTY(int initialCapo MEMBER initialCapo_)
    Q_PROPERTY(int initialFirstFret MEMBER initialFirstFret_)
    Q_PROPERTY(int initialLastFret MEMBER initialLastFret_)
    // Undefined or null: every control free; else the list of free control names.
    Q_PROPERTY(QVariant controls MEMBER controls_)

    Q_PROPERTY(int root READ root NOTIFY changed)
    Q_PROPERTY(int pattern READ pattern NOTIFY changed)
    Q_PROPERTY(int system READ system NOTIFY changed)
    Q_PROPERTY(int position READ position NOTIFY changed)
    Q_PROPERTY(int capo READ capo NOTIFY changed)
    Q_PROPERTY(int firstFret READ firstFret NOTIFY changed)
    Q_PROPERTY(int lastFret READ lastFret NOTIFY changed)
    Q_PROPERTY(int tuningIndex READ tuningIndex NOTIFY changed)
    Q_PROPERTY(bool otherTuning READ otherTuning NOTIFY changed)
    Q_PROPERTY(QString tuningText READ tuningText NOTIFY changed)
    Q_PROPERTY(bool invalidTuning READ invalidTuning NOTIFY changed)
    Q_PROPERTY(QStringList strings READ strings NOTIFY changed)
    Q_PROPERTY(QStringList rootLabels READ rootLabels NOTIFY changed)
    Q_PROPERTY(QStringList patternLabels READ patternLabels NOTIFY changed)
    Q_PROPERTY(QStringList systemLabels READ systemLabels NOTIFY changed)
    Q_PROPERTY(QStringList capoLabels READ capoLabels NOTIFY changed)
    Q_PROPERTY(QStringList tuningLabels READ tuningLabels NOTIFY changed)
    Q_PROPERTY(QStringList firstFretLabels READ firstFretLabels NOTIFY changed)
    Q_PROPERTY(QStringList lastFretLabels READ lastFretLabels NOTIFY changed)
    Q_PROPERTY(QVariantList neckNotes READ neckNotes NOTIFY changed)
    // One map per position: caption, highlighted, notes, focus.
    Q_PROPERTY(QVariantList positionNecks READ positionNecks NOTIFY changed)
    // Counts every change of what the position necks show, so each view is made afresh.
    Q_PROPERTY(int neckGeneration READ neckGeneration NOTIFY changed)
    Q_PROPERTY(bool hasPositions READ hasPositions NOTIFY changed)
    Q_PROPERTY(QString noPositionsMessage READ noPositionsMessage NOTIFY changed)
    Q_PROPERTY(QVariantList degreeTags READ degreeTags NOTIFY changed)
    Q_PROPERTY(bool hasModes READ hasModes NOTIFY changed)
    Q_PROPERTY(QString modeLine READ modeLine NOTIFY changed)
    Q_PROPERTY(QString characteristicLine READ characteristicLine NOTIFY changed)
    Q_PROPERTY(QVariantList modeChoices READ modeChoices NOTIFY changed)
    Q_PROPERTY(QString setByLesson READ setByLesson NOTIFY changed)
    Q_PROPERTY(QString tuningLine READ tuningLine NOTIFY changed)
    Q_PROPERTY(QString neckSettings READ neckSettings NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY changed)
    Q_PROPERTY(bool systemNeck READ systemNeck NOTIFY changed)
    // Control name → whether the user may change it.
    Q_PROPERTY(QVariantMap freeControls READ freeControls NOTIFY changed)

public:
    explicit FretboardToolModel(QObject* parent = nullptr);
    ~FretboardToolModel() override;

    void classBegin() override { building_ = true; }
    void componentComplete() override;

    // The state, made from the inputs at its first use (while QML still builds the tool, a
    // default state stands in).
    FretboardToolState& state();
    const FretboardToolState& state() const { return const_cast<FretboardToolModel*>(this)->state(); }

    int root() const { return state().root(); }
    int pattern() const { return state().pattern(); }
    int system() const { return static_cast<int>(state().system()); }
    int position() const { return state().position(); }
    int capo() const { return state().capo(); }
    int firstFret() const { return state().firstFret(); }
    int lastFret() const { return state().lastFret(); }
    int tuningIndex() const { return state().tuningIndex(); }
    bool otherTuning() const { return state().otherTuning(); }
    QString tuningText() const { return state().tuningText(); }
    bool invalidTuning() const { return state().invalidTuning(); }
    QStringList strings() const;
    QStringList rootLabels() const { return state().rootLabels(); }
    QStringList patternLabels() const;
    QStringList systemLabels() const;
    QStringList capoLabels() const;
    QStringList tuningLabels() const;
    QStringList firstFretLabels() const;
    QStringList lastFretLabels() const;
    QVariantList neckNotes() const;
    QVariantList positionNecks() const;
    int neckGeneration() const { return generation_; }
    bool hasPositions() const { return state().positions() > 0; }
    QString noPositionsMessage() const;
    QVariantList degreeTags() const;
    bool hasModes() const;
    QString modeLine() const;
    QString characteristicLine() const;
    QVariantList modeChoices() const;
    QString setByLesson() const;
    QString tuningLine() const;
    QString neckSettings() const;
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    bool systemNeck() const { return state().system() == FingeringSystem::neck; }

    Q_INVOKABLE bool free(const QString& control) const { return state().free(control); }
    QVariantMap freeControls() const;
    Q_INVOKABLE void chooseRoot(int root);
    Q_INVOKABLE void choosePattern(int pattern);
    Q_INVOKABLE void chooseSystem(int system);
    Q_INVOKABLE void chooseCapo(int capo);
    Q_INVOKABLE void chooseTuning(int index);
    Q_INVOKABLE void chooseFirstFret(int fret);
    // The index in the last-fret list.
    Q_INVOKABLE void chooseLastFretIndex(int index);
    Q_INVOKABLE void writeTuning(const QString& text);
    Q_INVOKABLE void chooseMode(int mode);

signals:
    void changed();

private:
    template <class F>
    void change(F&& step, bool necks = true);
    S texts() const;

    int initialRoot_ = 0;
    int initialPattern_ = 0;
    int initialSystem_ = 0;
    int initialPosition_ = 0;
    QStringList initialTuning_;
    int initialCapo_ = 0;
    int initialFirstFret_ = 0;
    int initialLastFret_ = 17;
    QVariant controls_;
    std::unique_ptr<FretboardToolState> state_;
    bool building_ = false;
    bool expanded_ = false;
    int generation_ = 0;
};

// A QML control list: undefined or null gives none, else the names it holds.
std::optional<std::set<QString>> controlSetOf(const QVariant& value);

}  // namespace ondrel::app
