/*
 * Picks the colours that text and tints take on glass, chooses the glass shader, opens app dialogs
 * and paints a pane's shadow, its sheen and the backdrop. Most glass colours hang on one question,
 * whether the place or something above it has a daylight look, while the menu colours follow the
 * palette of the place. A single flag records whether the full glass program can be used, and
 * until it is set the filter URL names the plain blur. A shadow is drawn, blurred and cut out
 * once, then shared between panes through a small locked cache.
 */
#include "app/ui/glass.hpp"

#include "app/ui/fixed_canvas.hpp"

#include "app/ui/image_blur.hpp"

#include <QFile>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSGRendererInterface>
#include <QCoroSignal>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace ondrel::app {

namespace {

constexpr QRgb daylightInk = 0xFF1B1D22;   // the light palette's ink
constexpr QRgb daylightFaint = 0xFF495058; // the light palette's faint
constexpr QRgb glassInk = stageInk;
constexpr QRgb glassFaint = 0xFF8D93A0;    // the dark palette's faint

// Set through GlassProgram::setLoaded and read by filterUrl by way of loaded(). It is a plain bool
// without a lock and starts false, so the blur shader is the choice until a load succeeds.
bool programHeld = false;

QPainterPath roundedRect(QRectF rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A separable Gaussian blur of an image's alpha (the shadow is one colour); beyond the image
// there is nothing. The pixels of `hollow` are left as they are, for the caller clears them
// after: neither they nor the pass values only they read are worked out. Each row keeps the span
// of its pixels that are not transparent, so that only what the kernel can reach from them is
// summed: the rest stays exactly transparent.
void blurAlpha(QImage& image, double sigma, QRect hollow = {}) {
    // The blur runs along the rows into `pass`, then down the columns into `sum`. The image must
    // hold 32-bit QRgb pixels, for its lines are read and written as such.
    const std::vector<float> kernel = gaussianKernel(sigma);
    const int radius = static_cast<int>(kernel.size() / 2);
    const int width = image.width();
    const int height = image.height();
    if (width <= 0 || height <= 0) return;
    struct Span {
        int from = 0;
        int to = -1;  // inclusive; empty when to < from
        bool empty() const { return to < from; }
    };
    // The alpha rows, with radius transparent pixels either side.
    const int padded = width + 2 * radius;
    // The padding lets the row pass read a whole kernel at either edge without a bounds test. The
    // cast comes first so that the product is worked out in size_t and not in int.
    std::vector<float> alpha(static_cast<std::size_t>(padded) * height, 0.F);
    std::vector<Span> spans(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        float* row = alpha.data() + static_cast<std::size_t>(y) * padded + radius;
        Span& span = spans[static_cast<std::size_t>(y)];
        for (int x = 0; x < width; ++x) {
            const int a = qAlpha(line[x]);
            if (a == 0) continue;
            row[x] = static_cast<float>(a);
            if (span.empty()) span.from = x;
            span.to = x;
        }
    }
    // The pass values that only hollow pixels read: the hollow's columns, away from its edges by
    // the kernel's reach.
    const QRect unread = hollow.isEmpty() ? QRect() : hollow.adjusted(0, radius, 0, -radius);
    // [from, to] without the columns of `cut` when row y crosses it: at most two runs.
    const auto runs = [](int from, int to, const QRect& cut, int y, auto&& each) {
        // Both ends are inclusive. From 0 to 99 with a cut of columns 30 to 69, `each` gets 0 to
        // 29 and then 70 to 99; a cut that covers the whole range calls it not at all.
        if (cut.isEmpty() || y < cut.top() || y > cut.bottom() || cut.right() < from || cut.left() > to) {
            each(from, to);
            return;
        }
        if (cut.left() > from) each(from, cut.left() - 1);
        if (cut.right() < to) each(cut.right() + 1, to);
    };
    std::vector<float> pass(static_cast<std::size_t>(width) * height, 0.F);
    std::vector<Span> passSpans(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const Span& span = spans[static_cast<std::size_t>(y)];
        if (span.empty()) continue;
        // Blurring widens a row's span by the radius on both sides, held inside the image. A row
        // without ink keeps its default empty span, which the column pass uses to skip it.
        const Span reach{std::max(0, span.from - radius), std::min(width - 1, span.to + radius)};
        passSpans[static_cast<std::size_t>(y)] = reach;
        // The row starts `radius` entries before pixel 0, so in[x + k] is pixel x + k - radius and
        // the middle tap, k = radius, falls on x itself.
        const float* in = alpha.data() + static_cast<std::size_t>(y) * padded;  // tap k of x is in[x + k]
        float* out = pass.data() + static_cast<std::size_t>(y) * width;
        runs(reach.from, reach.to, unread, y, [&](int from, int to) {
            // Going tap by tap on the outside keeps the inner loop a plain run over neighbouring
            // floats.
            for (std::size_t k = 0; k < kernel.size(); ++k) {
                const float w = kernel[k];
                const float* tap = in + k;
                for (int x = from; x <= to; ++x) out[x] += w * tap[x];
            }
        });
    }
    std::vector<float> sum(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Rows beyond the image are left out and the kernel is not rescaled for them, so they
        // count as transparent and the blur fades towards the edges.
        const int top = std::max(0, y - radius);
        const int bottom = std::min(height - 1, y + radius);
        Span reach;
        for (int yy = top; yy <= bottom; ++yy) {
            const Span& s = passSpans[static_cast<std::size_t>(yy)];
            if (s.empty()) continue;
            // The union of the spans of every row the kernel touches; columns outside it would sum
            // to zero.
            reach = reach.empty() ? s : Span{std::min(reach.from, s.from), std::max(reach.to, s.to)};
        }
        std::fill(sum.begin(), sum.end(), 0.F);
        if (!reach.empty()) {
            runs(reach.from, reach.to, hollow, y, [&](int from, int to) {
                for (int yy = top; yy <= bottom; ++yy) {
                    if (passSpans[static_cast<std::size_t>(yy)].empty()) continue;
                    // Row y - radius takes weight 0 and row y the middle one. The sums read `pass`
                    // and never the image, so lines already written cannot leak into later rows.
                    const float w = kernel[static_cast<std::size_t>(yy - y + radius)];
                    const float* in = pass.data() + static_cast<std::size_t>(yy) * width;
                    for (int x = from; x <= to; ++x) sum[static_cast<std::size_t>(x)] += w * in[x];
                }
            });
        }
        // This covers the full width and not just the reach, so each pixel outside the hollow is
        // replaced, with alpha 0 where nothing was summed. The colour becomes black whatever it
        // was before.
        runs(0, width - 1, hollow, y, [&](int from, int to) {
            for (int x = from; x <= to; ++x)
                line[x] = qRgba(0, 0, 0, std::clamp(static_cast<int>(std::lround(sum[static_cast<std::size_t>(x)])), 0, 255));
        });
    }
}

}  // namespace

// ---- colours on glass ----

bool overDaylight(const QObject* context) {
    // One daylight look anywhere up the chain is enough: a nearer look without daylight does not
    // stop the walk. A null context gives false.
    for (const QObject* at = context; at != nullptr; at = lookParent(at)) {
        if (const LookAttached* look = Look::of(at); look != nullptr && look->daylight()) return true;
    }
    return false;
}

QRgb onGlassOf(const QObject* context) {
    return overDaylight(context) ? withOpacity(daylightInk, 0.95) : withOpacity(glassInk, 0.92);
}

QRgb onGlassDim() {
    return withOpacity(glassInk, 0.85);
}

QRgb onGlassDimOf(const QObject* context) {
    // In daylight the dim ink is an opaque grey, while on dark glass it is the normal ink made
    // translucent.
    return overDaylight(context) ? daylightFaint : onGlassDim();
}

TextStyle backdropLabel() {
    TextStyle style = label();
    style.colour = glassFaint;
    return style;
}

TextStyle backdropLabelOf(const QObject* context) {
    if (!overDaylight(context)) return backdropLabel();
    TextStyle style = label();
    style.colour = daylightFaint;
    return style;
}

QRgb menuColour(const QObject* context) {
    // The menu colours come from the palette of the place and do not ask overDaylight, unlike the
    // glass colours above.
    return ondrelTheme(paletteOf(context)).surface;
}

QRgb menuInkOf(const QObject* context) {
    return paletteOf(context).ink;
}

QRgb menuLineOf(const QObject* context) {
    return paletteOf(context).outline;
}

QRgb glassTintOf(const QObject* context, double opacity) {
    // The tint takes one of the two fixed palettes by daylight, not the palette that the context
    // itself uses.
    return withOpacity(overDaylight(context) ? lightPalette.background : darkPalette.background, opacity);
}

Brightness glassBrightnessOf(const QObject* context) {
    return overDaylight(context) ? Brightness::light : Brightness::dark;
}

// ---- the glass filter ----

std::array<double, 10> glassUniforms(QPointF topLeft, QSizeF size, double cornerRadius, double ratio) {
    const double corner = cornerRadius * ratio;
    // All lengths are scaled from logical to device pixels. A radius of 20 at ratio 2 gives a
    // corner of 40 and a bend of max(36, 20) = 36, with 12 as its third; a radius of 8 at ratio 1
    // gives 7.2, so the floor of 10 applies.
    const double bend = std::max(0.9 * corner, 10 * ratio);
    return {0, 0, topLeft.x() * ratio, topLeft.y() * ratio, size.width() * ratio, size.height() * ratio,
            corner, bend, bend / 3, 0};
}

bool GlassProgram::loaded() {
    return programHeld;
}

const char* GlassProgram::path() {
    return ":/Ondrel/shaders/glass.frag.qsb";
}

const char* GlassProgram::blurPath() {
    return ":/Ondrel/shaders/glass_blur.frag.qsb";
}

void GlassProgram::setLoaded(bool loaded) {
    programHeld = loaded;
}

QCoro::Task<> loadGlassProgram() {
    // Nothing is awaited here, so the body runs straight through. The software renderer cannot run
    // shader effects, so there the file is not even opened.
    bool held = false;
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::Software) {
        QFile program(QString::fromLatin1(GlassProgram::path()));
        // A compiled program starts with its length-prefixed, compressed shader pack; an empty or
        // missing file is no program.
        held = program.open(QIODevice::ReadOnly) && program.size() > 16;
    }
    // The result is stored on failure too, so a later failed load switches the filter back to the
    // blur.
    GlassProgram::setLoaded(held);
    co_return;
}

