#pragma once
// Putting a lesson's rig setup on the user's rig, the screen side: the setup card (which gear is
// missing, what would stand in for it, the setup button and, while the setup is in force, its
// snapshots), the confirmation of a rig change with every difference listed, the run from the
// card's button to Lessons::setUp, and the restore row (the rig from before and the last setup
// message). The card sends nothing itself: inspections go through the rig controller, the setup,
// snapshots and restore through the lessons model.
//
// Everything runs on the UI thread; after each awaited step a run goes on only while its view is
// shown.
#include "app/l10n/strings.hpp"
#include "app/lessons/lesson_item.hpp"
#include "app/lessons/lessons.hpp"
#include "app/lessons/rig_setups.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app {

// What a setup card shows of one setup against the library and the engine's formats.
struct CardFacts {
    struct Chip {
        std::string name;
        bool missing = false;
    };
    std::vector<Chip> chips;            // one per gear, in setup order
    std::vector<std::string> missing;   // gear nothing provides, in order
    OrderedMap<LibraryItem> stand;      // missing gear name → its substitute (only those that have one)
    bool ready() const { return missing.empty(); }
    // Every missing gear has a substitute.
    bool substitutable() const { return !missing.empty() && stand.size() == missing.size(); }
};
CardFacts cardFacts(const SetupSpec& lessonSetup, const std::vector<LibraryItem>& library, const EngineFormats& formats);

// One line of the confirmation's list of changes: an icon name and its text.
struct ChangeLine {
    QString icon;  // "swap", "add", "remove", "tune", "check", "input", "speaker"
    QString text;
    friend bool operator==(const ChangeLine&, const ChangeLine&) = default;
};

// Turns an asset id into a block label.
using AssetLabel = std::function<std::string(const std::string& asset)>;

// The confirmation's lines, in order: the substitutes, the differences, then the input and the
// output level where they differ (exactly; a NaN differs).
std::vector<ChangeLine> changeLines(const S& s, const Rig& current, const RigSetup& setup,
                                    const std::map<std::string, std::vector<Control>>& defaults,
                                    const AssetLabel& assetLabel, const OrderedMap<LibraryItem>& substitutes);
// The rig's blocks, each by its name (its asset's label when unnamed), joined by " → "; "empty"
// without a block.
QString rigLine(const S& s, const Rig& rig, const AssetLabel& assetLabel);

// What the confirmation dialog is made with (the dialog's own inputs; made by confirmRigChange).
struct RigChangeQuestion {
    QString title;
    QString body;
    std::vector<ChangeLine> lines;
};
RigChangeQuestion rigChangeQuestion(const S& s, const Rig& current, const AssetLabel& assetLabel,
                                    const QString& newRig, const RigSetup& setup, const QString& title,
                                    const std::map<std::string, std::vector<Control>>& defaults,
                                    const OrderedMap<LibraryItem>& substitutes);

// Asks whether to replace the rig: true only when the user pressed "Replace". The dialog opens in
// the context's window; without one the answer is false.
QCoro::Task<bool> confirmRigChange(QQuickItem* context, Lessons& lessons, AssetLabel assetLabel, QString newRig,
                                   RigSetup setup, QString title,
                                   std::map<std::string, std::vector<Control>> defaults = {},
                                   OrderedMap<LibraryItem> substitutes = {});

// Resolves the setup, inspects the gear the rig already holds (once per asset), confirms and
// applies it through Lessons::setUp. Ends silently when the context goes before the dialog.
QCoro::Task<> setUpLessonRig(QQuickItem* context, Lessons& lessons, SetupSpec lessonSetup,
                             OrderedMap<LibraryItem> substitutes = {});

// The setup a lesson's card shows: lesson (an id of the catalogue, or a LessonItem) and index.
// Cards of one setup object are the same setup; another lesson, or the same lesson in a catalogue
// read again, is another one.
struct SetupOrigin {
    const void* catalogue = nullptr;  // the catalogue's lesson storage, or the card's own lesson
    std::string lesson;
    std::int64_t index = 0;
    friend bool operator==(const SetupOrigin&, const SetupOrigin&) = default;
};
// The setup whose apply succeeded last through setUpLessonRig, while the lessons model still holds
// it in force.
std::optional<SetupOrigin> appliedOrigin(const Lessons& lessons);
void setAppliedOrigin(const Lessons& lessons, std::optional<SetupOrigin> origin);

class SetupCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* lessons READ lessonsObject WRITE setLessonsObject NOTIFY changed)
    // The lesson: a LessonItem, or the id of one in the catalogue.
    Q_PROPERTY(QVariant item READ itemValue WRITE setItemValue NOTIFY changed)
    // The index of the setup among the lesson's setups.
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY changed)
    // The item the dialog opens over and whose language the texts take.
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    // {name, missing}
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(QString missingLine READ missingLine NOTIFY changed)
    Q_PROPERTY(QStringList insteadLines READ insteadLines NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY changed)
    // The snapshot names, only while this setup is the one in force.
    Q_PROPERTY(QStringList snapshots READ snapshots NOTIFY changed)

  public:
    explicit SetupCardModel(QObject* parent = nullptr);

    QObject* lessonsObject() const;
    void setLessonsObject(QObject* lessons);
    void setLessons(Lessons* lessons);
    QVariant itemValue() const { return itemValue_; }
    void setItemValue(const QVariant& value);
    int index() const { return index_; }
    void setIndex(int index);
    QQuickItem* view() const { return view_.data(); }
    void setView(QQuickItem* view);

    // The setup shown, or none.
    std::optional<SetupSpec> shownSetup() const;
    std::optional<SetupOrigin> origin() const;
    bool valid() const { return shownSetup().has_value(); }
    QString name() const;
    QString note() const;
    QVariantList chips() const;
    QString missingLine() const;
    QStringList insteadLines() const;
    QString buttonText() const;
    bool buttonEnabled() const;
    QStringList snapshots() const;

    // The setup button's run (set up, with the substitutes when they are needed).
    QCoro::Task<> setUp();
    Q_INVOKABLE void setUpPressed();
    Q_INVOKABLE void snapshotPressed(int index);

  signals:
    void changed();

  private:
    S _texts() const;
    std::optional<CardFacts> _facts() const;

    QPointer<Lessons> lessons_;
    QVariant itemValue_;
    std::optional<LessonItem> own_;
    std::shared_ptr<int> ownIdentity_ = std::make_shared<int>(0);
    int index_ = 0;
    QPointer<QQuickItem> view_;
    QMetaObject::Connection lessonsConnection_;
};

class RigRestoreModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* lessons READ lessonsObject WRITE setLessonsObject NOTIFY changed)
    Q_PROPERTY(bool canRestore READ canRestore NOTIFY changed)
    // The last setup message, empty without one.
    Q_PROPERTY(QString notice READ notice NOTIFY changed)

  public:
    explicit RigRestoreModel(QObject* parent = nullptr);
    QObject* lessonsObject() const { return lessons_.data(); }
    void setLessonsObject(QObject* lessons);
    bool canRestore() const { return lessons_ && lessons_->before().has_value(); }
    QString notice() const;
    Q_INVOKABLE void restorePressed();

  signals:
    void changed();

  private:
    QPointer<Lessons> lessons_;
    QMetaObject::Connection connection_;
};

}  // namespace ondrel::app
