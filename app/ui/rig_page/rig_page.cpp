/*
 * Gathers the rig's chain, the gear library and the preset book into the maps and lists the rig
 * page draws, and turns taps, keys and library choices back into controller calls. listen() wires
 * the three sources to handlers that refresh the page through changed() and levelsChanged(), and
 * sceneMap() works out the geometry anew on each read. Notices are posted through later(), or held
 * until the audio devices are set. Coroutines copy alive_ before waiting and check it first on
 * waking, since the page may be gone by then.
 */
#include "app/ui/rig_page/rig_page.hpp"

#include "app/ui/engine_notice.hpp"

#include "app/rig/library_item.hpp"
#include "app/ui/gear/gear.hpp"
#include "app/ui/level.hpp"
#include "app/ui/midi/midi_learnable.hpp"
#include "app/ui/ondrel/ondrel_layer.hpp"
#include "app/ui/presets_dialog/asks.hpp"
#include "app/ui/studio_room.hpp"
#include "app/ui/studio_scene.hpp"

#include <QCoroSignal>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace ondrel::app {

namespace {

// The hook sits in a function-local static, so it exists from the first use whatever the order of
// static initialisation. It is returned by reference so that setBlockSizer() can replace it in
// place; while it is empty, drawnSize() falls back on blockSize().
BlockSizer& sizer() {
    static BlockSizer hook;
    return hook;
}

QVariantMap rectMap(const QRectF& r) {
    return {{QStringLiteral("x"), r.x()}, {QStringLiteral("y"), r.y()},
            {QStringLiteral("width"), r.width()}, {QStringLiteral("height"), r.height()}};
}

// A row of pedals in a space: bottom-centred, 12 of padding at the ends and 9 at each side of a
// pedal, each pedal scaled down (never up) to the row's height. Wider than the space, it scrolls
// from the space's left edge.
struct PlacedRow {
    double contentWidth = 0;
    // The height the row was given, not that of its tallest pedal; shorter pedals stand on its
    // bottom with room above them.
    double height = 0;
    QVariantList pedals;
};

// Walks the row from left to right, giving each pedal a slot of its unshrunk width. With height
// 200 and scale 1, a pedal 100 wide, 252 high and 48 under has a full height of 300, so it shrinks
// to 2/3: about 66.7 wide, at x 21 + 16.7 = 37.7, in a row 142 wide.
PlacedRow placeRow(std::span<const RoomGear> row, double rowHeightAtMost, double scale) {
    PlacedRow placed;
    placed.height = rowHeightAtMost;
    double x = 12 * scale;
    for (const RoomGear& gear : row) {
        const double full = gear.h + gear.under;
        double s = scale;
        // Only a pedal too tall for the row gets its own smaller scale; its neighbours keep the
        // common one. The test on full keeps a gear without height out of the division when the
        // row's height is negative.
        if (full * s > rowHeightAtMost && full > 0) s = rowHeightAtMost / full;
        x += 9 * scale;
        const double w = gear.w * s;
        const double h = full * s;
        // A shrunk pedal is centred in its slot, so the spacing of the row does not depend on
        // which pedals had to shrink. Measuring y from the row's top puts the bottoms of the
        // pedals, the part under them included, on one line.
        placed.pedals.push_back(QVariantMap{{QStringLiteral("id"), QVariant::fromValue(gear.id)},
                                            {QStringLiteral("x"), x + (gear.w * scale - w) / 2},
                                            {QStringLiteral("y"), rowHeightAtMost - h},
                                            {QStringLiteral("width"), w},
                                            {QStringLiteral("height"), h},
                                            {QStringLiteral("under"), gear.under * s},
                                            {QStringLiteral("scale"), s}});
        x += gear.w * scale + 9 * scale;
    }
    placed.contentWidth = x + 12 * scale;
    return placed;
}

QVariantList segmentList(const MascotGround& g) {
    QVariantList out;
    // Not a point in the room: x carries the segment's start and y its end.
    for (const auto& [from, to] : g.segments) out.push_back(QPointF(from, to));
    return out;
}

QVariantList perchList(const MascotGround& g) {
    QVariantList out;
    for (const QRectF& r : g.perches) out.push_back(r);
    return out;
}

}  // namespace

// The hook is shared by the whole process and nothing is signalled here, so sizes already handed
// out stay as they are until the scene is read again. An empty hook brings blockSize() back.
void setBlockSizer(BlockSizer hook) { sizer() = std::move(hook); }

QSizeF drawnSize(Format format, Form form) { return sizer() ? sizer()(format, form) : blockSize(format, form); }

// Gear whose library item carries a tone reference gets 48 more below it, for the capture line. A
// block whose asset is not in the library gets none. Height and under are kept apart because the
// layouts add, scale and place them separately.
RoomGear roomGearOf(const Block& block, const std::vector<LibraryItem>& library) {
    const QSizeF size = drawnSize(block.format, block.form);
    const LibraryItem* item = itemOf(library, block.asset);
    const double under = item != nullptr && item->toneReference.has_value() ? 48 : 0;
    return RoomGear{block.id, size.width(), size.height(), under};
}

std::vector<RoomGear> pedalsOf(const std::vector<Block>& chain, const std::vector<LibraryItem>& library) {
    std::vector<RoomGear> pedals;
    for (const Block& block : chain) {
        if (isPedalForm(block.form)) pedals.push_back(roomGearOf(block, library));
    }
    return pedals;
}

// Picks the first block in chain order that is no pedal, cabinet or looper and whose build gave no
// error, so a failed amplifier gives way to the next one. The result points into the chain passed
// in: it must not be a temporary, and the pointer ends with the next change to that vector.
const Block* rigAmpOf(const std::vector<Block>& chain) {
    for (const Block& block : chain) {
        if (isPedalForm(block.form) || isCabinetForm(block.form) || block.format == Format::looper) continue;
        if (block.build.error.has_value()) continue;
        return &block;
    }
    return nullptr;
}

