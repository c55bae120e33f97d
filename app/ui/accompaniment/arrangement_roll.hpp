#pragma once
// The song plan preview's piano roll: six string lanes (string 0 at the bottom) over the whole
// performance, every other plan section banded, each note coloured by its section and shaded by
// its velocity, and the play head at the guitar's tick.
#include "app/accompaniment/performer.hpp"

#include <QColor>
#include <QPainter>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace ondrel::app {

class ArrangementEditor;

struct RollColours {
    QColor surface;  // the canvas
    QColor band;     // the odd sections' bands
    QColor primary;
    std::optional<QColor> tertiary;  // the secondary stands in without one
    QColor secondary;
    QColor error;  // the play head
};

// Paints the roll of the performance on a canvas of that size.
void paintRoll(QPainter& painter, QSizeF size, const accompaniment::Performance& performance,
               std::optional<std::int64_t> tick, const RollColours& colours);

class ArrangementRoll : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The editor whose performance is drawn (an ArrangementEditorModel).
    Q_PROPERTY(QObject* editor READ editorObject WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(QColor surface MEMBER surface_ NOTIFY coloursChanged)
    Q_PROPERTY(QColor band MEMBER band_ NOTIFY coloursChanged)
    Q_PROPERTY(QColor primary MEMBER primary_ NOTIFY coloursChanged)
    Q_PROPERTY(QColor secondary MEMBER secondary_ NOTIFY coloursChanged)
    Q_PROPERTY(QColor tertiary MEMBER tertiary_ NOTIFY coloursChanged)
    Q_PROPERTY(QColor error MEMBER error_ NOTIFY coloursChanged)

public:
    explicit ArrangementRoll(QQuickItem* parent = nullptr);

    QObject* editorObject() const;
    void setEditor(QObject* editor);
    void paint(QPainter* painter) override;

signals:
    void editorChanged();
    void coloursChanged();

private:
    QPointer<ArrangementEditor> editor_;
    QMetaObject::Connection planConnection_;
    QMetaObject::Connection tickConnection_;
    qint64 shownTick_ = -1;  // the play head's tick as last asked to be drawn
    QColor surface_{0x2a, 0x2a, 0x30};
    QColor band_{0x34, 0x34, 0x3c};
    QColor primary_{0x4f, 0x8c, 0xff};
    QColor secondary_{0xff, 0xb0, 0x3b};
    QColor tertiary_;  // invalid: none
    QColor error_{0xe5, 0x48, 0x4d};
};

}  // namespace ondrel::app
