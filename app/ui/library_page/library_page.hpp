#pragma once
// The gear library page's model: the gear the running engine can build (offered), the shelves by
// category with their counts, the search over names and descriptions, the selection (kept while a
// search or a shelf hides it), the tap rules (a second tap within 0.4 s on the selected tile adds
// it in the wide layout), the layout sizes by width and the texts of the details. The page adds
// nothing itself: it closes with the chosen item's asset id, or with none. library_page.qml
// (LibraryPage) draws it on the room floor.
#include "app/l10n/strings.hpp"
#include "app/rig/library.hpp"
#include "app/rig/rig_controller.hpp"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace ondrel::app {

// The sizes of the page's layout at a width.
struct LibraryLayout {
    bool sidePane = false;     // shelves in a 220-wide glass pane on the left (at least 700)
    bool details = false;      // a 360-wide details pane on the right (at least 1300)
    double searchWidth = 130;  // 240 at least 700 wide
    double chipsHeight = 0;    // the row of shelf chips: 48, 64 on a phone; 0 with the side pane
    bool centredTiles = false;
};
// windowWidth: the width of the window in its own pixels. The canvas of a 16:10 window is 1280
// wide whatever its size, so a window at least 1300 pixels wide also has the details pane as long
// as the page keeps 1100 for shelves, tiles and details.
LibraryLayout libraryLayout(double width, bool phone, double windowWidth = 0);
inline constexpr double libraryPaneWidth = 220;
inline constexpr double libraryDetailsWidth = 360;
inline constexpr double libraryTileWidth = 190;
inline constexpr double libraryTileHeight = 236;
inline constexpr double libraryTileGap = 14;

// The items the engine can build: all of them before the capabilities (or without a list of
// formats), else those whose format the engine lists, in library order.
std::vector<const LibraryItem*> offeredItems(const std::vector<LibraryItem>& library, const RigController* rig);
// Of the offered items, those on the shelf (none: all) that pass the query.
std::vector<const LibraryItem*> shownItems(const std::vector<const LibraryItem*>& offered,
                                           std::optional<Category> shelf, const QString& query, bool french);
// The rig holds max_blocks or more; full while the capabilities are unknown.
bool rigIsFull(const RigController* rig);

// The medal colour of a grade (tin to platinum); none for the others.
std::optional<QColor> medalColour(Grade grade);

struct Shelf {
    std::optional<Category> category;  // none: "Everything"
    int count = 0;
};
// "Everything", then each category with an offered item, in shelf order.
std::vector<Shelf> shelvesOf(const std::vector<const LibraryItem*>& offered);

// The grade badge's medal dot: a circle filled with a radial gradient centred at (−0.4, −0.4) of
// the box, from the medal colour mixed halfway with white to the medal colour, within a 0.8 rim
// of the colour mixed 35 % towards black. Nothing for a grade without a medal.
class MedalDot : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int grade READ grade WRITE setGrade NOTIFY gradeChanged)
  public:
    explicit MedalDot(QQuickItem* parent = nullptr);
    int grade() const { return grade_; }
    void setGrade(int grade);
    void paint(QPainter* painter) override;
  signals:
    void gradeChanged();

  private:
    int grade_ = 0;
};

// What a tap on a tile did.
enum class LibraryTap { selected, sheet, added };

class LibraryPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(QObject* library READ libraryObject WRITE setLibraryObject NOTIFY changed)
    Q_PROPERTY(QObject* book READ book WRITE setBook NOTIFY changed)
    // The category opened on (a Category value), −1 for all gear.
    Q_PROPERTY(int category READ categoryValue WRITE setCategoryValue NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(qreal pageWidth READ pageWidth WRITE setPageWidth NOTIFY changed)
    Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY changed)
    Q_PROPERTY(bool phone READ phone WRITE setPhone NOTIFY changed)
    // The shelves and the shown items notify only when they change, so that their views are not
    // made anew (under the pointer) by a selection or an inspection.
    Q_PROPERTY(QVariantList shelves READ shelfList NOTIFY shelvesChanged)
    // The shown items: maps of asset, name, form, formLabel, category label, grade (with its badge's
    // name, tip and medal colours) and tone mark.
    Q_PROPERTY(QVariantList items READ itemList NOTIFY itemsChanged)
    // Counts the inspections that have come back: previews and details follow it.
    Q_PROPERTY(int inspections READ inspections NOTIFY inspectionsChanged)
    // The item in view (selected and shown), or an empty map.
    Q_PROPERTY(QVariantMap inView READ inViewMap NOTIFY changed)
    Q_PROPERTY(QString selected READ selectedAsset NOTIFY changed)
    Q_PROPERTY(bool full READ full NOTIFY changed)
    Q_PROPERTY(QString addText READ addText NOTIFY changed)
    Q_PROPERTY(bool sidePane READ sidePane NOTIFY changed)
    Q_PROPERTY(bool detailsPane READ detailsPane NOTIFY changed)
    Q_PROPERTY(qreal searchWidth READ searchWidth NOTIFY changed)
    Q_PROPERTY(qreal chipsHeight READ chipsHeight NOTIFY changed)
    Q_PROPERTY(bool centredTiles READ centredTiles NOTIFY changed)
  public:
    explicit LibraryPageModel(QObject* parent = nullptr);
    ~LibraryPageModel() override;

    RigController* controller() const;
    void setController(RigController* controller);
    QObject* libraryObject() const;
    void setLibraryObject(QObject* library);
    void setLibrary(GearList* library);
    QObject* book() const { return book_; }
    void setBook(QObject* book);

    const std::optional<Category>& category() const { return category_; }
    int categoryValue() const { return category_ ? static_cast<int>(*category_) : -1; }
    void setCategoryValue(int category);
    // Chooses a shelf (−1: everything); the search stays.
    Q_INVOKABLE void chooseShelf(int category) { setCategoryValue(category); }
    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    double pageWidth() const { return width_; }
    void setPageWidth(double width);
    double windowWidth() const { return windowWidth_; }
    void setWindowWidth(double width);
    bool phone() const { return phone_; }
    void setPhone(bool phone);

    std::vector<const LibraryItem*> offered() const;
    std::vector<const LibraryItem*> shown() const;
    std::vector<Shelf> shelves() const { return shelvesOf(offered()); }
    QVariantList shelfList() const;
    QVariantList itemList() const;
    // The selected item when it is shown, else none.
    const LibraryItem* inView() const;
    QVariantMap inViewMap() const;
    QString selectedAsset() const { return selected_ ? QString::fromStdString(*selected_) : QString(); }
    bool full() const { return rigIsFull(controller_); }
    QString addText() const;

    LibraryLayout layout() const { return libraryLayout(width_, phone_, windowWidth_); }
    bool sidePane() const { return layout().sidePane; }
    bool detailsPane() const { return layout().details; }
    double searchWidth() const { return layout().searchWidth; }
    double chipsHeight() const { return layout().chipsHeight; }
    bool centredTiles() const { return layout().centredTiles; }

    // A tap on the tile of the asset, with the rig full or not and the details in a sheet or not.
    LibraryTap tap(const std::string& asset, bool rigFull, bool sheet);
    // A tap from the view, at the page's present width.
    Q_INVOKABLE QString tapTile(const QString& asset);
    // The add button (in the details pane or the sheet): closes with the item in view.
    Q_INVOKABLE void addInView();
    Q_INVOKABLE void back() { emit closed(QString()); }

    // The details of an item: its description in the user's language, the category and form line,
    // the grade's or capture's line, the control chips and the build error of its inspected block.
    Q_INVOKABLE QVariantMap details(const QString& asset) const;
    // The inspected block of the item (asks the engine once per asset; the controller caches it).
    Q_INVOKABLE void inspect(const QString& asset);
    Q_INVOKABLE bool inspected(const QString& asset) const;
    int inspections() const { return inspections_; }

  signals:
    void changed();
    void shelvesChanged();
    void itemsChanged();
    void inspectionsChanged();
    // The page closes with the chosen item's asset id, or "" for none.
    void closed(const QString& asset);

  private:
    S texts() const { return S::of(this); }
    // Emits changed, and shelvesChanged or itemsChanged when their lists differ from the last told.
    void notify();
    const LibraryItem* find(const std::string& asset) const;
    QVariantMap itemMap(const LibraryItem& item) const;
    QCoro::Task<> inspectItem(LibraryItem item);

    QPointer<RigController> controller_;
    QPointer<GearList> library_;
    QPointer<QObject> book_;
    std::optional<Category> category_;
    QString query_;
    std::optional<std::string> selected_;
    std::optional<Millis> lastTap_;  // none: the epoch
    double width_ = 0;
    double windowWidth_ = 0;
    bool phone_ = false;
    std::vector<std::string> asking_;
    int inspections_ = 0;
    QVariantList toldShelves_;
    QVariantList toldItems_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ondrel::app