QString learnedNotice(const S& texts, const RigController& rig, const MidiLearned& learned) {
    QString text = texts.midiLearned(texts.midiSource(learned.mapping.source),
                                     midiTargetName(texts, rig, learned.mapping.target));
    // When the learned control was taken from another target, the notice names that one too, so
    // the user sees what lost its control.
    if (learned.replaced) text += QLatin1Char(' ') + texts.midiTaken(midiTargetName(texts, rig, *learned.replaced));
    return text;
}

namespace {

// The rig screens' messages (the presets' and the capture flows') shown by the page as its notices.
class PageMessages final : public MessageBar {
  public:
    explicit PageMessages(RigPageModel* page) : page_(page) {}
    void show(const QString& text) override {
        if (page_) page_->tell(text);
    }

  private:
    // The message bar is shared and may outlive the page; the pointer turns null when the page is
    // destroyed, and show() then drops the text.
    QPointer<RigPageModel> page_;
};

}  // namespace

RigPageModel::RigPageModel(QObject* parent) : QObject(parent) {
    connect(&StudioScene::instance(), &StudioScene::changed, this, &RigPageModel::changed);
    setMessageBar(std::make_shared<PageMessages>(this));
}

// Waiting coroutines hold their own share of this flag. One that wakes after the page has gone
// reads false there and returns before it touches a member.
RigPageModel::~RigPageModel() { *alive_ = false; }

// The engine's present state is taken as the starting point before listening, so rigChanged()
// announces only what changes from here on, not the state the controller arrived with. Without a
// controller the engine counts as live and running.
void RigPageModel::setController(RigController* controller) {
    if (controller == controller_) return;
    controller_ = controller;
    engineLive_ = !controller_ || controller_->engineLive();
    engineRun_ = controller_ ? controller_->engineRun() : EngineRun::running;
    listen();
}
QObject* RigPageModel::libraryObject() const { return library_; }
// An object of another type casts to null, so it clears the library just as a null does.
void RigPageModel::setLibraryObject(QObject* library) { setLibrary(qobject_cast<GearList*>(library)); }
void RigPageModel::setLibrary(GearList* library) {
    if (library == library_) return;
    library_ = library;
    listen();
}
QObject* RigPageModel::bookObject() const { return book_; }
void RigPageModel::setBookObject(QObject* book) { setBook(qobject_cast<PresetBook*>(book)); }
void RigPageModel::setBook(PresetBook* book) {
    if (book == book_) return;
    book_ = book;
    listen();
}

// Run whenever one of the three sources is replaced. It drops the whole set of connections and
// makes it again, so no handler is connected twice and a replaced source no longer reaches the
// page.
void RigPageModel::listen() {
    for (const QMetaObject::Connection& c : listeners_) disconnect(c);
    listeners_.clear();
    if (controller_) {
        listeners_.push_back(connect(controller_, &RigController::changed, this, &RigPageModel::rigChanged));
        listeners_.push_back(connect(controller_, &RigController::metersChanged, this, &RigPageModel::metersChanged));
    }
    if (book_) listeners_.push_back(connect(book_, &PresetBook::changed, this, &RigPageModel::bookChanged));
    if (library_) listeners_.push_back(connect(library_, &GearList::changed, this, &RigPageModel::changed));
    // A notice the book left before the page met it (the files set aside at start) is shown now,
    // or once the audio devices are set.
    if (book_) takeBookNotice();
    showHeldNotices();
    emit changed();
    notifyLevels();
}

// The input peak and the louder of the two output channels. A missing right channel counts as 0,
// so the left one decides: 0.4 alone gives 0.4, while 0.4 with 0.7 on the right gives 0.7.
std::pair<double, double> RigPageModel::peaks() const {
    if (!controller_) return {0, 0};
    const Meters& m = controller_->meters();
    return {m.inputPeak, std::max(m.outputPeak, m.outputPeakRight.value_or(0.0))};
}

// Notes the peaks being announced, which metersChanged() compares with the next ones. Emitting
// levelsChanged() elsewhere without this note would make that comparison stale.
void RigPageModel::notifyLevels() {
    notifiedPeaks_ = peaks();
    emit levelsChanged();
}

// Speaks only when the lost state flips, as it is called for every meter and rig change. It needs
// a controller. If the engine ends while the sound is lost, the state is cleared without a notice,
// because neither branch below applies to an engine that is not live.
void RigPageModel::followSound() {
    // An engine that ended says nothing of the sound: the engine's own notice tells of that.
    const bool live = controller_->engineLive();
    const bool lost = live && controller_->meters().soundLost;
    if (lost == soundLost_) return;
    soundLost_ = lost;
    if (lost) {
        later(texts().rigSoundLost());
    } else if (live) {
        later(texts().rigSoundBack());
    }
}

void RigPageModel::metersChanged() {
    followSound();
    showHeldNotices();
    // Meters at rest repeat the same peaks: the tiles are told only of peaks that moved.
    if (peaks() == notifiedPeaks_) return;
    // A hidden page is not redrawn for its meters; it only marks that it missed some, and
    // setShown() makes up for them with a single update.
    if (shown_) {
        notifyLevels();
    } else {
        metersMissed_ = true;
    }
}

