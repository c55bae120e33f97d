/*
 * Decides which section the shell shows and where its parts stand. A choice, the stored record or
 * an invite sets section_ or toAccount_, and build turns these into the shown index, the account
 * flag and the daylight flag. Separately, relayout computes the geometry again when the size or
 * the safe-area padding changes. Both end in changed, after which QML reads the getters. The
 * services arrive through start, and nearly all of them may be null, so they are checked before
 * use. Reading and writing the record runs in coroutines that nobody awaits.
 */
#include "app/ui/app_shell.hpp"

#include "app/l10n/strings.hpp"
#include "app/protocol/json.hpp"
#include "app/rig/kept_data.hpp"
#include "app/rig/library.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/presets_dialog/presets_dialog.hpp"
#include "app/ui/shell_record.hpp"

#include <exception>
#include <utility>
#include <variant>

namespace ondrel::app {
namespace {

const QString lessonsKey = QStringLiteral("lessons");
const QString toolsKey = QStringLiteral("tools");
const QString guitarKey = QStringLiteral("guitar");

// Writes the record and forgets the result: a failed write leaves the choice in force for this run.
QCoro::Task<> writeShown(PresetStore& store, QString key) {
    try {
        QCoro::Task<> writing =
            store.writeData(ShellRecord::name, std::make_shared<const Json>(ShellRecord{std::move(key)}.toJson()));
        co_await writing;
    } catch (const std::exception&) {
    }
}

QVariantMap insetsMap(const Insets& i) {
    return {{QStringLiteral("left"), i.left},
            {QStringLiteral("top"), i.top},
            {QStringLiteral("right"), i.right},
            {QStringLiteral("bottom"), i.bottom}};
}

// A registered page, else the app's own rig page for the rig section.
QUrl sectionPage(const QString& key) {
    QUrl page = ShellPages::page(key);
    // A registered rig page takes precedence; any other section without a page gets an empty URL.
    if (page.isEmpty() && key == QLatin1String("rig")) page = QUrl(QStringLiteral("qrc:/Ondrel/ui/rig_page/rig_page.qml"));
    return page;
}

QVariantMap sectionMap(const ShellSection& s, bool shown) {
    return {{QStringLiteral("key"), s.key},
            {QStringLiteral("label"), s.label},
            {QStringLiteral("icon"), s.icon},
            {QStringLiteral("under"), s.under},
            {QStringLiteral("toldShown"), s.toldShown},
            {QStringLiteral("shown"), shown},
            {QStringLiteral("page"), sectionPage(s.key)}};
}

}  // namespace

std::vector<ShellSection> shellSections(const S& texts) {
    // The position in this list is the index used by shown_ and visibleIndex, so a new order moves
    // the views as well. The two flags at the end are under and toldShown.
    return {
        {QStringLiteral("rig"), texts.rigSection(), QStringLiteral("sliders"), true, false},
        {lessonsKey, texts.lessonsSection(), QStringLiteral("graduation-cap"), false, true},
        {QStringLiteral("achievements"), texts.achievementsSection(), QStringLiteral("medal"), false, false},
        {guitarKey, texts.guitarSection(), QStringLiteral("music-note"), false, false},
        {QStringLiteral("voice"), texts.voiceSection(), QStringLiteral("microphone"), false, true},
        {toolsKey, texts.toolsSection(), QStringLiteral("hammer-wrench"), false, true},
    };
}

ShellSection accountSection(const S& texts) {
    return {QString::fromLatin1(accountKey), texts.accountSection(), QStringLiteral("person"), false, false};
}

ShellLayout shellLayout(QSizeF window, Insets P) {
    ShellLayout l;
    const double W = window.width(), H = window.height();
    l.portrait = H > W;
    l.phone = isPhone(window);
    const bool landscape = !l.portrait;
    // Portrait room includes the bottom safe area: with P.bottom 34 it is 34 + 10 + 64 = 108.
    // Landscape room is 10 + 72 = 82 without P.left, which the insets below add themselves.
    l.navigationRoom = l.portrait ? Insets{0, 0, 0, P.bottom + navigationMargin + navigationBarHeight}
                                  : Insets{navigationMargin + navigationRailWidth, 0, 0, 0};
    Insets n2 = l.navigationRoom;
    if (l.phone && l.portrait) n2.bottom += 18;  // room for the tag above the bar

    l.underMedia = l.portrait ? Insets{P.left, P.top, P.right, P.bottom + navigationMargin + navigationBarHeight}
                              : Insets{P.left + navigationMargin + navigationRailWidth, P.top, P.right, P.bottom};
    if (l.phone) {
        // On a phone the inset takes in the whole safe area, so no media padding is left to pass
        // on. In portrait n2.bottom already contains P.bottom, and adding it again would count it
        // twice: 108 + 18 = 126 is the full inset for P.bottom 34.
        l.pageInset = {P.left + n2.left, P.top + n2.top, P.right + n2.right, n2.bottom + (landscape ? P.bottom : 0)};
        l.pageMedia = {};
    } else {
        // In larger windows the inset covers just the navigation's side, and the page gets the
        // safe area as media padding. The navigation's side is then set to zero there, because the
        // inset has already used it up.
        l.pageInset = {n2.left + (landscape ? P.left : 0), n2.top, n2.right, n2.bottom};
        l.pageMedia = P;
        if (l.portrait) l.pageMedia.bottom = 0;
        else l.pageMedia.left = 0;
    }

    if (l.portrait) {
        // With H 800, W 400 and P.bottom 34 the bar starts at 800 - 44 - 64 = 692, is 380 wide and
        // ends 44 above the window's bottom.
        l.navigationGlass = QRectF(navigationMargin, H - (P.bottom + navigationMargin) - navigationBarHeight,
                                   W - 2 * navigationMargin, navigationBarHeight);
        l.navigationRadius = 32;
    } else {
        const double top = P.top + navigationMargin;
        // With H 800, P.top 24 and P.bottom 0 the rail starts at 34 and is 800 - 34 - 10 = 756
        // high.
        l.navigationGlass = QRectF(P.left + navigationMargin, top, navigationRailWidth,
                                   H - top - (P.bottom + navigationMargin));
        l.navigationRadius = 24;
    }
    l.tag = l.phone;
    if (l.phone) {
        l.tagLeft = P.left + (l.portrait ? 26 : 20);
        l.tagTop = P.top + 6;
        l.tagBottom = P.bottom + 69;
    }
    return l;
}

std::optional<RevisionText> revisionText(const RigController& rig, const S& texts) {
    if (!rig.capabilities()) return std::nullopt;
    const QString name = QString::fromStdString(rig.engineName());
    // Skipping empty parts keeps a trailing blank from giving an empty last word. An empty name
    // gives no words at all, which is why the list is checked before back().
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const int revision = static_cast<int>(rig.state().revision);
    return RevisionText{words.isEmpty() ? QString() : words.back(), texts.rigRevision(revision),
                        texts.rigStatus(name, revision)};
}

AppShellBase::AppShellBase(QQuickItem* parent) : QQuickItem(parent) {
    // The safe paddings are plain member properties without setters, so their signal is the one
    // place to react to a new value.
    connect(this, &AppShellBase::paddingChanged, this, &AppShellBase::relayout);
    // Filled before start as well, so that the list is not empty when QML first reads it.
    sections_ = shellSections(S::of(this));
    relayout();
}

AppShellBase::~AppShellBase() { *alive_ = false; }

void AppShellBase::start(ShellServices services) {
    if (started_) return;
    started_ = true;
    services_ = std::move(services);
    if (services_.rig != nullptr) {
        // The revision is the engine's name and the state's revision, neither of them in the meters.
        connect(services_.rig, &RigController::changed, this, [this] { rereadRevision(); });
        rereadRevision();
    }
    if (services_.store != nullptr) readShown();  // runs on without being awaited
    if (services_.invites != nullptr) connect(services_.invites, &InviteNotifier::changed, this, [this] { linked(false); });
    // The invite comes after the read has been started and wins either way: build sets section_ to
    // the account, so a record arriving later is ignored, and one that arrived earlier is
    // replaced.
    linked(true);
    build();
}

QCoro::Task<> AppShellBase::readShown() {
    const std::shared_ptr<bool> alive = alive_;
    PresetStore& store = *services_.store;
    JsonPtr record;
    try {
        QCoro::Task<JsonPtr> reading = store.readData(ShellRecord::name);
        record = co_await reading;
    } catch (const std::exception&) {
        co_return;
    }
    // A section chosen during the read stays; without this check the stored one would pull the
    // user away from it.
    if (!*alive || section_ || !record) co_return;
    std::variant<ShellRecord, std::string> read = readShellRecord(*record);
    // A record that cannot be understood is passed over, and the shell stays on its first section.
    if (ShellRecord* shell = std::get_if<ShellRecord>(&read)) {
        section_ = std::move(shell->section);
        build();
    }
}

void AppShellBase::linked(bool starting) {
    if (services_.invites == nullptr) return;
    const std::optional<QString> code = services_.invites->value();
    if (!code) return;
    // This also ensures that services_.account is not null in the lines below.
    if (!server()) return;  // the code stays pending
    // Taken out before it is handed on, so that the notifier's next change does not deliver the
    // same code again.
    services_.invites->clear();
    if (starting) {
        services_.account->setPendingInvite(*code);
        // No build here, because start calls it right afterwards; an invite arriving later has to
        // build by itself.
        toAccount_ = true;
    } else {
        services_.account->openInvite(*code);
        toAccount_ = true;
        build();
    }
}

void AppShellBase::show(const QString& key) {
    section_ = key;
    // The screen changes first and the write follows on its own, so a slow store does not hold up
    // the switch.
    build();
    if (services_.store != nullptr) writeShown(*services_.store, key);
}

void AppShellBase::select(const QString& key) {
    show(key);
    if (key == lessonsKey && services_.sync != nullptr) services_.sync->soon();
}

void AppShellBase::prepareSection(const QString& key) {
    if (key == toolsKey && services_.store != nullptr) kept();
    // Without a store or a registered maker nothing is made, and a later call tries again. The
    // pointer also turns null if the book is destroyed, after which a new one can be made.
    if (key == guitarKey && arrangements_ == nullptr && services_.store != nullptr && ShellPages::arrangementMaker()) {
        arrangements_ = ShellPages::arrangementMaker()(*services_.store, this);
        emit arrangementsChanged();
    }
}

// Needs a store, which it dereferences without a check; keptData and prepareSection test for one
// before calling.
KeptData& AppShellBase::kept() {
    if (!kept_) {
        PresetBook* presets = services_.presets;
        ShellLessons* lessons = services_.lessons;
        // The captures live in the closure and not in the coroutine's frame, so KeptData has to
        // keep the closure as long as a task it started is running.
        auto forget = [presets]() -> QCoro::Task<> {
            if (presets != nullptr) {
                QCoro::Task<> forgetting = presets->forgetAll();
                co_await forgetting;
            }
        };
        // The steps run strictly one after another, progress before catalogue, and an exception in
        // one skips those after it.
        auto reload = [presets, lessons]() -> QCoro::Task<> {
            if (presets != nullptr) {
                QCoro::Task<> loading = presets->load();
                co_await loading;
            }
            if (lessons != nullptr) {
                QCoro::Task<> progress = lessons->loadProgress();
                co_await progress;
                QCoro::Task<> catalogue = lessons->load();
                co_await catalogue;
            }
        };
        kept_ = std::make_unique<KeptData>(*services_.store, std::move(forget), std::move(reload));
    }
    return *kept_;
}

bool AppShellBase::server() const { return services_.account != nullptr && services_.account->hasServer(); }

// The account's index is one past the last section, matching pages, which appends it at the end.
int AppShellBase::visibleIndex() const { return onAccount_ ? static_cast<int>(sections_.size()) : shown_; }

void AppShellBase::build() {
    const S texts = S::of(this);
    sections_ = shellSections(texts);
    const bool hasServer = server();
    account_ = hasServer ? std::optional<ShellSection>(accountSection(texts)) : std::nullopt;
    // Used once and then reset, so later builds do not lead back to the account.
    if (toAccount_) {
        toAccount_ = false;
        section_ = QString::fromLatin1(accountKey);
    }
    // Without a server a stored "account" key does not count: it matches none of the sections
    // either, so the first one is shown.
    onAccount_ = hasServer && section_ == QString::fromLatin1(accountKey);
    // Index 0 is the fallback for no choice and for an unknown key, which keeps shown_ valid for
    // the lookup below.
    shown_ = 0;
    if (section_) {
        for (std::size_t i = 0; i < sections_.size(); ++i)
            if (sections_[i].key == *section_) shown_ = static_cast<int>(i);
    }
    daylight_ = onAccount_ || !sections_[static_cast<std::size_t>(shown_)].under;
    emit changed();
}

void AppShellBase::relayout() {
    layout_ = shellLayout(size(), Insets{safeLeft_, safeTop_, safeRight_, safeBottom_});
    emit changed();
}

void AppShellBase::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move leaves the layout as it is, since it depends on the size and the padding only.
    if (newGeometry.size() != oldGeometry.size()) relayout();
}

