// The painted room and the contact shadow, drawn into images: the repeatable hash, the parquet's
// rows, the front view's back edge and vanishing point.
#include "app/engine/tests/qt_app.hpp"
#include "app/ui/rig_page/room_painters.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace ondrel::app::testing {
namespace {

QImage painted(QSize size, bool fromAbove, double bottomInset) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintPlainRoom(painter, QSizeF(size), fromAbove, bottomInset);
    painter.end();
    return image;
}

TEST(RoomPaintersTest, TheHashGivesItsKnownValues) {
    EXPECT_DOUBLE_EQ(chance(0, 0), 0.961);
    EXPECT_DOUBLE_EQ(chance(1, 0), 0.967);
    EXPECT_DOUBLE_EQ(chance(0, 1), 0.244);
    for (int a = -50; a < 50; ++a) {
        for (int b = -5; b < 50; ++b) {
            const double v = chance(a, b);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, 1);
        }
    }
}

TEST(RoomPaintersTest, EveryParquetRowStartsAtOrLeftOfZero) {
    for (int row = 0; row < 200; ++row) EXPECT_LE(parquetRowStart(row), 0) << row;
    // So no row begins with a gap: the first column of the floor seen from above is all plank.
    ensureQtApp();
    QImage image(QSize(58 * 5, 80), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintParquet(painter, QSizeF(image.size()));
    painter.end();
    for (int y = 0; y < image.height(); ++y) EXPECT_EQ(qAlpha(image.pixel(0, y)), 255) << y;
}

TEST(RoomPaintersTest, TheFrontViewPutsTheBackEdgeAt674On800High) {
    ensureQtApp();
    EXPECT_DOUBLE_EQ(roomBackEdge(800, 96), 674);
    EXPECT_EQ(roomVanishingPoint(QSizeF(1280, 800), 96), QPointF(640, 524));
    const QImage image = painted(QSize(1280, 800), false, 96);
    for (int x : {0, 100, 640, 1279}) EXPECT_EQ(image.pixel(x, 674), 0xFF51483Fu) << x;
    EXPECT_NE(image.pixel(640, 660), 0xFF51483Fu);
    EXPECT_NE(image.pixel(640, 700), 0xFF51483Fu);
}

TEST(RoomPaintersTest, TheFloorFromAboveIsTheSameOnEveryPaint) {
    ensureQtApp();
    const QImage a = painted(QSize(640, 400), true, 0);
    const QImage b = painted(QSize(640, 400), true, 0);
    EXPECT_EQ(a, b);
    // The bottom inset does not move the floor seen from above.
    EXPECT_EQ(a, painted(QSize(640, 400), true, 96));
    EXPECT_NE(a, painted(QSize(640, 400), false, 0));
}

TEST(RoomPaintersTest, TheContactShadowIsDarkInTheMiddleAndClearAtTheRim) {
    ensureQtApp();
    QImage image(QSize(200, 28), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintContact(painter, QRectF(0, 0, 200, 28));
    painter.end();
    EXPECT_GE(qAlpha(image.pixel(100, 14)), 0xD8);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
    EXPECT_LT(qAlpha(image.pixel(180, 14)), qAlpha(image.pixel(120, 14)));
}

}  // namespace
}  // namespace ondrel::app::testing