// The one handler for a change of the rig. It brings the kept version lists into line, collects
// the controller's pending notices and reports the engine's turns before it emits changed(). The
// notices themselves appear a turn later, when the page already shows the new state.
void RigPageModel::rigChanged() {
    if (controller_) followSound();
    showHeldNotices();
    if (controller_) {
        // The kept versions follow their block's asset (a version switch changes it) and go with it.
        for (auto at = versions_.begin(); at != versions_.end();) {
            const std::vector<Block>& blocks = controller_->state().rig.blocks;
            const auto block = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.id == at->first; });
            if (block == blocks.end()) {
                // Deletion waits for the event loop, since QML may still be using the object in
                // the handler that led here. The erase hands back the next entry, which is why
                // this path skips the increment at the loop's end.
                at->second->deleteLater();
                at = versions_.erase(at);
                continue;
            }
            at->second->setAsset(QString::fromStdString(block->asset));
            ++at;
        }
        if (std::optional<MidiLearned> learned = controller_->takeLearned())
            later(learnedNotice(texts(), *controller_, *learned));
        if (std::optional<std::string> refusal = controller_->takeRefusal())
            later(texts().rigRefused(QString::fromStdString(*refusal)));
        if (std::optional<OutputTrim> trim = controller_->takeTrim())
            later(texts().rigOutputTrimmed(decibels(trim->trimmed), decibels(trim->chosen)));
        // The engine's end, what follows it (no new start by itself, a start that fails) and the
        // sound's return, as they happen.
        const bool live = controller_->engineLive();
        const EngineRun run = controller_->engineRun();
        // A change of liveness counts in both directions, but a change of the run state only while
        // the engine is down. Both values are stored only inside this branch, so a run state that
        // moves while the engine is live is neither told nor noted.
        if (live != engineLive_ || (!live && run != engineRun_)) {
            engineLive_ = live;
            engineRun_ = run;
            const Transport& engine = controller_->transport();
            const std::optional<EngineNoticeText> said =
                engineNoticeText(texts(), live, engine.run(), engine.failure(), live, controller_->leftOut());
            if (said) later(said->text);
        }
    }
    emit changed();
    notifyLevels();
}

void RigPageModel::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    emit shownChanged();
    // One update covers however many meter changes came while the page was hidden. The order
    // matters: the mark is read here and cleared on the next line.
    if (shown_ && metersMissed_) notifyLevels();
    metersMissed_ = false;
}

void RigPageModel::bookChanged() {
    if (book_) takeBookNotice();
    emit changed();
}

// Needs a book. A notice is either posted at once or added to the held ones, which
// showHeldNotices() releases when a later rig, meter or source change finds the audio set.
void RigPageModel::takeBookNotice() {
    std::optional<std::string> text = book_->takeNotice();
    if (!text) return;
    // What the book found at start (the files set aside) would pass unseen under the start-up
    // audio dialog: it waits until the devices are set.
    if (!controller_ || !controller_->audioSet()) {
        // Several held notices are joined by line breaks and later appear as one.
        heldNotices_ += (heldNotices_.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(*text);
        return;
    }
    later(QString::fromStdString(*text));
}

void RigPageModel::showHeldNotices() {
    if (heldNotices_.isEmpty() || !controller_ || !controller_->audioSet()) return;
    // Taking the text and emptying the store in one step keeps the frequent calls from the meters
    // from showing it twice.
    later(std::exchange(heldNotices_, QString()));
}

// Posts the notice for the next turn of the event loop, so the handlers now running, and the
// changed() they emit, finish first. The text is moved into the call because the caller's string
// is gone by then.
void RigPageModel::later(QString text) {
    // The context object drops the call when the page goes before the next turn.
    QTimer::singleShot(0, this, [this, text = std::move(text)] { emit notice(text); });
}

void RigPageModel::setScreen(QSizeF screen) {
    // QSizeF compares with a tolerance, so a difference of mere rounding does not rebuild the
    // scene.
    if (screen == screen_) return;
    screen_ = screen;
    emit changed();
}

void RigPageModel::setInsets(Insets insets) {
    if (insets == insets_) return;
    insets_ = insets;
    emit changed();
}

QVariantMap RigPageModel::insetsMap() const {
    return {{QStringLiteral("left"), insets_.left}, {QStringLiteral("top"), insets_.top},
            {QStringLiteral("right"), insets_.right}, {QStringLiteral("bottom"), insets_.bottom}};
}

void RigPageModel::setInsetsMap(const QVariantMap& m) {
    // A side missing from the map reads as 0, so a partial map resets the sides it leaves out.
    setInsets(Insets{m.value(QStringLiteral("left")).toDouble(), m.value(QStringLiteral("top")).toDouble(),
                     m.value(QStringLiteral("right")).toDouble(), m.value(QStringLiteral("bottom")).toDouble()});
}

void RigPageModel::setLogShown(bool shown) {
    // The log pane takes its width from the room in frame(), so a real change moves the whole
    // scene and the island's lines.
    if (shown == logShown_) return;
    logShown_ = shown;
    emit changed();
}

void RigPageModel::setCovered(bool covered) {
    if (covered == covered_) return;
    covered_ = covered;
    emit changed();
}

// The page may have no window yet or may move to another, so the key filter follows windowChanged
// as well as the present window. A null page takes the filter off again.
void RigPageModel::watchKeys(QQuickItem* page) {
    // The null slot drops whatever this object has connected to that one signal and leaves the
    // page's other connections alone.
    if (keyPage_) disconnect(keyPage_, &QQuickItem::windowChanged, this, nullptr);
    keyPage_ = page;
    if (page != nullptr) connect(page, &QQuickItem::windowChanged, this, &RigPageModel::keysFrom);
    keysFrom(page != nullptr ? page->window() : nullptr);
}

// The filter sits on the window because key presses reach it before they go to the focused item.
// Removing it from the old window first keeps the page listening to one window at a time.
void RigPageModel::keysFrom(QQuickWindow* window) {
    if (window == keyWindow_) return;
    if (keyWindow_) keyWindow_->removeEventFilter(this);
    keyWindow_ = window;
    if (window != nullptr) window->installEventFilter(this);
}

namespace {

// Climbs from the item itself through its visual parents. Matching by class name finds Qt Quick's
// internal types without their private headers. No item at all gives false, so a window without
// focus blocks no keys here.
bool within(const QQuickItem* item, const char* className) {
    for (; item != nullptr; item = item->parentItem())
        if (item->inherits(className)) return true;
    return false;
}

// A modal pop-up dims the window: the overlay then holds a visible item that is no pop-up's.
bool dimmed(const QQuickWindow& window) {
    for (const QQuickItem* layer : window.contentItem()->childItems()) {
        if (!layer->inherits("QQuickOverlay")) continue;
        for (const QQuickItem* shown : layer->childItems())
            if (shown->isVisible() && !shown->inherits("QQuickPopupItem")) return true;
    }
    return false;
}

}  // namespace

// Decides whether a key press is the page's to take. Text being edited, an open pop-up that holds
// the focus, a modal pop-up and a covered page keep their keys; otherwise typing a name could set
// off a page shortcut.
bool RigPageModel::keysReachPage() const {
    if (!keyPage_ || !keyWindow_ || !keyPage_->isVisible() || covered_) return false;
    const QQuickItem* focus = keyWindow_->activeFocusItem();
    if (within(focus, "QQuickTextInput") || within(focus, "QQuickTextEdit") || within(focus, "QQuickPopupItem"))
        return false;
    return !dimmed(*keyWindow_);
}

bool RigPageModel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == keyWindow_ && event->type() == QEvent::KeyPress && keysReachPage()) {
        const auto* press = static_cast<QKeyEvent*>(event);
        // key() does not just look the key up, it also carries the action out, so it must run once
        // per press. Returning true then swallows the event; a press without an action goes on to
        // the focused item.
        if (key(press->key(), static_cast<int>(press->modifiers())).action != PageKey::none) return true;
    }
    return QObject::eventFilter(watched, event);
}

