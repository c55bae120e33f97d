#pragma once
// The frame of every screen: the app's sections (rig, lessons, achievements, guitar, voice, tools,
// and the account when an account server is configured), one shown at a time, with a glass bar
// along the bottom in portrait or a glass rail along the left in landscape. Every section view is
// made once and kept alive. The shown section is kept in the app store's data record "shell"
// ({"section": key}) and restored at the next start; invite links lead to the account section.
#include "app/rig/rig_controller.hpp"
#include "app/ui/app_shell_services.hpp"
#include "app/ui/fixed_canvas.hpp"

#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ondrel::app {

class GearList;
class KeptData;
class PresetBook;
class PresetStore;
class S;

// One section of the shell.
struct ShellSection {
    QString key;
    QString label;
    QString icon;      // the name of its ShellIcon drawing
    bool under = false;  // drawn under the navigation, edge to edge, on the dark backdrop
    bool toldShown = false;  // its view is told whether it is the shown one
};

inline constexpr const char* accountKey = "account";

// The six sections, in order, with their texts in the language of texts.
std::vector<ShellSection> shellSections(const S& texts);
// The account section, offered last when the account has a server.
ShellSection accountSection(const S& texts);

// Where the shell's parts stand in a window of a size with safe-area padding P.
struct ShellLayout {
    bool portrait = false;   // taller than wide (a square window is landscape)
    bool phone = false;
    Insets navigationRoom;   // N: what the navigation takes of the window
    Insets underMedia;       // the media padding of a section drawn under the navigation
    Insets pageInset;        // where any other section's view stands inside the window
    Insets pageMedia;        // and the media padding it is given
    QRectF navigationGlass;  // the glass of the bar (portrait) or the rail (landscape)
    double navigationRadius = 0;
    // The tilted pre-alpha tag of phones: its left, and its top in landscape or the distance of
    // its bottom from the window's bottom in portrait.
    bool tag = false;
    double tagLeft = 0;
    double tagTop = 0;
    double tagBottom = 0;
};

inline constexpr double navigationBarHeight = 64;
inline constexpr double navigationRailWidth = 72;
inline constexpr double navigationMargin = 10;

ShellLayout shellLayout(QSizeF window, Insets padding);

// The rail's engine line: the last blank-separated word of the engine's name above the rig
// revision, with the whole name and the revision as its tooltip; none before the welcome.
struct RevisionText {
    QString name;
    QString revision;
    QString tooltip;
    friend bool operator==(const RevisionText&, const RevisionText&) = default;
};
std::optional<RevisionText> revisionText(const RigController& rig, const S& texts);

// What the start-up hands the shell; everything outlives it. Absent parts are absent services:
// without an account there is no server, without invites nothing is listened to.
struct ShellServices {
    RigController* rig = nullptr;
    GearList* library = nullptr;
    PresetBook* presets = nullptr;
    PresetStore* store = nullptr;  // the app store, the preset book's own
    ShellLessons* lessons = nullptr;
    QObject* lessonsModel = nullptr;  // the lessons model the lessons and achievements pages show
    QVariant voices;  // the asynchronous results of opening the two voice libraries, passed on
    QVariant takes;
    ShellAccount* account = nullptr;
    InviteNotifier* invites = nullptr;
    ShellProgressSync* sync = nullptr;
};

