/*
 * Decides what the gear library page lists, how it is laid out and what a tap on a tile does. The
 * library's items are narrowed first to the formats the rig can take, then by shelf and search
 * text, and the results go to QML as lists and maps. Setters that change something end in notify,
 * which tells the views. Adding gear only emits closed with the asset's id; the rig is not changed
 * here. Inspecting a gear runs as a coroutine that may outlive the model, so the two share a flag
 * telling whether the model still exists.
 */
#include "app/ui/library_page/library_page.hpp"

#include "app/rig/library_item.hpp"
#include "app/ui/gear/gear.hpp"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace ondrel::app {

namespace {

// The order in which shelvesOf lists the shelves. A category left out here would get no shelf of
// its own and count only in the first shelf, which holds everything.
constexpr Category shelfOrder[] = {Category::dynamics, Category::boost,  Category::drive, Category::fuzz,
                                   Category::modulation, Category::pitch, Category::space, Category::looping,
                                   Category::amp,      Category::cabinet};

QString lower(const std::string& text) { return QString::fromStdString(text).toLower(); }

// Blends each channel in a straight line: t = 0 gives a, t = 1 gives b. Alpha is not blended; the
// result is opaque.
QColor mixed(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

LibraryLayout libraryLayout(double width, bool phone, double windowWidth) {
    LibraryLayout l;
    l.sidePane = width >= 700;
    // A page of 1300 has room for the details pane by itself. A narrower one gets it from 1100 on,
    // off the phone and in a wide window: page 1150 in a window of 1400 shows it, in a window of
    // 1250 it does not.
    l.details = width >= 1300 || (!phone && windowWidth >= 1300 && width >= 1100);
    l.searchWidth = width >= 700 ? 240 : 130;
    // The chips take up height only where there is no side pane.
    l.chipsHeight = l.sidePane ? 0 : (phone ? 64 : 48);
    l.centredTiles = !l.sidePane;
    return l;
}

// The pointers lead into library itself, so they hold only as long as that vector is neither
// changed nor destroyed.
std::vector<const LibraryItem*> offeredItems(const std::vector<LibraryItem>& library, const RigController* rig) {
    std::vector<const LibraryItem*> out;
    const std::optional<Capabilities>* caps = rig != nullptr ? &rig->capabilities() : nullptr;
    // Everything is offered without a rig, before its capabilities are known, or when it names no
    // formats. The order of the tests matters, as each one makes the next dereference valid.
    const bool all = caps == nullptr || !caps->has_value() || (*caps)->formats.empty();
    for (const LibraryItem& item : library) {
        if (all || std::find((*caps)->formats.begin(), (*caps)->formats.end(), item.format) != (*caps)->formats.end())
            out.push_back(&item);
    }
    return out;
}

std::vector<const LibraryItem*> shownItems(const std::vector<const LibraryItem*>& offered,
                                           std::optional<Category> shelf, const QString& query, bool french) {
    // Trimmed and in small letters, like the texts it is sought in: "  Fuzz " finds "fuzz". A
    // query of blanks alone filters nothing.
    const QString q = query.trimmed().toLower();
    std::vector<const LibraryItem*> out;
    for (const LibraryItem* item : offered) {
        if (shelf && item->category != *shelf) continue;
        if (!q.isEmpty()) {
            // An item without a French text falls back to its plain description. That description
            // is searched in any case, so in French a word from either text finds the gear.
            const bool inFrench = french && !item->descriptionFr.empty();
            const bool passes = lower(item->name).contains(q) ||
                                lower(inFrench ? item->descriptionFr : item->description).contains(q) ||
                                lower(item->description).contains(q);
            if (!passes) continue;
        }
        out.push_back(item);
    }
    return out;
}

bool rigIsFull(const RigController* rig) {
    // Unknown capabilities count as full, so nothing can be added before the limit is known.
    if (rig == nullptr || !rig->capabilities()) return true;
    // Reaching the limit is already full: with maxBlocks 8, seven blocks leave room for one more
    // and eight for none.
    return static_cast<std::int64_t>(rig->state().rig.blocks.size()) >= rig->capabilities()->maxBlocks;
}

std::vector<Shelf> shelvesOf(const std::vector<const LibraryItem*>& offered) {
    // The first shelf has no category and counts all offered items. It is there even when nothing
    // is offered, while the category shelves appear only with at least one item.
    std::vector<Shelf> out{Shelf{std::nullopt, static_cast<int>(offered.size())}};
    for (Category category : shelfOrder) {
        const int count = static_cast<int>(std::count_if(offered.begin(), offered.end(),
                                                         [&](const LibraryItem* i) { return i->category == category; }));
        if (count > 0) out.push_back(Shelf{category, count});
    }
    return out;
}

// Unknown and broken grades have no medal; callers take the empty result as a sign to draw or send
// none.
std::optional<QColor> medalColour(Grade grade) {
    switch (grade) {
        case Grade::tin: return QColor::fromRgba(0xFF9DA3A6);
        case Grade::bronze: return QColor::fromRgba(0xFFB0773F);
        case Grade::silver: return QColor::fromRgba(0xFFC4CAD0);
        case Grade::gold: return QColor::fromRgba(0xFFD9AE3A);
        case Grade::platinum: return QColor::fromRgba(0xFFE6EEF2);
        case Grade::unknown:
        case Grade::broken: break;
    }
    return std::nullopt;
}

MedalDot::MedalDot(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void MedalDot::setGrade(int grade) {
    if (grade == grade_) return;
    grade_ = grade;
    emit gradeChanged();
    update();
}

void MedalDot::paint(QPainter* painter) {
    // Checked before the cast to Grade. Values out of range draw nothing, among them −1, which
    // itemMap uses for gear without a grade.
    if (grade_ < 0 || grade_ > static_cast<int>(Grade::platinum)) return;
    const std::optional<QColor> medal = medalColour(static_cast<Grade>(grade_));
    if (!medal) return;
    const QRectF box(0, 0, width(), height());
    // Half the 0.8 wide outline lies outside the circle, so an inset of 0.4 keeps it within the
    // item's bounds.
    const QRectF circle = box.adjusted(0.4, 0.4, -0.4, -0.4);
    // The light spot sits up and to the left of the middle: in a 10 × 10 item its centre is (3, 3)
    // and its radius 5. Past the radius the plain medal colour goes on.
    QRadialGradient fill(box.left() + box.width() * 0.3, box.top() + box.height() * 0.3,
                         std::min(box.width(), box.height()) / 2);
    fill.setColorAt(0, mixed(*medal, Qt::white, 0.5));
    fill.setColorAt(1, *medal);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(mixed(*medal, Qt::black, 0.35), 0.8));
    painter->setBrush(fill);
    painter->drawEllipse(circle);
}

LibraryPageModel::LibraryPageModel(QObject* parent) : QObject(parent) {}

// Tells an inspectItem still waiting that the model is gone; the coroutine holds its own share of
// the flag, so it can read it afterwards.
LibraryPageModel::~LibraryPageModel() { *alive_ = false; }

// Sends changed each time, but shelvesChanged and itemsChanged only when the list differs from the
// one last told, so that views of the lists need not rebuild for nothing.
void LibraryPageModel::notify() {
    emit changed();
    QVariantList shelves = shelfList();
    if (shelves != toldShelves_) {
        // Stored before the signal, so a slot that leads back into notify compares with the new
        // list and does not signal it again.
        toldShelves_ = std::move(shelves);
        emit shelvesChanged();
    }
    QVariantList items = itemList();
    if (items != toldItems_) {
        toldItems_ = std::move(items);
        emit itemsChanged();
    }
}

RigController* LibraryPageModel::controller() const { return controller_; }
void LibraryPageModel::setController(RigController* c) {
    if (c == controller_) return;
    controller_ = c;
    notify();
}
QObject* LibraryPageModel::libraryObject() const { return library_; }
// An object that is not a GearList casts to null and so clears the library.
void LibraryPageModel::setLibraryObject(QObject* l) { setLibrary(qobject_cast<GearList*>(l)); }
void LibraryPageModel::setLibrary(GearList* l) {
    if (l == library_) return;
    library_ = l;
    notify();
}
void LibraryPageModel::setBook(QObject* book) {
    if (book == book_) return;
    book_ = book;
    notify();
}

void LibraryPageModel::setCategoryValue(int category) {
    std::optional<Category> next;
    // Anything outside the enumeration, such as the −1 shelfList gives its first shelf, means no
    // category and shows everything. The test relies on cabinet being the last value.
    if (category >= 0 && category <= static_cast<int>(Category::cabinet)) next = static_cast<Category>(category);
    if (next == category_) return;
    category_ = next;
    notify();
}

void LibraryPageModel::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    notify();
}

void LibraryPageModel::setWindowWidth(double width) {
    if (width == windowWidth_) return;
    windowWidth_ = width;
    notify();
}

void LibraryPageModel::setPageWidth(double width) {
    if (width == width_) return;
    width_ = width;
    notify();
}

void LibraryPageModel::setPhone(bool phone) {
    if (phone == phone_) return;
    phone_ = phone;
    notify();
}

// Worked out anew on each call; the pointers are for immediate use and must not be kept across a
// change of the library.
std::vector<const LibraryItem*> LibraryPageModel::offered() const {
    if (!library_) return {};
    return offeredItems(library_->items(), controller_);
}

std::vector<const LibraryItem*> LibraryPageModel::shown() const {
    return shownItems(offered(), category_, query_, texts().french());
}

QVariantList LibraryPageModel::shelfList() const {
    QVariantList out;
    const S t = texts();
    for (const Shelf& shelf : shelves()) {
        // The shelf's and the model's categories are compared as optionals, so with none chosen
        // the first shelf is the current one.
        out.push_back(QVariantMap{{QStringLiteral("category"), shelf.category ? static_cast<int>(*shelf.category) : -1},
                                  {QStringLiteral("label"), shelf.category ? t.rigCategory(*shelf.category) : t.rigEverything()},
                                  {QStringLiteral("count"), shelf.count},
                                  {QStringLiteral("current"), shelf.category == category_}});
    }
    return out;
}

QVariantMap LibraryPageModel::itemMap(const LibraryItem& item) const {
    const S t = texts();
    QVariantMap map{{QStringLiteral("asset"), QString::fromStdString(item.asset)},
                    {QStringLiteral("name"), QString::fromStdString(item.name)},
                    {QStringLiteral("format"), static_cast<int>(item.format)},
                    {QStringLiteral("form"), static_cast<int>(item.form)},
                    {QStringLiteral("formLabel"), t.rigForm(item.form).toUpper()},
                    {QStringLiteral("categoryLabel"), t.rigCategory(item.category).toUpper()},
                    {QStringLiteral("grade"), item.grade ? static_cast<int>(*item.grade) : -1},
                    {QStringLiteral("tone3000"), !item.grade && item.toneReference.has_value()}};
    // The size the gear takes on the board, which its preview is scaled from.
    const QSizeF board = blockSize(item.format, item.form);
    map[QStringLiteral("blockWidth")] = board.width();
    map[QStringLiteral("blockHeight")] = board.height();
    if (item.grade) {
        map[QStringLiteral("gradeName")] = *item.grade == Grade::unknown ? QStringLiteral("—") : t.rigGradeName(*item.grade);
        map[QStringLiteral("gradeTip")] = t.rigGradeMeaning(*item.grade);
        // The three medal keys are missing when the grade has no medal, so a view has to allow for
        // that. The blends of 0.5 and 0.35 are the same as in MedalDot::paint and should change
        // together with them.
        if (const std::optional<QColor> medal = medalColour(*item.grade)) {
            map[QStringLiteral("medal")] = *medal;
            map[QStringLiteral("medalLight")] = mixed(*medal, Qt::white, 0.5);
            map[QStringLiteral("medalRim")] = mixed(*medal, Qt::black, 0.35);
        }
    }
    return map;
}

QVariantList LibraryPageModel::itemList() const {
    QVariantList out;
    for (const LibraryItem* item : shown()) out.push_back(itemMap(*item));
    return out;
}

// Searches the whole library, whatever the formats, shelf or search text, so details can be had
// for gear the page does not list at the moment.
const LibraryItem* LibraryPageModel::find(const std::string& asset) const {
    if (!library_) return nullptr;
    for (const LibraryItem& item : library_->items()) {
        if (item.asset == asset) return &item;
    }
    return nullptr;
}

// The selected gear, but only while it is among the shown items. The selection itself is kept when
// a filter hides it, so it comes back into view once the filter lets it through.
const LibraryItem* LibraryPageModel::inView() const {
    if (!selected_) return nullptr;
    for (const LibraryItem* item : shown()) {
        if (item->asset == *selected_) return item;
    }
    return nullptr;
}

QVariantMap LibraryPageModel::inViewMap() const {
    const LibraryItem* item = inView();
    return item ? itemMap(*item) : QVariantMap{};
}

QString LibraryPageModel::addText() const { return full() ? texts().rigIsFull() : texts().rigAddToRig(); }

LibraryTap LibraryPageModel::tap(const std::string& asset, bool rigFull, bool sheet) {
    // With a sheet one tap is enough to open it; the double-tap time is neither read nor set, and
    // nothing is added here.
    if (sheet) {
        selected_ = asset;
        emit changed();
        return LibraryTap::sheet;
    }
    const Millis now = controller_ ? controller_->clock().now() : Millis(0);
    // A second tap on the same gear adds it when less than 400 ms have passed: taps at 1000 and
    // 1300 ms add, taps at 1000 and 1400 ms only select again.
    const bool again = selected_ && *selected_ == asset && lastTap_ && (now - *lastTap_) < Millis(400);
    // In a full rig even a quick second tap only selects. Each such tap starts the 400 ms anew.
    if (!again || rigFull) {
        selected_ = asset;
        lastTap_ = now;
        emit changed();
        return LibraryTap::selected;
    }
    emit closed(QString::fromStdString(asset));
    return LibraryTap::added;
}

QString LibraryPageModel::tapTile(const QString& asset) {
    // Without a details pane in the layout, the details open as a sheet instead.
    switch (tap(asset.toStdString(), full(), !layout().details)) {
        case LibraryTap::selected: return QStringLiteral("selected");
        case LibraryTap::sheet: return QStringLiteral("sheet");
        case LibraryTap::added: return QStringLiteral("added");
    }
    return {};
}

void LibraryPageModel::addInView() {
    if (full()) return;
    // Gear hidden by the shelf or the search text is not added, even if it is still selected.
    if (const LibraryItem* item = inView()) emit closed(QString::fromStdString(item->asset));
}

QVariantMap LibraryPageModel::details(const QString& asset) const {
    const LibraryItem* item = find(asset.toStdString());
    // For an unknown asset the map holds this one key alone, so a view should test for "empty"
    // before it reads the others.
    if (item == nullptr) return {{QStringLiteral("empty"), texts().rigPickGear()}};
    const S t = texts();
    QVariantMap map = itemMap(*item);
    // Hands the item's two std::string descriptions to gearDescription as QStrings, under the same
    // field names.
    struct Texts {
        QString description;
        QString descriptionFr;
    };
    map[QStringLiteral("description")] =
        t.gearDescription(Texts{QString::fromStdString(item->description), QString::fromStdString(item->descriptionFr)});
    map[QStringLiteral("kindLine")] = t.rigCategory(item->category).toUpper() + QStringLiteral("  ·  ") + t.rigForm(item->form).toUpper();
    if (item->grade) {
        // With facts the line gives the reason for this gear's grade, without them the general
        // meaning of the grade. Gear with neither grade nor tone reference gets no "gradeLine".
        map[QStringLiteral("gradeLine")] = item->facts ? t.rigGradeReason(*item->grade, *item->facts) : t.rigGradeMeaning(*item->grade);
    } else if (item->toneReference) {
        map[QStringLiteral("gradeLine")] = t.rigFromTone3000();
    }
    // Stays empty until the controller's cache has an entry for the gear; "buildError" likewise
    // appears only from an entry that holds an error.
    QStringList controls;
    if (controller_) {
        const auto& cache = controller_->inspected();
        if (auto it = cache.find(item->asset); it != cache.end()) {
            for (const Control& control : it->second.controls)
                controls << texts().rigControlName(QString::fromStdString(control.name));
            if (it->second.build.error)
                map[QStringLiteral("buildError")] = t.rigDoesNotBuild(QString::fromStdString(*it->second.build.error));
        }
    }
    map[QStringLiteral("controls")] = controls;
    map[QStringLiteral("addText")] = addText();
    map[QStringLiteral("canAdd")] = !full();
    return map;
}

bool LibraryPageModel::inspected(const QString& asset) const {
    return controller_ && controller_->inspected().contains(asset.toStdString());
}

void LibraryPageModel::inspect(const QString& asset) {
    const std::string id = asset.toStdString();
    if (!controller_ || controller_->inspected().contains(id)) return;
    // Views may ask again while the first request is still running; this keeps it to one.
    if (std::find(asking_.begin(), asking_.end(), id) != asking_.end()) return;
    const LibraryItem* item = find(id);
    if (item == nullptr) return;
    // Noted before the call, because a QCoro task starts running at once, up to its first
    // suspension.
    asking_.push_back(id);
    inspectItem(*item);
}

// Takes the item by value: the library may change while the coroutine waits, which would leave a
// reference dangling.
QCoro::Task<> LibraryPageModel::inspectItem(LibraryItem item) {
    // Copied into the coroutine's frame, since members cannot be read after the wait if the model
    // has been destroyed.
    const std::shared_ptr<bool> alive = alive_;
    QPointer<RigController> rig = controller_;
    if (!rig) co_return;
    QCoro::Task<std::optional<Block>> inspecting = rig->inspect(std::move(item));
    co_await inspecting;
    // Must stay the first step after the wait; everything below touches members.
    if (!*alive) co_return;
    ++inspections_;
    emit inspectionsChanged();
    notify();
}

}  // namespace ondrel::app
