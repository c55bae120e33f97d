/*
 * Draws a performance as a piano roll and repaints it when the editor's plan or the play head
 * changes. The item holds only a guarded pointer to the editor and reads the performance and tick
 * afresh at each paint, then hands them to a plain painting function that knows nothing of the
 * editor.
 */
#include "arrangement_roll.hpp"

#include "arrangement_editor.hpp"

#include <algorithm>

namespace ondrel::app {

void paintRoll(QPainter& painter, QSizeF size, const accompaniment::Performance& performance,
               std::optional<std::int64_t> tick, const RollColours& colours) {
    const double w = size.width();
    const double h = size.height();
    // The last pass's end spans the full width; the floor of 1 keeps the division below valid for
    // an empty performance.
    const double length = performance.sections.empty() ? 1.0 : std::max<double>(1.0, double(performance.sections.back().end));
    const double perTick = w / length;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.fillRect(QRectF(0, 0, w, h), colours.surface);
    for (const accompaniment::PlayedSection& pass : performance.sections) {
        if (pass.section % 2 == 1)
            painter.fillRect(QRectF(double(pass.start) * perTick, 0, double(pass.end - pass.start) * perTick, h), colours.band);
    }
    const double lane = h / 6;
    for (const accompaniment::ArrangedNote& arranged : performance.notes) {
        const accompaniment::GuitarNote& note = arranged.note;
        QColor colour = arranged.section % 3 == 0   ? colours.primary
                        : arranged.section % 3 == 1 ? colours.tertiary.value_or(colours.secondary)
                                                    : colours.secondary;
        // Even the softest note stays visible: velocity 0 gives an opacity of 0.4, 64 about 0.7
        // and 127 gives 1.
        colour.setAlphaF(float(std::clamp(0.4 + 0.6 * double(note.velocity) / 127.0, 0.0, 1.0)));
        // Very short notes keep one pixel. The upper bound is raised to 1 as well, since clamp
        // needs its bounds in order on a canvas narrower than that.
        const double width = std::clamp(double(note.duration) * perTick, 1.0, std::max(w, 1.0));
        // With a height of 120 a lane is 20: string 0 starts at 101 and string 5 at 1, each 18
        // high, leaving a pixel free above and below.
        const double top = h - double(note.string + 1) * lane + 1;
        painter.fillRect(QRectF(double(note.start) * perTick, top, width, lane - 2), colour);
    }
    if (tick) painter.fillRect(QRectF(double(*tick) * perTick - 1, 0, 2, h), colours.error);
    painter.restore();
}

ArrangementRoll::ArrangementRoll(QQuickItem* parent) : QQuickPaintedItem(parent) {
    connect(this, &ArrangementRoll::coloursChanged, this, [this] { update(); });
}

QObject* ArrangementRoll::editorObject() const { return editor_.data(); }

void ArrangementRoll::setEditor(QObject* editor) {
    auto* made = qobject_cast<ArrangementEditor*>(editor);
    if (editor_ == made) return;
    // The former editor must be cut off first, or its signals would go on repainting this item.
    disconnect(planConnection_);
    disconnect(tickConnection_);
    editor_ = made;
    if (editor_) {
        planConnection_ = connect(editor_, &ArrangementEditor::changed, this, [this] { update(); });
        // The transport tells of every engine message; only a move of the play head redraws.
        tickConnection_ = connect(editor_, &ArrangementEditor::transportChanged, this, [this] {
            const qint64 tick = editor_->guitarTick();
            if (tick == shownTick_) return;
            shownTick_ = tick;
            update();
        });
        shownTick_ = editor_->guitarTick();
    }
    emit editorChanged();
    update();
}

void ArrangementRoll::paint(QPainter* painter) {
    if (!editor_ || !editor_->performance()) return;
    RollColours colours{surface_, band_, primary_, std::nullopt, secondary_, error_};
    if (tertiary_.isValid()) colours.tertiary = tertiary_;
    const qint64 tick = editor_->guitarTick();
    paintRoll(*painter, size(), *editor_->performance(), tick >= 0 ? std::optional<std::int64_t>(tick) : std::nullopt,
              colours);
}

}  // namespace ondrel::app
