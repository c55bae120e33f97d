/*
 * Ties the tools page to the rig's tuner, the appearance and the kept data, and draws the page's
 * icons. Changes of rig, shell, active state and tab all lead to watch(), which compares what the
 * page needs with saved_ and either takes the tuner watching or has release() give it back. Export
 * and erase are coroutines that may outlast the model, so each copies alive_ at its start and
 * tests it before touching the model after a wait. Their outcome reaches the page through told().
 */
#include "app/ui/tools_page/tools_page.hpp"

#include "app/l10n/strings.hpp"
#include "app/rig/file_writer.hpp"
#include "app/rig/kept_data.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/account/account_scope.hpp"
#include "app/ui/app_shell.hpp"
#include "app/ui/app_shell_services.hpp"
#include "app/ui/appearance.hpp"
#include "app/ui/glass.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQuickItem>
#include <QUrl>

#include <cmath>
#include <exception>
#include <numbers>

namespace ondrel::app {

ToolsPageModel::ToolsPageModel(QObject* parent) : QObject(parent) {}

// The flag is cleared first, so that a coroutine resuming later leaves the model alone; then the
// tuner gets back the watching the page found.
ToolsPageModel::~ToolsPageModel() {
    *alive_ = false;
    disconnect(appearanceLink_);
    release();
}

// QML calls this before it sets the properties and componentComplete after, so watch() judges the
// finished set of values and not each one as it arrives. A model created from C++ without these
// calls watches from the start.
void ToolsPageModel::classBegin() { building_ = true; }

void ToolsPageModel::componentComplete() {
    building_ = false;
    watch();
}

void ToolsPageModel::setRig(RigController* rig) {
    if (rig == rig_) return;
    // The watching found on the old controller goes back to it.
    release();
    // Without this the old controller would go on raising rigChanged for a page that no longer
    // shows it.
    disconnect(rigLink_);
    rig_ = rig;
    // The page shows nothing of the meters.
    if (rig_) rigLink_ = connect(rig_, &RigController::changed, this, &ToolsPageModel::rigChanged);
    emit rigChanged();
    // The new controller's own watching is saved afresh; the old one's value was used up by
    // release().
    watch();
}

void ToolsPageModel::setShell(QObject* shell) {
    if (shell == shell_) return;
    shell_ = shell;
    emit inputsChanged();
    watch();
}

void ToolsPageModel::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    emit inputsChanged();
    watch();
}

void ToolsPageModel::setTab(int tab) {
    // Numbers outside the four tabs, 0 to 3, are ignored and leave the current tab.
    if (tab == tab_ || tab < 0 || tab > 3) return;
    tab_ = tab;
    emit tabChanged();
    watch();
}

void ToolsPageModel::setContext(QQuickItem* context) {
    if (context == context_) return;
    context_ = context;
    emit inputsChanged();
    // The appearance is looked up from the context, so a new place can mean a new mode. Reading it
    // again also moves the connection to the appearance found there.
    emit appearanceChanged();
}

void ToolsPageModel::setKept(KeptData* kept) {
    // A plain pointer that is not owned: it must stay valid while set. Null hands the choice back
    // to the shell.
    kept_ = kept;
    emit inputsChanged();
}

void ToolsPageModel::setSaver(FileSaver saver) { saver_ = std::move(saver); }

KeptData* ToolsPageModel::kept() const {
    if (kept_ != nullptr) return kept_;
    if (auto* shell = qobject_cast<AppShellBase*>(shell_.data())) return shell->keptData();
    return nullptr;
}

ToolsPageModel::FileSaver ToolsPageModel::saver() const {
    if (saver_) return saver_;
    if (auto* shell = qobject_cast<AppShellBase*>(shell_.data())) return shell->fileSaver();
    // An empty function stands for no saver; exported() tests for it before calling.
    return {};
}

// ---- tuner watching ----