QString GlassRules::programUrl() const {
    // The path already begins with ":/", so putting "qrc" before it gives
    // "qrc:/Ondrel/shaders/glass.frag.qsb".
    return QStringLiteral("qrc") + QString::fromLatin1(GlassProgram::path());
}

QString GlassRules::filterUrl() const {
    // The flag is read at the call; a URL handed out before the load ended still names the blur.
    return QStringLiteral("qrc") + QString::fromLatin1(GlassProgram::loaded() ? GlassProgram::path() : GlassProgram::blurPath());
}

bool GlassRules::filterRuns() const {
    // This does not depend on the loaded flag, because the blur can run when the full program is
    // not held.
    return QQuickWindow::graphicsApi() != QSGRendererInterface::Software;
}

QVariantList GlassRules::uniforms(QPointF topLeft, QSizeF size, qreal cornerRadius, qreal ratio) const {
    QVariantList list;
    for (double value : glassUniforms(topLeft, size, cornerRadius, ratio)) list.append(value);
    return list;
}

QObject* GlassRules::showDialog(QQuickItem* context, QQmlComponent* content, bool barrierDismissible) const {
    return openAppDialog(context, content, barrierDismissible);
}

// ---- app dialogs ----

QObject* openAppDialog(QQuickItem* context, QQmlComponent* content, bool barrierDismissible) {
    // The dialog is placed in the window's content item, so the context must already stand in a
    // window. Every failure in this function returns null.
    if (context == nullptr || context->window() == nullptr) return nullptr;
    QQmlEngine* engine = qmlEngine(context);
    if (engine == nullptr) engine = qmlEngine(content);
    if (engine == nullptr) return nullptr;
    QQmlComponent dialogComponent(engine, QUrl(QStringLiteral("qrc:/Ondrel/ui/app_dialog.qml")));
    QQuickItem* root = context->window()->contentItem();
    QObject* dialog = dialogComponent.createWithInitialProperties(
        {{QStringLiteral("content"), QVariant::fromValue(content)},
         {QStringLiteral("barrierDismissible"), barrierDismissible},
         {QStringLiteral("parent"), QVariant::fromValue(root)}});
    if (dialog == nullptr) {
        qWarning("ui: the app dialog cannot be made: %s", qPrintable(dialogComponent.errorString()));
        return nullptr;
    }
    // The "parent" property above only places the dialog; this QObject parent owns it, so it goes
    // with the window's content if it never finishes.
    dialog->setParent(root);
    // The dialog stands in the window's overlay, outside the scaled page: it takes the page's scale.
    if (const FixedCanvasBase* canvas = canvasOf(context)) {
        dialog->setProperty("canvasScale", canvas->canvasScale());
        // With the dialog as the connection's context object, the link ends when either the dialog
        // or the canvas is destroyed, and the lambda never runs on a dead pointer.
        QObject::connect(canvas, &FixedCanvasBase::layoutChanged, dialog,
                         [dialog, canvas] { dialog->setProperty("canvasScale", canvas->canvasScale()); });
    }
    // The dialog's type is written in QML and has no C++ signal pointer, hence the string form.
    // deleteLater waits for the event loop, so other receivers of finished still have a living
    // sender.
    QObject::connect(dialog, SIGNAL(finished(QVariant)), dialog, SLOT(deleteLater()));
    QMetaObject::invokeMethod(dialog, "open");
    return dialog;
}

