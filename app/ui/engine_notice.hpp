#pragma once
// The shell's notice of the sound engine: while no engine holds the rig, a line at the top of every
// section says so in words a user understands, with a "Restart the engine" action once the engine
// is no longer started by itself; when a new engine has the rig back it says the sound is back for
// a few seconds (on the rig controller's clock). When it took the rig without some of its blocks, the
// notice names them, and why, until the user changes the rig. engine_notice.qml (EngineNotice) draws it.
#include "app/engine/clock.hpp"
#include "app/engine/transport.hpp"
#include "app/l10n/strings.hpp"
#include "app/rig/rig_controller.hpp"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ondrel::app {

// What the notice says, from how the engine runs.
struct EngineNoticeText {
    QString text;
    bool action = false;  // "Restart the engine" is offered
    bool trouble = true;  // false for the sound-is-back line
    friend bool operator==(const EngineNoticeText&, const EngineNoticeText&) = default;
};

// None while the engine is live and nothing is to be told; back: a new engine took the rig within
// the last moments.
// leftOut: the blocks new engines refused since the user last changed the rig; while there are
// any, the live engine's notice names them instead of the sound being back.
std::optional<EngineNoticeText> engineNoticeText(const S& texts, bool live, EngineRun run, const QString& failure,
                                                 bool back, const std::vector<LeftOut>& leftOut = {});

class EngineNoticeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The rig controller (a RigController; any other object counts as none).
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool action READ action NOTIFY changed)
    Q_PROPERTY(bool trouble READ trouble NOTIFY changed)
    Q_PROPERTY(QString actionText READ actionText NOTIFY changed)
  public:
    // How long the sound-is-back line stays.
    static constexpr Millis backShown{5000};

    explicit EngineNoticeModel(QObject* parent = nullptr);
    ~EngineNoticeModel() override;

    RigController* rig() const;
    void setRig(RigController* rig);

    std::optional<EngineNoticeText> notice() const;
    bool shown() const { return notice().has_value(); }
    QString text() const;
    bool action() const;
    bool trouble() const;
    QString actionText() const { return texts().rigRestartEngine(); }
    // The user's try again.
    Q_INVOKABLE void restart();

  signals:
    void changed();

  private:
    S texts() const { return S::of(this); }
    void follow();

    QPointer<RigController> rig_;
    QMetaObject::Connection listener_;
    std::optional<EngineNoticeText> shown_;
    std::uint64_t revivals_ = 0;
    std::optional<Millis> backSince_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ondrel::app
