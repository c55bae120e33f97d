#pragma once
// The snapshot bar: the active preset's name (the button that opens the presets dialog) and its
// snapshots as chips, to recall, keep, overwrite, rename, colour, delete and learn MIDI for; and the
// colour dialog of a snapshot (snapshot_colours.qml, on SnapshotColoursModel).
//
// The bar keeps no state: everything comes from the preset book and every change goes through it;
// the model rebuilds its chips whenever the book or its rig controller notifies.
#include "app/l10n/strings.hpp"
#include "app/rig/preset_book.hpp"
#include "app/ui/theme.hpp"
#include "app/ui/midi/midi_learnable.hpp"
#include "app/ui/presets_dialog/asks.hpp"

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QQuickItem;

namespace ondrel::app {

// The snapshot colours in the order the colour dialog offers them (after no colour, -1).
inline constexpr std::array<std::int64_t, 8> snapshotColours{15022389, 16485376, 16635957, 4431943,
                                                              44225,    2001125,  9315498,  15483002};
inline constexpr std::int64_t noColour = -1;
inline constexpr QRgb snapshotAccent = 0xFFFFB84A;
inline constexpr QRgb snapshotInk = stageInk;

// A colour integer drawn fully opaque.
QColor snapshotColour(std::uint32_t colour);
// Where a chip's menu opens, in window coordinates: just below the chip's left end (the dialog
// keeps itself inside the window); a fixed place without a chip in a window.
QPointF snapshotMenuPlace(const QQuickItem* chip);

struct SnapshotChip {
    std::int64_t index = 0;
    QString label;  // "{n}  {name}" for the first nine, the name alone after
    std::optional<std::uint32_t> colour;
    bool selected = false;
};

// One swatch of the colour dialog.
struct ColourSwatch {
    std::int64_t value = noColour;
    double border = 1;  // 2.5 for the current colour
};

// The chips of the book's active preset (none without one).
std::vector<SnapshotChip> snapshotChips(const PresetBook& book);
// "1  Clean" for index 0, ..., "9  Clean"; the name alone from index 9 on.
QString chipLabel(std::int64_t index, const QString& name);
// The nine swatches, no colour first, the current one bordered 2.5.
std::vector<ColourSwatch> colourSwatches(std::int64_t current);
// The snapshot menu: keep as now, rename, colour, delete, then the MIDI entries of the snapshot.
std::vector<MenuChoice> snapshotMenuEntries(const S& texts, const RigController& rig, std::int64_t index);

class SnapshotBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* book READ bookObject WRITE setBook NOTIFY changed)
    Q_PROPERTY(bool french READ french WRITE setFrench NOTIFY changed)
    Q_PROPERTY(bool hasPreset READ hasPreset NOTIFY changed)
    Q_PROPERTY(QString presetsLabel READ presetsLabel NOTIFY changed)
    Q_PROPERTY(QString presetsTooltip READ presetsTooltip NOTIFY changed)
    // Each a map of "index", "label", "colour" (a colour, or null), "selected".
    Q_PROPERTY(QVariantList chips READ chipList NOTIFY changed)
    Q_PROPERTY(bool modified READ modified NOTIFY changed)
    Q_PROPERTY(QString modifiedText READ modifiedText NOTIFY changed)
    Q_PROPERTY(QString addTooltip READ addTooltip NOTIFY changed)
    Q_PROPERTY(int barHeight READ barHeight CONSTANT)
  public:
    explicit SnapshotBarModel(QObject* parent = nullptr);

    QObject* bookObject() const;
    PresetBook* book() const { return book_.data(); }
    void setBook(QObject* book);
    bool french() const { return french_; }
    void setFrench(bool french);

    bool hasPreset() const;
    QString presetsLabel() const;
    QString presetsTooltip() const;
    std::vector<SnapshotChip> chips() const;
    QVariantList chipList() const;
    bool modified() const;
    QString modifiedText() const { return S(book_ ? book_->french() : french_).rigModifiedKeep(); }
    QString addTooltip() const { return S(book_ ? book_->french() : french_).rigKeepSnapshot(); }
    int barHeight() const { return 40; }

    Q_INVOKABLE void recall(int index);
    // "modified · keep": the active snapshot takes the current settings.
    Q_INVOKABLE void keep();
    // Asks for a name and keeps the current settings as a new snapshot.
    Q_INVOKABLE void add(QQuickItem* context);
    // The snapshot's menu.
    Q_INVOKABLE void menu(QQuickItem* context, int index);
    Q_INVOKABLE void openPresets(QQuickItem* context);

    // The flows, for callers that wait for their end.
    static QCoro::Task<> addSnapshot(QQuickItem* context, PresetBook& book);
    static QCoro::Task<> snapshotMenu(QQuickItem* context, PresetBook& book, std::int64_t index);

  signals:
    void changed();

  private:
    QPointer<PresetBook> book_;
    QMetaObject::Connection bookListener_;
    QMetaObject::Connection rigListener_;
    bool french_ = false;
};

// The colour dialog's swatches for QML: each a map of "value", "colour" (null for none), "border"
// and "key".
class SnapshotColoursModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 current READ current WRITE setCurrent NOTIFY changed)
    Q_PROPERTY(QVariantList swatches READ swatches NOTIFY changed)
  public:
    using QObject::QObject;
    qint64 current() const { return current_; }
    void setCurrent(qint64 current);
    QVariantList swatches() const;

  signals:
    void changed();

  private:
    qint64 current_ = noColour;
};

}  // namespace ondrel::app