QCoro::Task<QVariant> showAppDialog(QQuickItem* context, QQmlComponent* content, bool barrierDismissible) {
    QPointer<QObject> dialog = openAppDialog(context, content, barrierDismissible);
    // A dialog that could not be made gives an invalid QVariant at once, without waiting.
    if (dialog.isNull()) co_return QVariant();
    // The relay turns the QML signal into one with a C++ member pointer that qCoro can await. It
    // lives in the coroutine's frame and so stays alive while this is suspended.
    DialogRelay relay;
    QObject::connect(dialog.data(), SIGNAL(finished(QVariant)), &relay, SLOT(take(QVariant)));
    auto finishing = qCoro(&relay, &DialogRelay::finished);
    const QVariant value = co_await finishing;
    co_return value;
}

GlassInkAttached::GlassInkAttached(QObject* item) : QObject(item), lastDaylight_(ondrel::app::overDaylight(item)) {
    // Its answers move with the Look of the same place.
    connect(Look::of(item, true), &LookAttached::changed, this, [this] {
        // daylightChanged is sent only when the answer flips, but `changed` is sent for every
        // change of the Look, since other colours may move while daylight stays the same.
        const bool daylight = overDaylight();
        if (daylight != lastDaylight_) {
            lastDaylight_ = daylight;
            emit daylightChanged();
        }
        emit changed();
    });
}