void AppShellBase::rereadRevision() {
    std::optional<RevisionText> now = revisionText(*services_.rig, S::of(this));
    // The rig reports changes of many kinds; comparing first keeps revisionChanged for those that
    // alter the text.
    if (now == revision_) return;
    revision_ = std::move(now);
    emit revisionChanged();
}

QVariantList AppShellBase::sections() const {
    QVariantList out;
    for (std::size_t i = 0; i < sections_.size(); ++i)
        out.push_back(sectionMap(sections_[i], static_cast<int>(i) == shown_));
    return out;
}

QVariantList AppShellBase::pages() const {
    QVariantList out = sections();
    if (account_) out.push_back(sectionMap(*account_, false));
    return out;
}

QVariantMap AppShellBase::underMedia() const { return insetsMap(layout_.underMedia); }
QVariantMap AppShellBase::pageInset() const { return insetsMap(layout_.pageInset); }
QVariantMap AppShellBase::pageMedia() const { return insetsMap(layout_.pageMedia); }

QPointF AppShellBase::tagPlace() const {
    // In portrait y is the tag's bottom edge: at height 800 without a bottom safe area it is 800 -
    // 69 = 731. In landscape it is the top edge.
    return {layout_.tagLeft, layout_.portrait ? height() - layout_.tagBottom : layout_.tagTop};
}

RigController* AppShellBase::rig() const { return services_.rig; }
QObject* AppShellBase::libraryObject() const { return services_.library; }
QObject* AppShellBase::presetsObject() const { return services_.presets; }

const AppShellBase::FileSaver& AppShellBase::fileSaver() const {
    // Static, because the function returns a reference, which must not point to a temporary; it
    // captures nothing, so all shells can share it.
    static const FileSaver dialog = [](QString name, QString text) {
        return savePresetFile(std::move(name), text.toStdString());
    };
    return fileSaver_ ? fileSaver_ : dialog;
}

}  // namespace ondrel::app