void RigPageModel::toggleTuner() {
    tunerShown_ = !tunerShown_;
    emit changed();
    if (controller_) controller_->watchTuner(tunerShown_);
}

// Looks the block up by id at each call, since a pointer kept across changes could outlive the
// chain it points into. When the block has been removed this gives null, and the page falls back
// to the board although focusedBlock_ still holds the id.
const Block* RigPageModel::focused() const {
    if (!focusedBlock_ || !controller_) return nullptr;
    for (const Block& block : controller_->state().rig.blocks) {
        if (block.id == *focusedBlock_) return &block;
    }
    return nullptr;
}

// -1 stands for no focus, and setFocusedId() reads negative ids the same way, so the value can go
// out and back unchanged.
int RigPageModel::focusedId() const {
    const Block* block = focused();
    return block == nullptr ? -1 : static_cast<int>(block->id);
}

void RigPageModel::setFocusedId(int id) {
    std::optional<std::int64_t> next;
    if (id >= 0) next = id;
    if (next == focusedBlock_) return;
    focusedBlock_ = next;
    emit changed();
}

QString RigPageModel::assetOf(qint64 id) const {
    if (!controller_) return {};
    for (const Block& block : controller_->state().rig.blocks)
        if (block.id == id) return QString::fromStdString(block.asset);
    return {};
}

QVariant RigPageModel::itemOf(qint64 id) const {
    const QVariant none = QVariant::fromValue(nullptr);  // null in QML
    if (!controller_ || !library_) return none;
    for (const Block& block : controller_->state().rig.blocks) {
        if (block.id != id) continue;
        // The full name is needed: inside the class, the member itemOf() hides the free function
        // of the same name.
        const LibraryItem* item = ondrel::app::itemOf(library_->items(), block.asset);
        if (item == nullptr || !item->toneReference) return none;
        const ToneReference& reference = *item->toneReference;
        return QVariantMap{{QStringLiteral("name"), QString::fromStdString(item->name)},
                           {QStringLiteral("creator"), QString::fromStdString(reference.creator)},
                           {QStringLiteral("license"), QString::fromStdString(reference.license)},
                           {QStringLiteral("toneId"), QVariant::fromValue(reference.toneId)},
                           {QStringLiteral("modelId"), QVariant::fromValue(reference.modelId)}};
    }
    return none;
}

// Makes one GearVersions per block on first request and returns the same one afterwards, until
// rigChanged() finds the block gone. An id that is not in the chain gives null and leaves no entry
// behind.
QObject* RigPageModel::versionsOf(qint64 id) {
    if (!controller_) return nullptr;
    for (const Block& block : controller_->state().rig.blocks) {
        if (block.id != id) continue;
        // A reference to the map's own slot, which starts as null for a new id; assigning to it
        // below stores the new object in the map.
        GearVersions*& kept = versions_[id];
        if (kept == nullptr) {
            kept = new GearVersions(this);
            // The object goes out to QML while versions_ still points to it, so the JavaScript
            // garbage collector must leave it alone; the page owns it as its parent.
            QQmlEngine::setObjectOwnership(kept, QQmlEngine::CppOwnership);
        }
        // Set on each request, so a kept object also follows a library that was replaced after it
        // was made.
        kept->setGear(library_);
        kept->setAsset(QString::fromStdString(block.asset));
        return kept;
    }
    return nullptr;
}

void RigPageModel::tapTile(int id) {
    if (!controller_) return;
    for (const Block& block : controller_->state().rig.blocks) {
        if (block.id != id) continue;
        // Pedals are shown together on the board, so tapping one clears the focus; other blocks
        // are shown alone. An unknown id changes nothing.
        focusedBlock_ = isPedalForm(block.form) ? std::nullopt : std::optional<std::int64_t>(block.id);
        emit changed();
        return;
    }
}

void RigPageModel::tapFarAmp() {
    if (!controller_) return;
    // Asks rigAmpOf() just as sceneMap() does, so the amplifier brought near is the one drawn far
    // away. With only the demonstration amplifier in view there is none, and the tap does nothing.
    if (const Block* amp = rigAmpOf(controller_->state().rig.blocks)) {
        focusedBlock_ = amp->id;
        emit changed();
    }
}

