#pragma once
// The tools section: four tabs (Fretboard, Circle of fifths, Tuner, Metronome), the data menu
// (export everything to one JSON file, erase everything) and the appearance menu. The page keeps
// no record: it works through the rig controller (tuner watching, tuner mute), the kept data and
// the appearance. It watches the engine's tuner only while the section is shown with the Tuner tab
// selected, and gives back the watching it found when that ends. tools_page.qml draws it.
#include "app/rig/rig_controller.hpp"
#include "app/ui/stroke_icon.hpp"

#include <QColor>
#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>


namespace ondrel::app {

class Appearance;
class KeptData;

class ToolsPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(ToolsPageModel)
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY rigChanged)
    // The app shell (AppShellBase), which gives the kept data and the file saver; may be none.
    Q_PROPERTY(QObject* shell READ shell WRITE setShell NOTIFY inputsChanged)
    // True while the tools section is the one shown.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY inputsChanged)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    // The place of the page, for the appearance, the account and the dialogs above it.
    Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY inputsChanged)
    Q_PROPERTY(bool hasKept READ hasKept NOTIFY inputsChanged)
    Q_PROPERTY(bool tunerMute READ tunerMute NOTIFY rigChanged)
    // Appearance.Mode as a number (0 system, 1 light, 2 dark); 0 without an appearance.
    Q_PROPERTY(int appearanceMode READ appearanceMode WRITE setAppearanceMode NOTIFY appearanceChanged)

  public:
    // Saves a text under a suggested file name; true when written, false when the user gave up.
    using FileSaver = std::function<QCoro::Task<bool>(QString name, QString text)>;

    static constexpr int tunerTab = 2;
    static constexpr const char* exportName = "ondrel-studio-data.json";

    explicit ToolsPageModel(QObject* parent = nullptr);
    ~ToolsPageModel() override;

    void classBegin() override;
    void componentComplete() override;

    RigController* rig() const { return rig_; }
    void setRig(RigController* rig);
    QObject* shell() const { return shell_; }
    void setShell(QObject* shell);
    bool active() const { return active_; }
    void setActive(bool active);
    int tab() const { return tab_; }
    void setTab(int tab);
    QQuickItem* context() const { return context_; }
    void setContext(QQuickItem* context);

    // The kept data and the file saver given directly; they take the place of the shell's.
    void setKept(KeptData* kept);
    void setSaver(FileSaver saver);
    KeptData* kept() const;
    FileSaver saver() const;
    bool hasKept() const { return kept() != nullptr; }

    bool tunerMute() const;
    Q_INVOKABLE void setTunerMute(bool mute);
    int appearanceMode() const;
    void setAppearanceMode(int mode);

    // Whether the page watches the tuner now (it saved the watching it found).
    bool watching() const { return saved_.has_value(); }

    // The erase dialog's body: with a signed-in account above the page, the server sentence too.
    Q_INVOKABLE QString eraseBody() const;
    // Runs the export, or the erase with the dialog content (a component closing with true for
    // "Erase"); neither is awaited.
    Q_INVOKABLE void exportData();
    Q_INVOKABLE void eraseData(QQmlComponent* dialog);

    QCoro::Task<> exported();
    QCoro::Task<> erased(QQmlComponent* dialog);

  signals:
    void rigChanged();
    void inputsChanged();
    void tabChanged();
    void appearanceChanged();
    // A brief message for the bottom of the window.
    void told(QString text);

  private:
    void watch();
    void release();
    Appearance* appearance() const;

    QPointer<RigController> rig_;
    QMetaObject::Connection rigLink_;
    QPointer<QObject> shell_;
    bool active_ = false;
    int tab_ = 0;
    QPointer<QQuickItem> context_;
    KeptData* kept_ = nullptr;
    FileSaver saver_;
    bool building_ = false;
    std::optional<bool> saved_;
    mutable QPointer<Appearance> followed_;
    mutable QMetaObject::Connection appearanceLink_;
    // Cleared at destruction: an export or erase still running then shows nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The tools page's glyphs drawn with simple strokes on a 24 × 24 grid: "grid", "ring",
// "equaliser", "timer", "shared-folder" and "brightness". An unknown name draws nothing.
class ToolsIcon : public StrokeIcon {
    Q_OBJECT
    QML_ELEMENT
  public:
    explicit ToolsIcon(QQuickItem* parent = nullptr) : StrokeIcon(24, parent) {}
    void paint(QPainter* painter) override;
};

// Registers the tools page as the shell's tools section.
void registerToolsPage();

}  // namespace ondrel::app