void ToolsPageModel::watch() {
    if (building_ || !rig_) return;
    const bool wanted = active_ && tab_ == tunerTab;
    // Whether saved_ holds a value tells if the page is watching; the value itself is the earlier
    // state. If the tuner was unwatched, saved_ holds false and leaving the tab turns watching
    // off; if it was already watched, it stays on.
    if (wanted && !saved_) {
        saved_ = rig_->tunerWatched();
        rig_->watchTuner(true);
    } else if (!wanted && saved_) {
        release();
    }
}

void ToolsPageModel::release() {
    if (!saved_) return;
    const bool before = *saved_;
    // Cleared before the controller is called, so a call that comes back here finds nothing left
    // to give back.
    saved_.reset();
    if (rig_) rig_->watchTuner(before);
}

bool ToolsPageModel::tunerMute() const { return rig_ ? rig_->tunerMute() : true; }

void ToolsPageModel::setTunerMute(bool mute) {
    if (rig_) rig_->setTunerMute(mute);
}

// ---- appearance ----

Appearance* ToolsPageModel::appearance() const {
    Appearance* found = Appearance::of(context_.data());
    // Following happens on reading, which is why these members are mutable. Reconnecting only when
    // the appearance differs keeps one connection; a second would raise appearanceChanged twice
    // for each change.
    if (found != followed_) {
        disconnect(appearanceLink_);
        followed_ = found;
        if (found != nullptr)
            appearanceLink_ = connect(found, &Appearance::changed, this, &ToolsPageModel::appearanceChanged);
    }
    return found;
}

int ToolsPageModel::appearanceMode() const {
    const Appearance* found = appearance();
    return found != nullptr ? static_cast<int>(found->mode()) : 0;
}

void ToolsPageModel::setAppearanceMode(int mode) {
    // The range is checked before the cast, so no number without a mode reaches setMode.
    if (mode < 0 || mode > 2) return;
    if (Appearance* found = appearance()) found->setMode(static_cast<Appearance::Mode>(mode));
}

// ---- data ----

QString ToolsPageModel::eraseBody() const {
    // The cast gives both branches one common type; without a context the texts are looked up from
    // the model itself.
    const S texts = S::of(context_ ? static_cast<const QObject*>(context_.data()) : this);
    QString body = texts.toolsEraseBody();
    const Account* account = context_ ? AccountScope::maybeOf(context_.data()) : nullptr;
    if (account != nullptr && account->signedIn()) body += QStringLiteral("\n\n") + texts.accountEraseKeepsServer();
    return body;
}

// The task is dropped, but the coroutine runs on to its end.
void ToolsPageModel::exportData() { exported(); }

void ToolsPageModel::eraseData(QQmlComponent* dialog) { erased(dialog); }

QCoro::Task<> ToolsPageModel::exported() {
    const std::shared_ptr<bool> alive = alive_;
    // The kept data and the saver are both fetched before the first wait, so the later steps need
    // no member of a model that may be gone.
    KeptData* kept = this->kept();
    const FileSaver save = saver();
    if (kept == nullptr) co_return;
    if (!save) {
        qWarning("tools: the data export has no file saver");
        co_return;
    }
    std::string text;
    try {
        QCoro::Task<std::string> exporting = kept->exportText();
        text = co_await exporting;
    } catch (const std::exception& error) {
        qWarning("tools: the data export failed: %s", error.what());
        co_return;
    }
    // Stops before the saver is called when the page went away during the export.
    if (!*alive) co_return;
    // The write the user asked for: a refusal is told with the system's reason.
    std::optional<QString> message;
    try {
        QCoro::Task<bool> saving = save(QString::fromLatin1(exportName), QString::fromStdString(text));
        const bool saved = co_await saving;
        // False from the saver means the user gave up, which gets no message.
        if (saved && *alive) message = S::of(this).toolsDataExported();
    } catch (const std::exception& failure) {
        if (*alive) message = S::of(this).fileDataNotExported(writeFailureReason(failure, S::of(this)));
    }
    if (message && *alive) emit told(*message);
}