void RigPageModel::tapFarBoard() {
    focusedBlock_.reset();
    emit changed();
}

bool RigPageModel::studio() const { return StudioScene::instance().on(); }
bool RigPageModel::ondrel() const { return ondrelComes(); }

bool RigPageModel::snapshots() const {
    return controller_ && controller_->capabilities() && controller_->capabilities()->snapshots;
}

// Until the capabilities are known nothing can be added. With a limit of 8, a chain of 7 blocks
// still takes one and a chain of 8 does not.
bool RigPageModel::canAdd() const {
    if (!controller_ || !controller_->capabilities()) return false;
    return static_cast<std::int64_t>(controller_->state().rig.blocks.size()) < controller_->capabilities()->maxBlocks;
}

QString RigPageModel::addLabel() const { return canAdd() ? texts().rigAddBlock() : texts().rigFull(); }

void RigPageModel::measured(qreal island, qreal chain) {
    // The measured heights feed frame(), which lays out the page that is being measured. Stopping
    // at equal values lets that circle come to rest.
    if (island == islandHeight_ && chain == chainHeight_) return;
    islandHeight_ = island;
    chainHeight_ = chain;
    emit changed();
}

void RigPageModel::measuredOneLine(qreal width) {
    if (width == oneLine_) return;
    oneLine_ = width;
    emit changed();
}

std::vector<std::vector<IslandItem>> RigPageModel::lines() const {
    // The width left for the island is the room without the log pane, less the side insets and 20:
    // a room of 400 with insets of 10 on both sides leaves 360.
    return islandLines(snapshots(), frame().size.width() - insets_.left - insets_.right - 20, oneLine_);
}

QVariantList RigPageModel::islandLineList() const {
    QVariantList out;
    for (const auto& line : lines()) {
        QStringList keys;
        for (IslandItem item : line) {
            keys << (item == IslandItem::snapshots ? QStringLiteral("snapshots")
                     : item == IslandItem::tools   ? QStringLiteral("tools")
                                                   : QStringLiteral("io"));
        }
        out.push_back(keys);
    }
    return out;
}

QVariantList RigPageModel::tileList() const {
    QVariantList out;
    if (!controller_) return out;
    const Block* focus = focused();
    for (const Block& block : controller_->state().rig.blocks) {
        const bool pedal = isPedalForm(block.form);
        // Pedal tiles light up together when no block is focused, other tiles only when their own
        // block is. With pedals 1 and 2 and amplifier 3, no focus lights 1 and 2, and focus on 3
        // lights 3 alone.
        const bool highlighted = pedal ? focus == nullptr : (focus != nullptr && focus->id == block.id);
        const QString name = block.name.empty() ? QStringLiteral("Block %1").arg(block.id) : QString::fromStdString(block.name);
        out.push_back(QVariantMap{{QStringLiteral("id"), QVariant::fromValue(block.id)},
                                  {QStringLiteral("name"), name},
                                  {QStringLiteral("highlighted"), highlighted}});
    }
    return out;
}

QVariantMap RigPageModel::inputTile() const {
    double peak = 0;
    double db = 0;
    if (controller_) {
        peak = peaks().first;
        // Levels still pending in the controller win over those in its state, so the tile shows
        // the newest setting and does not jump back in the meantime.
        db = controller_->pendingLevels() ? controller_->pendingLevels()->first : controller_->state().rig.inputDb;
    }
    return {{QStringLiteral("label"), texts().audioInputHeading()}, {QStringLiteral("level"), peak},
            {QStringLiteral("db"), db}, {QStringLiteral("min"), -36}, {QStringLiteral("max"), 24}};
}

QVariantMap RigPageModel::outputTile() const {
    double peak = 0;
    double db = 0;
    if (controller_) {
        peak = peaks().second;
        db = controller_->pendingLevels() ? controller_->pendingLevels()->second : controller_->state().rig.outputDb;
    }
    return {{QStringLiteral("label"), texts().audioOutputHeading()}, {QStringLiteral("level"), peak},
            {QStringLiteral("db"), db}, {QStringLiteral("min"), -60}, {QStringLiteral("max"), 24}};
}

QString RigPageModel::outputNote() const { return outputTrimNote(controller_, texts()); }

QVariantList RigPageModel::outputChoices() const { return outputTrimChoices(controller_, texts()); }

void RigPageModel::chooseOnOutput(const QString& key) { chooseOnOutputTrim(controller_, key); }

void RigPageModel::setInputDb(double db) {
    if (controller_) controller_->setLevels(db, std::nullopt);
}

void RigPageModel::setOutputDb(double db) {
    if (controller_) controller_->setLevels(std::nullopt, db);
}

// Takes the log pane off the width, not below 0 on a narrow screen, and marks off the island and
// the chain. With a top inset of 20 and an island 60 high the island ends at 90. The last value is
// measured up from the bottom edge: no inset and a chain 100 high give 110.
RoomFrame RigPageModel::frame() const {
    const QSizeF room(std::max(0.0, screen_.width() - (logShown_ ? logPaneWidth : 0.0)), screen_.height());
    return RoomFrame{room, insets_, insets_.top + 10 + islandHeight_, insets_.bottom + 10 + chainHeight_};
}