// The shell's state and rules; app_shell.qml (AppShell) draws it.
class AppShellBase : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppShellBase)
    Q_PROPERTY(qreal safeLeft MEMBER safeLeft_ NOTIFY paddingChanged)
    Q_PROPERTY(qreal safeTop MEMBER safeTop_ NOTIFY paddingChanged)
    Q_PROPERTY(qreal safeRight MEMBER safeRight_ NOTIFY paddingChanged)
    Q_PROPERTY(qreal safeBottom MEMBER safeBottom_ NOTIFY paddingChanged)
    Q_PROPERTY(bool started READ started NOTIFY changed)
    Q_PROPERTY(bool server READ server NOTIFY changed)
    Q_PROPERTY(bool portrait READ portrait NOTIFY changed)
    Q_PROPERTY(bool phone READ phone NOTIFY changed)
    Q_PROPERTY(bool onAccount READ onAccount NOTIFY changed)
    Q_PROPERTY(bool daylight READ daylight NOTIFY changed)
    Q_PROPERTY(int shownIndex READ shownIndex NOTIFY changed)
    Q_PROPERTY(int visibleIndex READ visibleIndex NOTIFY changed)
    Q_PROPERTY(int selectedEntry READ selectedEntry NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QVariantList pages READ pages NOTIFY changed)
    Q_PROPERTY(QVariantMap underMedia READ underMedia NOTIFY changed)
    Q_PROPERTY(QVariantMap pageInset READ pageInset NOTIFY changed)
    Q_PROPERTY(QVariantMap pageMedia READ pageMedia NOTIFY changed)
    Q_PROPERTY(QRectF navigationGlass READ navigationGlass NOTIFY changed)
    Q_PROPERTY(qreal navigationRadius READ navigationRadius NOTIFY changed)
    Q_PROPERTY(bool tag READ tag NOTIFY changed)
    Q_PROPERTY(QPointF tagPlace READ tagPlace NOTIFY changed)
    Q_PROPERTY(bool revisionShown READ revisionShown NOTIFY revisionChanged)
    Q_PROPERTY(QString revisionName READ revisionName NOTIFY revisionChanged)
    Q_PROPERTY(QString revisionLine READ revisionLine NOTIFY revisionChanged)
    Q_PROPERTY(QString revisionTip READ revisionTip NOTIFY revisionChanged)
    Q_PROPERTY(ondrel::app::RigController* rig READ rig NOTIFY changed)
    Q_PROPERTY(QObject* library READ libraryObject NOTIFY changed)
    Q_PROPERTY(QObject* presets READ presetsObject NOTIFY changed)
    Q_PROPERTY(QObject* lessonsModel READ lessonsModel NOTIFY changed)
    Q_PROPERTY(QVariant voices READ voices NOTIFY changed)
    Q_PROPERTY(QVariant takes READ takes NOTIFY changed)
    Q_PROPERTY(QObject* arrangements READ arrangements NOTIFY arrangementsChanged)
    // The account and the progress sync for the account page, when they are objects of their own.
    Q_PROPERTY(QObject* account READ accountObject NOTIFY changed)
    Q_PROPERTY(QObject* progressSync READ syncObject NOTIFY changed)
  public:
    explicit AppShellBase(QQuickItem* parent = nullptr);
    ~AppShellBase() override;

    // Gives the shell its services and starts it: the stored section is read (not awaited), the
    // invite notifier listened to, and a pending invite taken. Once only.
    void start(ShellServices services);
    const ShellServices& services() const { return services_; }

    // Shows the section and stores the choice; "lessons" also asks the progress sync to run soon.
    Q_INVOKABLE void select(const QString& key);
    // Shows the section and stores the choice.
    Q_INVOKABLE void show(const QString& key);
    // Called as a section's view is made: the tools section's kept-data object and the guitar
    // section's arrangement book are made at their section's first build.
    Q_INVOKABLE void prepareSection(const QString& key);

    // The kept-data object over the app store, made on first use.
    KeptData& kept();
    // The same for the tools section: none without an app store.
    KeptData* keptData() { return services_.store != nullptr ? &kept() : nullptr; }
    // What the tools section's data export saves its file with: a suggested file name and the
    // text; true when written, false when the user gave up. The file dialog's unless set.
    using FileSaver = std::function<QCoro::Task<bool>(QString name, QString text)>;
    void setFileSaver(FileSaver saver) { fileSaver_ = std::move(saver); }
    const FileSaver& fileSaver() const;
    QObject* arrangements() const { return arrangements_; }

    // The chosen section key; none before the first choice or restore.
    const std::optional<QString>& section() const { return section_; }
    bool started() const { return started_; }
    bool server() const;
    bool portrait() const { return layout_.portrait; }
    bool phone() const { return layout_.phone; }
    bool onAccount() const { return onAccount_; }
    bool daylight() const { return daylight_; }
    int shownIndex() const { return shown_; }
    // The child of the stack that is visible: the account view (last) when on the account.
    int visibleIndex() const;
    // The bar's selected entry: the account's when on the account, else the shown section.
    int selectedEntry() const { return visibleIndex(); }
    QVariantList sections() const;
    QVariantList pages() const;
    QVariantMap underMedia() const;
    QVariantMap pageInset() const;
    QVariantMap pageMedia() const;
    const ShellLayout& layout() const { return layout_; }
    QRectF navigationGlass() const { return layout_.navigationGlass; }
    qreal navigationRadius() const { return layout_.navigationRadius; }
    bool tag() const { return layout_.tag; }
    QPointF tagPlace() const;
    bool revisionShown() const { return revision_.has_value(); }
    QString revisionName() const { return revision_ ? revision_->name : QString(); }
    QString revisionLine() const { return revision_ ? revision_->revision : QString(); }
    QString revisionTip() const { return revision_ ? revision_->tooltip : QString(); }
    RigController* rig() const;
    QObject* libraryObject() const;
    QObject* presetsObject() const;
    QObject* lessonsModel() const { return services_.lessonsModel; }
    QVariant voices() const { return services_.voices; }
    QObject* accountObject() const { return dynamic_cast<QObject*>(services_.account); }
    QObject* syncObject() const { return dynamic_cast<QObject*>(services_.sync); }
    QVariant takes() const { return services_.takes; }

  signals:
    void paddingChanged();
    void changed();
    void revisionChanged();
    // Apart from changed: the book is made while the section slots are being made, which the
    // slots' own model reads.
    void arrangementsChanged();

  protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

  private:
    QCoro::Task<> readShown();
    void linked(bool starting);
    void build();
    void relayout();
    void rereadRevision();

    ShellServices services_;
    bool started_ = false;
    std::optional<QString> section_;
    bool toAccount_ = false;
    std::unique_ptr<KeptData> kept_;
    FileSaver fileSaver_;
    QPointer<QObject> arrangements_;
    std::vector<ShellSection> sections_;
    std::optional<ShellSection> account_;
    bool onAccount_ = false;
    bool daylight_ = false;
    int shown_ = 0;
    ShellLayout layout_;
    std::optional<RevisionText> revision_;
    qreal safeLeft_ = 0;
    qreal safeTop_ = 0;
    qreal safeRight_ = 0;
    qreal safeBottom_ = 0;
    // Cleared at destruction, so a late read of the stored section does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ondrel::app
