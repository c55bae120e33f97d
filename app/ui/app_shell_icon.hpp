#pragma once
// The shell's navigation icons, drawn with simple strokes: "sliders", "graduation-cap", "medal",
// "music-note", "microphone", "hammer-wrench" and "person". An unknown name draws nothing.
#include "app/ui/stroke_icon.hpp"

#include <QtQml/qqmlregistration.h>

namespace ondrel::app {

class ShellIcon : public StrokeIcon {
    Q_OBJECT
    QML_ELEMENT
  public:
    explicit ShellIcon(QQuickItem* parent = nullptr) : StrokeIcon(24, parent) {}
    void paint(QPainter* painter) override;
};

}  // namespace ondrel::app