// Builds the page's scene in one of three ways: a focused block in the studio, the studio's board
// or tuner, or the plain room. Keys such as rows and focus are present only when that way fills
// them, so the reader must allow for their absence.
QVariantMap RigPageModel::sceneMap() const {
    QVariantMap scene;
    const RoomFrame f = frame();
    // Named empty lists give the references below something to bind to until the method ends when
    // there is no controller or library.
    const std::vector<Block> none;
    const std::vector<Block>& chain = controller_ ? controller_->state().rig.blocks : none;
    const std::vector<LibraryItem> noItems;
    const std::vector<LibraryItem>& items = library_ ? library_->items() : noItems;
    const std::vector<RoomGear> pedals = pedalsOf(chain, items);
    const Block* focus = focused();
    const bool studioOn = studio();
    // The order decides: the tuner hides a focused block, and a focused block hides the board. The
    // branches below repeat the tuner test, so kind and contents agree.
    const QString kind = tunerShown_ ? QStringLiteral("tuner")
                         : focus     ? QStringLiteral("focus")
                         : pedals.empty() ? QStringLiteral("empty")
                                          : QStringLiteral("board");
    scene[QStringLiteral("kind")] = kind;
    scene[QStringLiteral("studio")] = studioOn;
    scene[QStringLiteral("farAmp")] = QVariant();
    scene[QStringLiteral("farBoard")] = QVariant();
    scene[QStringLiteral("rug")] = QVariant();
    scene[QStringLiteral("band")] = QVariant();
    const auto rugMap = [](const Rug& r) {
        return QVariantMap{{QStringLiteral("centre"), r.centre}, {QStringLiteral("top"), r.top},
                           {QStringLiteral("halfWidth"), r.halfWidth}, {QStringLiteral("bottom"), r.bottom}};
    };
    const auto bandMap = [](const Band& b) {
        return QVariantMap{{QStringLiteral("from"), b.top}, {QStringLiteral("to"), b.bottom}};
    };

    if (studioOn) {
        if (focus && !tunerShown_) {
            const RoomGear gear = roomGearOf(*focus, items);
            const AmpScene a = ampScene(f, gear, pedals);
            scene[QStringLiteral("board")] = rectMap(a.board);
            scene[QStringLiteral("horizon")] = a.horizon;
            scene[QStringLiteral("gearTop")] = a.gearTop;
            scene[QStringLiteral("rug")] = rugMap(a.rug);
            scene[QStringLiteral("band")] = bandMap(a.band);
            // The focused gear is centred on the board and stands on its bottom edge.
            const QRectF place(a.board.center().x() - a.scaled.width() / 2, a.board.bottom() - a.scaled.height(),
                               a.scaled.width(), a.scaled.height());
            QVariantMap focusMap = rectMap(place);
            focusMap[QStringLiteral("id")] = QVariant::fromValue(focus->id);
            focusMap[QStringLiteral("scale")] = a.scale;
            // Standing on the studio's floor, it is grounded: its contact shadow sits this far
            // above its bottom edge, over the capture line.
            focusMap[QStringLiteral("under")] = gear.under * a.scale;
            scene[QStringLiteral("focus")] = focusMap;
            if (a.farShown) {
                QVariantMap far = rectMap(a.farBoard);
                far[QStringLiteral("scale")] = a.farScale;
                far[QStringLiteral("shadow")] = rectMap(a.farShadow);
                QString key;
                // The key joins id, asset and finish colour of each pedal in chain order, as in
                // 3:a:;5:b:red; and so it differs once a pedal is added, moved, switched or
                // recoloured.
                for (const Block& block : chain) {
                    if (!isPedalForm(block.form)) continue;
                    key += QStringLiteral("%1:%2:%3;").arg(block.id).arg(QString::fromStdString(block.asset))
                               .arg(QString::fromStdString(block.finish.color.value_or("")));
                }
                far[QStringLiteral("key")] = key;
                // The row pictured far away, at its natural size: 12 at the ends, 9 beside each pedal,
                // the pedals standing on the box's bottom.
                const double Hb = rowHeight(pedals);
                QVariantList placed;
                double x = 12;
                for (const RoomGear& pedal : pedals) {
                    // The step of 18 is the 9 on both sides of a pedal. A first pedal 100 wide
                    // stands at 12 + 9 = 21, which moves x to 130 and puts the next one at 139.
                    placed.push_back(QVariantMap{{QStringLiteral("id"), QVariant::fromValue(pedal.id)},
                                                 {QStringLiteral("x"), x + 9},
                                                 {QStringLiteral("y"), Hb - pedal.h - pedal.under},
                                                 {QStringLiteral("width"), pedal.w},
                                                 {QStringLiteral("height"), pedal.h}});
                    x += pedal.w + 18;
                }
                far[QStringLiteral("naturalWidth")] = rowWidth(pedals);
                far[QStringLiteral("naturalHeight")] = Hb;
                far[QStringLiteral("pedals")] = placed;
                scene[QStringLiteral("farBoard")] = far;
            }
        } else {
            const StudioLayout l = studioLayout(f, pedals, tunerShown_);
            scene[QStringLiteral("board")] = rectMap(l.board);
            scene[QStringLiteral("horizon")] = l.horizon;
            scene[QStringLiteral("gearTop")] = l.gearTop;
            if (l.rug) scene[QStringLiteral("rug")] = rugMap(*l.rug);
            if (l.band) scene[QStringLiteral("band")] = bandMap(*l.band);
            if (l.rows.rows() == 1) {
                // One row keeps its natural scale; only a pedal taller than the board is shrunk,
                // by placeRow(). The row is at most 16 higher than its pedals need.
                const PlacedRow row = placeRow(pedals, std::min(l.board.height(), rowHeight(pedals) + 16), 1);
                scene[QStringLiteral("rows")] = QVariantList{QVariantMap{{QStringLiteral("contentWidth"), row.contentWidth},
                                                                         {QStringLiteral("height"), row.height},
                                                                         {QStringLiteral("pedals"), row.pedals}}};
            } else if (l.rows.rows() == 2) {
                const auto first = l.rows.first(pedals);
                const auto second = l.rows.second(pedals);
                const double h1 = rowHeight(first);
                const double h2 = rowHeight(second);
                // One scale for both rows, fitting the wider row and both heights with the gap of
                // 26, and not above 1. On a board of 600 by 300, rows 800 and 500 wide and 200
                // high each give 0.75 for the width and 300 / 426, about 0.704, for the height;
                // the smaller makes the rows 140.8 high with a gap of 18.3, which fills the 300.
                const double m = std::min({l.board.width() / std::max(rowWidth(first), rowWidth(second)),
                                           l.board.height() / (h1 + 26 + h2), 1.0});
                const PlacedRow back = placeRow(first, h1 * m, m);
                const PlacedRow front = placeRow(second, h2 * m, m);
                scene[QStringLiteral("rows")] = QVariantList{
                    QVariantMap{{QStringLiteral("contentWidth"), back.contentWidth}, {QStringLiteral("height"), back.height},
                                {QStringLiteral("gap"), 26 * m}, {QStringLiteral("pedals"), back.pedals}},
                    QVariantMap{{QStringLiteral("contentWidth"), front.contentWidth}, {QStringLiteral("height"), front.height},
                                {QStringLiteral("gap"), 0}, {QStringLiteral("pedals"), front.pedals}}};
            }
            // The far amplifier: the rig's, tappable, or the library's demonstration amplifier.
            const Block* amp = rigAmpOf(chain);
            std::optional<Block> shown = amp ? std::optional<Block>(*amp) : std::nullopt;
            // The demonstration amplifier is wanted only for a rig without an amplifier of its
            // own, and only when at least 12 percent of the room is free: 144 in a room 1200 wide.
            if (!shown && l.freeWidth >= 0.12 * f.size.width()) {
                // Starts the loading from within this read. demoAmp_ stays empty until
                // inspectDemo() ends, and its changed() then has the scene read again with the
                // amplifier in it.
                const_cast<RigPageModel*>(this)->wantDemo(l.freeWidth);
                shown = demoAmp_;
            }
            if (shown) {
                const QSizeF natural = drawnSize(shown->format, shown->form);
                // The layout may find no place for the amplifier; the scene's entry then keeps the
                // empty value set at the start.
                if (std::optional<FarAmp> far = farAmp(f, natural, l.horizon, l.freeWidth)) {
                    QVariantMap map = rectMap(far->picture);
                    map[QStringLiteral("naturalWidth")] = natural.width();
                    map[QStringLiteral("naturalHeight")] = natural.height();
                    // Filled only for the demonstration amplifier, which is not in the chain; the
                    // rig's own can be found there by its id.
                    map[QStringLiteral("asset")] = amp ? QString() : QString::fromStdString(shown->asset);
                    map[QStringLiteral("scale")] = far->scale;
                    map[QStringLiteral("shadow")] = rectMap(far->shadow);
                    map[QStringLiteral("id")] = QVariant::fromValue(shown->id);
                    map[QStringLiteral("tappable")] = amp != nullptr;
                    map[QStringLiteral("key")] = QStringLiteral("%1:%2:%3").arg(shown->id).arg(QString::fromStdString(shown->asset))
                                                     .arg(QString::fromStdString(shown->finish.color.value_or("")));
                    scene[QStringLiteral("farAmp")] = map;
                }
            }
        }
    } else {
        // The plain room: the contents padded inside the painted room.
        const double bottom = f.chainTop + (focus ? 30 : 20);
        const QRectF area(f.insets.left + 12, f.islandBottom + 24,
                          f.size.width() - f.insets.left - 12 - f.insets.right - 12,
                          f.size.height() - f.islandBottom - 24 - bottom);
        scene[QStringLiteral("board")] = rectMap(area);
        scene[QStringLiteral("fromAbove")] = focus == nullptr;
        scene[QStringLiteral("bottomInset")] = f.chainTop;
        if (focus && !tunerShown_) {
            const RoomGear gear = roomGearOf(*focus, items);
            const double full = gear.h + gear.under;
            // Shrinks the gear to fit the area and does not enlarge it: 500 wide and 448 high in
            // an area of 600 by 224 gives 0.5. In a very small window the area's sides can turn
            // negative, so the scale is held at 0 or more.
            double s = 1;
            if (gear.w > 0) s = std::min(s, area.width() / gear.w);
            if (full > 0) s = std::min(s, area.height() / full);
            s = std::max(s, 0.0);
            QVariantMap focusMap = rectMap(QRectF(area.center().x() - gear.w * s / 2, area.bottom() - full * s, gear.w * s, full * s));
            focusMap[QStringLiteral("id")] = QVariant::fromValue(focus->id);
            focusMap[QStringLiteral("scale")] = s;
            scene[QStringLiteral("focus")] = focusMap;
        } else if (!pedals.empty() && !tunerShown_) {
            double tallest = 0;
            for (const RoomGear& p : pedals) tallest = std::max(tallest, p.h);
            // tallest leaves out the part under the pedals, so 48 is added for it whether or not a
            // pedal in the row has one.
            const PlacedRow row = placeRow(pedals, std::min(area.height(), tallest + 48), 1);
            scene[QStringLiteral("rows")] = QVariantList{QVariantMap{{QStringLiteral("contentWidth"), row.contentWidth},
                                                                     {QStringLiteral("height"), row.height},
                                                                     {QStringLiteral("pedals"), row.pedals}}};
        }
    }

    if (ondrelComes()) {
        MascotScene ms;
        ms.studio = studioOn;
        ms.tunerShown = tunerShown_;
        if (focus) {
            // Set while the tuner is shown as well; the mascot's ground gets both facts and weighs
            // them itself.
            ms.focused = true;
            ms.focus = roomGearOf(*focus, items);
        }
        const MascotGround g = mascotGround(f, pedals, ms);
        scene[QStringLiteral("mascot")] = QVariantMap{
            {QStringLiteral("pixel"), studioOn ? scenePixel(f.size) : 0.0}, {QStringLiteral("entry"), g.entry},
            {QStringLiteral("floor"), g.floor}, {QStringLiteral("segments"), segmentList(g)},
            {QStringLiteral("perches"), perchList(g)}, {QStringLiteral("ceiling"), f.islandBottom}};
    }
    return scene;
}

