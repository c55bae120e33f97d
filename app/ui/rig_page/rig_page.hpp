#pragma once
// The rig page's model: the view state of the rig section (the protocol log shown, the focused
// block, the tuner shown, the measured island and chain bar), the frame a screen gets (room or
// rack), the island's lines, the chain bar's tiles, the room's layout for the rebuild, the page's
// keys, the add-block flow and the notices (refusals, MIDI-learn results, preset-book notices),
// shown after the frame and never once the page is gone. rig_page.qml (RigPage) draws it.
//
// The page holds no rig data: everything comes from the rig controller and the preset book, and
// every change goes through them. Runs on the UI thread; after every wait the flow checks that the
// page is still there.
#include "app/l10n/strings.hpp"
#include "app/rig/library.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/rig_page/room_layout.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ondrel::app {

class GearVersions;

// The drawn size of a block of a format and form: the gear view's block size, unless a test sets
// sizes of its own.
using BlockSizer = std::function<QSizeF(Format format, Form form)>;
void setBlockSizer(BlockSizer sizer);
QSizeF drawnSize(Format format, Form form);

// The room's measure of a block: its drawn size, and the capture line under it when its library
// item has a TONE3000 reference.
RoomGear roomGearOf(const Block& block, const std::vector<LibraryItem>& library);
// The chain's pedal-form blocks, measured, in chain order.
std::vector<RoomGear> pedalsOf(const std::vector<Block>& chain, const std::vector<LibraryItem>& library);
// The first block that is no pedal form, no cabinet form, not a looper and built without error.
const Block* rigAmpOf(const std::vector<Block>& chain);

// The notice of a MIDI learn: "{source} now drives {target}." and, when the source drove another
// target before, a blank and "It no longer drives {old}.".
QString learnedNotice(const S& texts, const RigController& rig, const MidiLearned& learned);

class RigPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(QObject* library READ libraryObject WRITE setLibraryObject NOTIFY changed)
    Q_PROPERTY(QObject* book READ bookObject WRITE setBookObject NOTIFY changed)
    Q_PROPERTY(QSizeF screen READ screen WRITE setScreen NOTIFY changed)
    Q_PROPERTY(QVariantMap insets READ insetsMap WRITE setInsetsMap NOTIFY changed)
    Q_PROPERTY(bool logShown READ logShown WRITE setLogShown NOTIFY changed)
    // The protocol log pane's width; the room is laid out for the space beside it.
    Q_PROPERTY(qreal logWidth READ logWidth CONSTANT)
    // The gear library page is open over the page: the page's keys wait.
    Q_PROPERTY(bool covered READ covered WRITE setCovered NOTIFY changed)
    Q_PROPERTY(bool tunerShown READ tunerShown NOTIFY changed)
    // The focused block's id, −1 for none (also when it has left the chain).
    Q_PROPERTY(int focusedBlock READ focusedId WRITE setFocusedId NOTIFY changed)
    Q_PROPERTY(bool room READ room NOTIFY changed)
    Q_PROPERTY(bool studio READ studio NOTIFY changed)
    Q_PROPERTY(bool ondrel READ ondrel CONSTANT)
    Q_PROPERTY(bool snapshots READ snapshots NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY changed)
    Q_PROPERTY(qreal islandHeight READ islandHeight NOTIFY changed)
    Q_PROPERTY(qreal chainHeight READ chainHeight NOTIFY changed)
    // Lines of item keys ("snapshots", "tools", "io") for an island as wide as the room allows.
    Q_PROPERTY(QVariantList islandLines READ islandLineList NOTIFY changed)
    // The chain bar: the input tile, one map per block (id, name, highlighted), the output tile.
    Q_PROPERTY(QVariantList tiles READ tileList NOTIFY changed)
    // Whether the page is on screen: a hidden page takes the meters up when it shows again.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(QVariantMap input READ inputTile NOTIFY levelsChanged)
    Q_PROPERTY(QVariantMap output READ outputTile NOTIFY levelsChanged)
    // While the engine's output trim stands: what the output tile says of it, and its two choices
    // ({key: "back" or "keep", text}); empty otherwise.
    Q_PROPERTY(QString outputNote READ outputNote NOTIFY changed)
    Q_PROPERTY(QVariantList outputChoices READ outputChoices NOTIFY changed)
    // The room of this rebuild (see scene()).
    Q_PROPERTY(QVariantMap scene READ sceneMap NOTIFY changed)
  public:
    explicit RigPageModel(QObject* parent = nullptr);
    ~RigPageModel() override;

    void setController(RigController* controller);
    RigController* controller() const { return controller_; }
    QObject* libraryObject() const;
    void setLibraryObject(QObject* library);
    void setLibrary(GearList* library);
    QObject* bookObject() const;
    void setBookObject(QObject* book);
    void setBook(PresetBook* book);

    QSizeF screen() const { return screen_; }
    void setScreen(QSizeF screen);
    const Insets& insets() const { return insets_; }
    void setInsets(Insets insets);
    QVariantMap insetsMap() const;
    void setInsetsMap(const QVariantMap& insets);

    bool logShown() const { return logShown_; }
    void setLogShown(bool shown);
    bool shown() const { return shown_; }
    void setShown(bool shown);
    Q_INVOKABLE void toggleLog() { setLogShown(!logShown_); }
    static constexpr double logPaneWidth = 360;
    double logWidth() const { return logPaneWidth; }
    bool covered() const { return covered_; }
    void setCovered(bool covered);
    // The page's keys, from the window it is shown in: whatever holds the keyboard focus, as long
    // as the page is shown, nothing covers it, no pop-up is open and no text field has the focus.
    Q_INVOKABLE void watchKeys(QQuickItem* page);
    bool tunerShown() const { return tunerShown_; }
    // Flips the tuner and tells the engine to start or stop its readings.
    Q_INVOKABLE void toggleTuner();

    // The focused block, when it is still in the chain.
    const Block* focused() const;
    int focusedId() const;
    void setFocusedId(int id);
    // A tap on a chain tile: back to the board for a pedal form, else the block alone.
    // The asset of the rig's block with that id; empty when there is none.
    Q_INVOKABLE QString assetOf(qint64 id) const;
    // The block's library item as its capture line takes it ({"name", "creator", "license",
    // "toneId", "modelId"}) when that item has a TONE3000 reference; else null.
    Q_INVOKABLE QVariant itemOf(qint64 id) const;
    // The versions of the block's gear (a GearVersions the page keeps while the block stays in the
    // chain, following its asset); null for a block not in the chain.
    Q_INVOKABLE QObject* versionsOf(qint64 id);
    Q_INVOKABLE void tapTile(int id);
    // Shows a message of the rig screens as a notice, after the frame.
    void tell(const QString& text) { later(text); }
    // A tap on the far amplifier (focus it) or on the far board (back to the board).
    Q_INVOKABLE void tapFarAmp();
    Q_INVOKABLE void tapFarBoard();

    bool room() const { return roomFrame(screen_); }
    bool studio() const;
    bool ondrel() const;
    bool snapshots() const;
    bool canAdd() const;
    QString addLabel() const;
    double islandHeight() const { return islandHeight_; }
    double chainHeight() const { return chainHeight_; }
    // New measured heights: ignored when both equal the kept ones.
    Q_INVOKABLE void measured(qreal island, qreal chain);
    Q_INVOKABLE void measuredIsland(qreal island) { measured(island, chainHeight_); }
    Q_INVOKABLE void measuredChain(qreal chain) { measured(islandHeight_, chain); }
    // The width the island's single line needs at its narrowest, as measured on its parts.
    Q_INVOKABLE void measuredOneLine(qreal width);

    // The island's lines for its available width (the room's width less the insets and 20).
    std::vector<std::vector<IslandItem>> lines() const;
    QVariantList islandLineList() const;
    QVariantList tileList() const;
    QVariantMap inputTile() const;
    QVariantMap outputTile() const;
    QString outputNote() const;
    QVariantList outputChoices() const;
    Q_INVOKABLE void setInputDb(double db);
    Q_INVOKABLE void setOutputDb(double db);
    // A choice the output tile offers while the engine's trim stands: "back" or "keep".
    Q_INVOKABLE void chooseOnOutput(const QString& key);

    RoomFrame frame() const;
    // The room of this rebuild: "kind" ("tuner", "focus", "board", "empty"), the board rectangle,
    // horizon, gearTop, rug and band (or null), the pedals placed (id, x, y, w, h, under, scale in
    // the board rectangle), the focused block's place, the far amplifier and far board (or null),
    // and the mascot's floor, segments and perches.
    QVariantMap sceneMap() const;

    // A key press on the page: what it did. Digits recall only with an active preset; Escape
    // also hides the protocol log.
    PageKeyAction key(int key, int modifiers);
    Q_INVOKABLE bool keyPressed(int key, int modifiers);
    // Any press on the page: cancels a running MIDI learn (the press goes on to what is under it).
    Q_INVOKABLE void pressed();

    // How the add flow asks the user for gear: the library page, closing with an item or none.
    using Chooser = std::function<QCoro::Task<std::optional<LibraryItem>>()>;
    void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }
    // The add flow: the library page, then the add at the item's likely place, the cabinet the item
    // names, and the focus.
    QCoro::Task<> add();
    Q_INVOKABLE void startAdd();
    // The library page closed (QML), with the chosen item's asset id or "" for none.
    Q_INVOKABLE void libraryClosed(const QString& asset);

    // The library amplifier the studio scene shows when the rig has none, once inspected.
    const std::optional<Block>& demoAmp() const { return demoAmp_; }

  signals:
    void shownChanged();
    void changed();
    // The level tiles, which alone show the meters: a meters message (about thirty a second)
    // notifies them and leaves the rest of the page as it is.
    void levelsChanged();
    // Show a transient message at the bottom of the page.
    void notice(const QString& text);
    // Open the gear library page; libraryClosed answers.
    void libraryWanted();
    void chosen(const QString& asset);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    S texts() const { return S::of(this); }
    void keysFrom(QQuickWindow* window);
    bool keysReachPage() const;
    void listen();
    void rigChanged();
    void metersChanged();
    // Tells of the sound lost and back, as the meters say.
    void followSound();
    void bookChanged();
    // Takes the book's notice, to show after the frame or, before the audio devices are set, once
    // they are.
    void takeBookNotice();
    void showHeldNotices();
    // The input peak and the louder output peak of the last meters, as the level tiles show them.
    std::pair<double, double> peaks() const;
    void notifyLevels();
    // Shows the text after the current frame, unless the page is gone by then.
    void later(QString text);
    QCoro::Task<> inspectDemo(LibraryItem item);
    QCoro::Task<std::optional<LibraryItem>> askLibrary();
    void wantDemo(double freeWidth);

    QPointer<RigController> controller_;
    QPointer<GearList> library_;
    QPointer<PresetBook> book_;
    std::vector<QMetaObject::Connection> listeners_;
    bool shown_ = true;
    QString heldNotices_;  // the book's notices taken before the audio devices were set
    bool metersMissed_ = false;
    // The peaks the tiles were last told of.
    std::optional<std::pair<double, double>> notifiedPeaks_;
    QSizeF screen_;
    Insets insets_;
    bool logShown_ = false;
    bool covered_ = false;
    QPointer<QQuickItem> keyPage_;
    QPointer<QQuickWindow> keyWindow_;
    std::optional<std::int64_t> focusedBlock_;
    bool tunerShown_ = false;
    bool engineLive_ = true;  // as last told in a notice
    EngineRun engineRun_ = EngineRun::running;
    bool soundLost_ = false;  // as last told in a notice
    double islandHeight_ = 40;
    double chainHeight_ = 96;
    double oneLine_ = 0;
    bool demoStarted_ = false;
    std::optional<Block> demoAmp_;
    Chooser chooser_;
    std::map<std::int64_t, GearVersions*> versions_;  // children of the page, by block id
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ondrel::app