QCoro::Task<> ToolsPageModel::erased(QQmlComponent* dialog) {
    const std::shared_ptr<bool> alive = alive_;
    QPointer<QQuickItem> context = context_;
    if (!context || dialog == nullptr || kept() == nullptr) co_return;
    QCoro::Task<QVariant> asking = showAppDialog(context.data(), dialog);
    const QVariant answer = co_await asking;
    // A dialog closed without an answer gives an invalid value and counts as no; only a valid true
    // erases.
    if (!*alive || !(answer.isValid() && answer.toBool())) co_return;
    // Looked up again, since the shell or the given data may have changed while the dialog was
    // open.
    KeptData* kept = this->kept();
    if (kept == nullptr) co_return;
    try {
        QCoro::Task<> erasing = kept->erase();
        co_await erasing;
    } catch (const std::exception& error) {
        qWarning("tools: the data erase failed: %s", error.what());
        co_return;
    } catch (...) {
        qWarning("tools: the data erase failed");
        co_return;
    }
    // The erase itself runs to its end even if the page is gone; only the message is left out.
    if (*alive) emit told(S::of(this).toolsDataErased());
}

// ---- icons ----

void ToolsIcon::paint(QPainter* p) {
    p->setRenderHint(QPainter::Antialiasing);
    // From here on, coordinates are grid units and the pen scales too: at 48 × 48 the factor is 2
    // and the 2-unit stroke is 4 wide.
    p->scale(width() / 24, height() / 24);
    p->setPen(QPen(color_, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Qt::NoBrush);
    if (name_ == QLatin1String("grid")) {
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c) p->drawRoundedRect(QRectF(4 + 9 * c, 4 + 9 * r, 7, 7), 1.5, 1.5);
    } else if (name_ == QLatin1String("ring")) {
        p->drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p->drawEllipse(QPointF(12, 12), 3.5, 3.5);
    } else if (name_ == QLatin1String("equaliser")) {
        // y grows downward and the bars stand on 20, so the smallest top is the tallest bar: 5
        // gives a height of 15, 13 only 7.
        const double tops[4] = {10, 5, 13, 8};
        for (int i = 0; i < 4; ++i) p->drawLine(QPointF(5 + 4.7 * i, 20), QPointF(5 + 4.7 * i, tops[i]));
    } else if (name_ == QLatin1String("timer")) {
        p->drawEllipse(QPointF(12, 13.5), 7.5, 7.5);
        p->drawLine(QPointF(10, 3), QPointF(14, 3));
        p->drawLine(QPointF(12, 13.5), QPointF(15, 10));
    } else if (name_ == QLatin1String("shared-folder")) {
        QPainterPath folder;
        folder.moveTo(3, 7);
        folder.lineTo(3, 19);
        folder.lineTo(21, 19);
        folder.lineTo(21, 9);
        folder.lineTo(12, 9);
        folder.lineTo(10, 6);
        folder.lineTo(3, 6);
        folder.closeSubpath();
        p->drawPath(folder);
        p->setBrush(color_);
        p->drawEllipse(QPointF(12, 12.5), 1.6, 1.6);
        // Only the head is filled; the shoulders below are an outline again.
        p->setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock, so
        // this is the upper half of the ellipse.
        p->drawArc(QRectF(8.5, 14.5, 7, 5), 0, 180 * 16);
    } else if (name_ == QLatin1String("brightness")) {
        p->drawEllipse(QPointF(12, 12), 4, 4);
        for (int i = 0; i < 8; ++i) {
            // Eight rays, 45 degrees apart: i = 2 points straight down, from (12, 19) to (12,
            // 21.5). Starting at radius 7 leaves a gap around the disc of radius 4.
            const double a = i * std::numbers::pi / 4;
            p->drawLine(QPointF(12 + 7 * std::cos(a), 12 + 7 * std::sin(a)),
                        QPointF(12 + 9.5 * std::cos(a), 12 + 9.5 * std::sin(a)));
        }
    }
}

void registerToolsPage() {
    ShellPages::registerPage(QStringLiteral("tools"), QUrl(QStringLiteral("qrc:/Ondrel/ui/tools_page/tools_page.qml")));
}

}  // namespace ondrel::app