void RigPageModel::wantDemo(double) {
    // demoStarted_ is set only once the item is found, so a library that does not hold it yet is
    // searched again at later reads, while a load under way is not started twice.
    if (demoStarted_ || !controller_ || !library_) return;
    for (const LibraryItem& item : library_->items()) {
        if (item.name != "JCM800 2203") continue;
        demoStarted_ = true;
        inspectDemo(item);
        return;
    }
}

// The item is taken by value because the coroutine goes on after its caller has returned, and the
// library's list may change during the wait.
QCoro::Task<> RigPageModel::inspectDemo(LibraryItem item) {
    const std::shared_ptr<bool> alive = alive_;
    QPointer<RigController> rig = controller_;
    if (!rig) co_return;
    QCoro::Task<std::optional<Block>> inspecting = rig->inspect(std::move(item));
    std::optional<Block> block = co_await inspecting;
    // This test must come before any use of a member: if the page went during the wait, only the
    // local copy of the flag is still valid.
    if (!*alive) co_return;
    demoAmp_ = std::move(block);
    if (demoAmp_) emit changed();
}

// Carries out the action and returns it, so the caller knows whether the key was used. A recall
// without an active book returns an empty action instead.
PageKeyAction RigPageModel::key(int key, int modifiers) {
    PageKeyAction action = pageKey(key, modifiers);
    switch (action.action) {
        case PageKey::recall:
            if (!book_ || !book_->active()) return {};
            book_->recall(action.index);
            break;
        case PageKey::scene:
            StudioScene::instance().setOn(!StudioScene::instance().on());
            break;
        // Ends a MIDI learn and closes the log together. The key counts as used even when neither
        // was open.
        case PageKey::cancelLearn:
            if (controller_) controller_->cancelMidiLearn();
            setLogShown(false);
            break;
        case PageKey::none:
            break;
    }
    return action;
}