// ---- painters ----

GlassShadow::GlassShadow(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void GlassShadow::setRadius(qreal radius) {
    if (radius == radius_) return;
    radius_ = radius;
    emit radiusChanged();
    update();
}

QImage GlassShadow::render(QSizeF pane, double radius) {
    // The image is the pane with shadowMargin on all sides, rounded up so that a fractional pane
    // loses no edge pixel.
    const QSize size(static_cast<int>(std::ceil(pane.width() + 2 * shadowMargin)),
                     static_cast<int>(std::ceil(pane.height() + 2 * shadowMargin)));
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QRectF paneRect(shadowMargin, shadowMargin, pane.width(), pane.height());
    {
        // The shadow shape lies 8 pixels lower than the pane, at alpha 64 of 255. The braces end
        // this painter before the blur writes to the image's lines directly.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedRect(paneRect.translated(0, 8), radius), QColor::fromRgba(0x40000000));
    }
    // The pixels wholly inside the pane (away from its rounded corners) are cleared below: the
    // blur leaves them out.
    const double inset = std::max(0.0, radius) + 1;
    const QRectF inner = paneRect.adjusted(inset, inset, -inset, -inset);
    QRect hollow;
    if (inner.width() > 0 && inner.height() > 0) {
        const int left = static_cast<int>(std::ceil(inner.left()));
        const int top = static_cast<int>(std::ceil(inner.top()));
        const int right = static_cast<int>(std::floor(inner.right()));
        const int bottom = static_cast<int>(std::floor(inner.bottom()));
        // QRect's corner points are inclusive, hence the minus one: left 41 and right 199 give
        // columns 41 to 198, 158 in all. If the radius leaves no inner area, the hollow stays
        // empty and everything is blurred.
        if (right > left && bottom > top) hollow = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    }
    blurAlpha(image, 11, hollow);
    // Only outside the pane.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Clear ignores the brush colour and removes by coverage, so the pane's antialiased edge keeps
    // part of the shadow. It also wipes the unblurred pixels of the hollow.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(roundedRect(paneRect, radius), Qt::black);
    return image;
}

QImage GlassShadow::kept(QSizeF pane, double radius) {
    // The last shadows made, newest first: panes of one size share theirs, and a pane painted
    // again (shown again, its window resized back) draws the one it had.
    struct Kept {
        QSizeF pane;
        double radius;
        QImage image;
    };
    constexpr std::size_t keptCount = 12;
    static QMutex lock;  // painting may run on a render thread of its own
    static std::deque<Kept> shadows;
    {
        const QMutexLocker locked(&lock);
        const auto found = std::find_if(shadows.begin(), shadows.end(),
                                        [&](const Kept& k) { return k.pane == pane && k.radius == radius; });
        if (found != shadows.end()) {
            // The entry is copied before erase makes the iterator invalid; the QImage shares its
            // pixels, so the copy is cheap. Moving it to the front keeps the order by last use.
            Kept hit = *found;
            shadows.erase(found);
            shadows.push_front(hit);
            return hit.image;
        }
    }
    // Rendering happens without the lock, so a slow blur does not hold up other threads. Two
    // threads that miss the same key may both store an image, which only uses up one more place.
    QImage image = render(pane, radius).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QMutexLocker locked(&lock);
    shadows.push_front({pane, radius, image});
    // The thirteenth shadow pushes out the one unused for longest.
    if (shadows.size() > keptCount) shadows.pop_back();
    return image;
}

void GlassShadow::paint(QPainter* painter) {
    // The item must be larger than its pane by shadowMargin on each side; an item with no room for
    // a pane draws nothing.
    const QSizeF pane(width() - 2 * shadowMargin, height() - 2 * shadowMargin);
    if (pane.width() <= 0 || pane.height() <= 0) return;
    painter->drawImage(QPointF(0, 0), kept(pane, radius_));
}

GlassSheen::GlassSheen(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void GlassSheen::setRadius(qreal radius) {
    if (radius == radius_) return;
    radius_ = radius;
    emit radiusChanged();
    update();
}

void GlassSheen::draw(QPainter& painter, QSizeF size, double radius) {
    const QRectF rect(QPointF(0, 0), size);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(QPointF(size.width() / 2, 0), QPointF(size.width() / 2, size.height()));
    fill.setColorAt(0, QColor::fromRgba(0x1FFFFFFF));
    fill.setColorAt(0.5, QColor::fromRgba(0x05FFFFFF));
    fill.setColorAt(1, QColor::fromRgba(0x00FFFFFF));
    painter.fillPath(roundedRect(rect, radius), fill);
    // The rim's light runs from corner to corner: about 55% white at the top left, nearly gone
    // through the middle, and 28% at the bottom right.
    QLinearGradient rim(rect.topLeft(), rect.bottomRight());
    rim.setColorAt(0, QColor::fromRgba(0x8CFFFFFF));
    rim.setColorAt(0.35, QColor::fromRgba(0x14FFFFFF));
    rim.setColorAt(0.7, QColor::fromRgba(0x0AFFFFFF));
    rim.setColorAt(1, QColor::fromRgba(0x47FFFFFF));
    QPen pen(QBrush(rim), 1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A one pixel pen is centred on its path, so the path moves in by half a pixel to keep the
    // stroke inside the item. The radius shrinks by the same half to stay concentric with the
    // fill: 12 becomes 11.5.
    const double inner = std::max(0.0, radius - 0.5);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), inner, inner);
}

void GlassSheen::paint(QPainter* painter) {
    draw(*painter, size(), radius_);
}

BackdropPainter::BackdropPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // Opaque painting means the item is not cleared first, so `draw` has to cover every pixel; its
    // first fill, with full alpha, does.
    setOpaquePainting(true);
}