bool RigPageModel::keyPressed(int k, int modifiers) { return key(k, modifiers).action != PageKey::none; }

void RigPageModel::pressed() {
    if (controller_) controller_->cancelMidiLearn();
}

// Asks for the library to be opened, then sleeps until libraryClosed() emits chosen(). The wait
// begins after libraryWanted(), so the answer has to come in a later step, not from within that
// signal. An empty asset means that nothing was chosen.
QCoro::Task<std::optional<LibraryItem>> RigPageModel::askLibrary() {
    const std::shared_ptr<bool> alive = alive_;
    emit libraryWanted();
    auto waiting = qCoro(this, &RigPageModel::chosen);
    const std::optional<QString> asset = co_await waiting;
    if (!*alive || !asset || asset->isEmpty() || !library_) co_return std::nullopt;
    const LibraryItem* item = ondrel::app::itemOf(library_->items(), asset->toStdString());
    if (item == nullptr) co_return std::nullopt;
    // The pointer leads into the library's list, which may change while the caller waits, so a
    // copy is handed over.
    LibraryItem copy = *item;
    co_return copy;
}

void RigPageModel::libraryClosed(const QString& asset) { emit chosen(asset); }

// The task is dropped on purpose of being a plain call for QML: a QCoro coroutine starts at once
// and runs on without its task object.
void RigPageModel::startAdd() { add(); }

// Chooses an item, adds it at its place, adds a matching cabinet if one is called for, then moves
// the focus. The controller and library may go or be replaced at each wait, so the later steps
// work with the pair held at the start.
QCoro::Task<> RigPageModel::add() {
    const std::shared_ptr<bool> alive = alive_;
    QCoro::Task<std::optional<LibraryItem>> choosing = chooser_ ? chooser_() : askLibrary();
    std::optional<LibraryItem> item = co_await choosing;
    if (!*alive || !item || !controller_ || !library_) co_return;
    QPointer<RigController> rig = controller_;
    QPointer<GearList> library = library_;
    // A copy, not a reference, because the add changes the rig's own list and the old chain is
    // still needed for the comparison and for cabinetFor().
    const std::vector<Block> before = rig->state().rig.blocks;
    const std::size_t at = placeFor(*item, before, library->items());
    QCoro::Task<> adding = rig->add(*item, static_cast<std::int64_t>(at));
    co_await adding;
    if (!*alive || !rig || !library) co_return;
    std::optional<Block> added;
    const std::vector<Block>& now = rig->state().rig.blocks;
    // The growth of the chain shows that the add took effect. With 3 blocks and place 1, a chain
    // of 4 means the new block is at index 1; a chain still of 3 leaves added empty, and no
    // cabinet follows.
    if (now.size() > before.size() && at < now.size()) added = now[at];
    if (added) {
        if (const LibraryItem* cabinet = cabinetFor(*item, library->items(), before)) {
            LibraryItem kept = *cabinet;
            // The place is worked out from the chain as it is now, which already holds the new
            // block.
            const std::size_t place = placeFor(kept, rig->state().rig.blocks, library->items());
            QCoro::Task<> cabinetAdding = rig->add(std::move(kept), static_cast<std::int64_t>(place));
            co_await cabinetAdding;
            if (!*alive) co_return;
        }
    }
    // A new block that is no pedal is brought near; a pedal, or an add that did not take effect,
    // shows the board. The cabinet added along with it does not take the focus. added is a copy,
    // so the second add has not disturbed it.
    focusedBlock_ = added && !isPedalForm(added->form) ? std::optional<std::int64_t>(added->id) : std::nullopt;
    emit changed();
}

}  // namespace ondrel::app