void BackdropPainter::draw(QPainter& painter, QSizeF size) {
    const QRectF rect(QPointF(0, 0), size);
    const double longest = std::max(size.width(), size.height());
    const QColor base = QColor::fromRgba(baseColour);
    painter.fillRect(rect, QColor::fromRgbF(base.redF() * 0.55, base.greenF() * 0.55, base.blueF() * 0.55));
    // The order matters: the glow lies over the darkened base and the vignette darkens both. At
    // 1600 × 900 the glow is centred at (400, 0) and ends 1280 pixels away.
    QRadialGradient glow(QPointF(size.width() * 0.25, 0), longest * 0.8);
    glow.setColorAt(0, QColor::fromRgba(withOpacity(0xFFFFE7C4, 0.10)));
    glow.setColorAt(0.45, QColor::fromRgba(withOpacity(0xFFFFE7C4, 0.03)));
    glow.setColorAt(1, QColor::fromRgba(0x00FFE7C4));
    painter.fillRect(rect, glow);
    // At 1600 × 900 the radius is 1040, so the centre stays clear out to 520 pixels. A corner is
    // about 918 away, at 0.88 of the radius, and gets an alpha near 107 of the possible 140.
    QRadialGradient vignette(rect.center(), longest * 0.65);
    vignette.setColorAt(0, QColor(0, 0, 0, 0));
    vignette.setColorAt(0.5, QColor(0, 0, 0, 0));
    vignette.setColorAt(1, QColor(0, 0, 0, 140));
    painter.fillRect(rect, vignette);
}

void BackdropPainter::paint(QPainter* painter) {
    draw(*painter, size());
}

}  // namespace ondrel::app
