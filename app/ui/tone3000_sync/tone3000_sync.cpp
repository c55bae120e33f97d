/*
 * Turns references to TONE3000 captures into library items. Both flows select the referenced tone
 * through a ToneService, check that the answer has the id asked for, settle on one model and wrap
 * its downloaded text in a LibraryItem. synchronizeToneReferences does this for each missing asset
 * and remembers the item itself, while chooseTone3000Model hands the building and remembering to
 * RigController::switchCapture as callbacks. Failures travel as exceptions to one catch per flow
 * and become a single message; a user who gives up ends the flow silently. The availability
 * override and the service maker are process-wide and read at each use.
 */
#include "app/ui/tone3000_sync/tone3000_sync.hpp"

#include "app/l10n/strings.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/tone3000/select.hpp"
#include "app/ui/presets_dialog/asks.hpp"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QQuickItem>
#include <QSysInfo>

#include <set>
#include <stdexcept>

namespace ondrel::app {
namespace {

// Empty means that the platform decides. A function-local static is built at first use, so a call
// from another file's static initialization finds it ready.
std::optional<bool>& availableOverride() {
    static std::optional<bool> value;
    return value;
}

std::function<std::unique_ptr<ToneService>()>& serviceMaker() {
    static std::function<std::unique_ptr<ToneService>()> maker;
    return maker;
}

// toneAndCapture splits at this text, and switchedItem and syncedItem write the same characters
// into the names they make; change them together or new names no longer split.
const QString dot = QStringLiteral(" · ");

// Without a message bar the text is dropped.
void tell(const QString& text) {
    if (std::shared_ptr<MessageBar> bar = messageBar()) bar->show(text);
}

// A text field of a JSON object, else the fallback.
std::string textOr(const Json& object, const char* key, const char* fallback) {
    // The type checks come before the read, so a missing key or a number gives the fallback
    // instead of an exception. An empty string counts as present and is returned as it is.
    if (object.is_object() && object.contains(key) && object[key].is_string()) return object[key].get<std::string>();
    return fallback;
}

// False also for a missing id or one of another type: the string "42" does not match 42. Callers
// can therefore use it on unchecked service data.
bool idIs(const Json& object, std::int64_t id) {
    return object.is_object() && object.contains("id") && object["id"].is_number_integer() &&
           object["id"].get<std::int64_t>() == id;
}

// The selection downloads its own model objects, not copies of them.
QCoro::Task<std::string> downloadOwn(ToneSelection selection, Json model) {
    // Models are matched by their whole JSON value, so a caller must pass one back unchanged. The
    // selection is a by-value parameter living in the coroutine frame, which keeps the reference
    // to its model valid during the wait.
    for (const Json& own : selection.models()) {
        if (own == model) {
            auto downloading = selection.download(own);
            std::string text = co_await downloading;
            co_return text;
        }
    }
    throw Tone3000Error("Model is not in the selected tone.");
}

// The new item of a capture switch: the chosen model's text, with the look of the block's item.
QCoro::Task<LibraryItem> switchedItem(std::function<QCoro::Task<std::string>(Json)> download, Json tone, Json model,
                                      LibraryItem item, ToneReference reference) {
    auto downloading = download(model);
    std::string text = co_await downloading;
    LibraryItem::Details details;
    details.finish = item.finish;
    details.layout = item.layout;
    details.category = item.category;
    details.description = item.description;
    details.descriptionFr = item.descriptionFr;
    details.external = true;
    // Only the model id changes: tone 12 with model 34, switched to model 56, gives tone 12 with
    // model 56 and the same creator and license. The get throws unless the id is a number, which
    // chooseTone3000Model checks before it offers this builder.
    details.toneReference = ToneReference{reference.toneId, model["id"].get<std::int64_t>(), reference.creator,
                                          reference.license};
    co_return LibraryItem(item.form, Format::nam, textOr(tone, "title", "TONE3000") + " · " + textOr(model, "name", "NAM"),
                          std::move(text), std::move(details));
}

// The book is held by plain pointer across the wait, so it must outlive the remembering.
QCoro::Task<> rememberIn(PresetBook* book, LibraryItem item) {
    auto remembering = book->downloadedLibrary().remember(std::move(item));
    co_await remembering;
}

// Tone3000Select behind the flows' interface.
class AppToneService final : public ToneService {
  public:
    QCoro::Task<std::optional<ChosenTone>> select(std::int64_t loadToneId) override {
        // One manager serves all selections. The application owns it, and the QPointer turns null
        // when it is destroyed, so a later call makes a new one instead of using a dangling
        // pointer.
        static QPointer<QNetworkAccessManager> manager;
        if (manager.isNull()) manager = new QNetworkAccessManager(QCoreApplication::instance());
        Tone3000Select client(tone3000Callback(), openTone3000, Tone3000Http{manager});
        auto selecting = client.select(loadToneId);
        std::optional<ToneSelection> selection = co_await selecting;
        if (!selection) co_return std::nullopt;
        ChosenTone chosen{selection->tone(), selection->models(), {}};
        // The lambda keeps its own copy of the selection, because the client and the local
        // selection end with this coroutine while the download may be asked for much later. It is
        // a plain function that passes copies to downloadOwn, so a running download does not
        // depend on the lambda staying alive.
        chosen.download = [held = *selection](Json model) { return downloadOwn(held, std::move(model)); };
        co_return chosen;
    }
};

}  // namespace

QString Tone3000Texts::syncUnavailable(bool french) {
    return french ? QStringLiteral("La synchronisation TONE3000 n’est pas disponible sur cette plateforme.")
                  : QStringLiteral("TONE3000 synchronization is not available on this platform.");
}

QString Tone3000Texts::unavailable(bool french) {
    return french ? QStringLiteral("TONE3000 n’est pas disponible sur cette plateforme.")
                  : QStringLiteral("TONE3000 is not available on this platform.");
}

QString Tone3000Texts::signInToLoad(bool french) {
    return french ? QStringLiteral("Connectez-vous à TONE3000 pour charger les modèles référencés par ce preset.")
                  : QStringLiteral("Sign in to TONE3000 to load the models referenced by this preset.");
}

QString Tone3000Texts::continueLabel(bool french) {
    return french ? QStringLiteral("Continuer") : QStringLiteral("Continue");
}

// The reason goes in as it comes, without translation: "TONE3000 synchronization failed (The
// original tone is unavailable.)".
QString Tone3000Texts::syncFailed(bool french, const QString& why) {
    return (french ? QStringLiteral("La synchronisation TONE3000 a échoué") : QStringLiteral("TONE3000 synchronization failed")) +
           QStringLiteral(" (") + why + QStringLiteral(")");
}

QString Tone3000Texts::changeFailed(bool french, const QString& why) {
    return (french ? QStringLiteral("Impossible de changer le modèle TONE3000") : QStringLiteral("Unable to change the TONE3000 model")) +
           QStringLiteral(" (") + why + QStringLiteral(")");
}

QString Tone3000Texts::noCompatible(bool french) {
    return french ? QStringLiteral("Aucune capture compatible.") : QStringLiteral("No compatible captures.");
}

QString Tone3000Texts::inUse(bool french) {
    return french ? QStringLiteral("En service") : QStringLiteral("In use");
}

bool tone3000Available() {
    // This tests whether an override is present, not its value: an override of false makes the
    // service unavailable on macOS too.
    if (availableOverride()) return *availableOverride();
    // Qt has reported the Mac both as "osx" and as "macos", so both names are accepted.
    const QString os = QSysInfo::productType();
    return os == QLatin1String("ios") || os == QLatin1String("macos") || os == QLatin1String("osx") ||
           os == QLatin1String("android");
}

void setTone3000Available(std::optional<bool> available) {
    availableOverride() = available;
}

QCoro::Task<QUrl> openTone3000(QUrl authorization) {
    (void)authorization;
    throw Tone3000Error(Tone3000Texts::unavailable(false).toStdString());
    // Never reached, but it makes the function a coroutine: the exception is then kept in the task
    // and thrown at the caller's co_await, not at the call itself.
    co_return QUrl();
}

std::unique_ptr<ToneService> tone3000Service() {
    // The maker runs on each call, so every selection gets a service of its own.
    if (serviceMaker()) return serviceMaker()();
    return std::make_unique<AppToneService>();
}

// An empty function brings AppToneService back.
void setToneServiceMaker(std::function<std::unique_ptr<ToneService>()> maker) {
    serviceMaker() = std::move(maker);
}

std::pair<QString, QString> toneAndCapture(const QString& name) {
    // The last separator is taken so that one inside the tone's title stays with the title: "A · B
    // · C" gives "A · B" and "C".
    const qsizetype at = name.lastIndexOf(dot);
    if (at < 0) return {name, name};
    // The separator is three characters long: in "Plexi · Lead" it is found at 5, so the tone is
    // the first 5 characters and the capture starts at 8.
    return {name.left(at), name.mid(at + dot.size())};
}

std::pair<QString, QString> toneAndCapture(const LibraryItem& item) {
    return toneAndCapture(QString::fromStdString(item.name));
}

QString toneAttribution(const ToneReference& reference) {
    return QStringLiteral("TONE3000 · @") + QString::fromStdString(reference.creator) + dot +
           QString::fromStdString(reference.license);
}

LibraryItem syncedItem(const Json& tone, const Json& model, const ToneReference& reference, std::string text) {
    const std::string gear = textOr(tone, "gear", "");
    const std::string name = textOr(tone, "title", "TONE3000") + " · " + textOr(model, "name", "NAM");
    LibraryItem::Details details;
    // This choice and the form below test the same gear and must stay in step: "amp-cab" gives amp
    // with combo1x12, while a missing or unknown gear gives drive with pedal.
    details.category = gear == "amp" || gear == "amp-cab" ? Category::amp : Category::drive;
    details.description = toneAttribution(reference).toStdString();
    details.external = true;
    details.toneReference = reference;
    const Form form = gear == "amp" ? Form::head : gear == "amp-cab" ? Form::combo1x12 : Form::pedal;
    return LibraryItem(form, Format::nam, name, std::move(text), std::move(details));
}

// Gives a copy of the first match in library order, trying each item before its versions.
std::optional<LibraryItem> itemOfAsset(const PresetBook& book, const std::string& asset) {
    for (const LibraryItem& item : book.library().items()) {
        if (item.asset == asset) return item;
        for (const LibraryItem& version : item.versions)
            if (version.asset == asset) return version;
    }
    return std::nullopt;
}

// The preset is taken by value because the coroutine outlives the call. The book is a reference
// and must stay alive until the task ends.
QCoro::Task<bool> synchronizeToneReferences(QQuickItem* context, PresetBook& book, Preset preset) {
    QPointer<QQuickItem> view = context;
    const bool french = book.french();
    // Collected before the first wait as copies, so the loop below does not depend on the library
    // or the preset staying the same while the user signs in.
    std::vector<std::pair<std::string, ToneReference>> wanted;
    for (const auto& [asset, reference] : preset.toneReferences) {
        if (!itemOfAsset(book, asset)) wanted.emplace_back(asset, reference);
    }
    // Comes before the platform gate, so a preset whose captures are all present loads on every
    // platform without a question.
    if (wanted.empty()) co_return true;
    if (!tone3000Available()) {
        tell(Tone3000Texts::syncUnavailable(french));
        co_return false;
    }
    auto asking = asks().confirm(context, QStringLiteral("TONE3000"), Tone3000Texts::signInToLoad(french),
                                 Tone3000Texts::continueLabel(french));
    const bool go = co_await asking;
    // Declining is the user's own choice, so no message is shown; the preset just may not load.
    if (!go || view.isNull()) co_return false;
    std::optional<QString> failure;
    try {
        for (const auto& [asset, reference] : wanted) {
            // Each missing asset makes a new selection, even when two of them are models of the
            // same tone.
            std::unique_ptr<ToneService> service = tone3000Service();
            auto selecting = service->select(reference.toneId);
            std::optional<ChosenTone> chosen = co_await selecting;
            // Giving up on one tone ends the whole synchronization. Items remembered in earlier
            // rounds are not taken back.
            if (!chosen) co_return false;
            if (!idIs(chosen->tone, reference.toneId)) throw std::runtime_error("The original tone is unavailable.");
            // Points into chosen->models, which lives until the end of this round, past the last
            // use of the pointer.
            const Json* model = nullptr;
            for (const Json& each : chosen->models) {
                if (idIs(each, reference.modelId)) {
                    model = &each;
                    break;
                }
            }
            if (model == nullptr) throw std::runtime_error("The original model is unavailable.");
            auto downloading = chosen->download(*model);
            std::string text = co_await downloading;
            LibraryItem item = syncedItem(chosen->tone, *model, reference, std::move(text));
            // The preset finds its capture by asset, so an item with a different one would not
            // fill the gap. This check and the engine's inspection both come before remember, so a
            // model that fails either is not stored.
            if (item.asset != asset) throw std::runtime_error("The model has changed since this preset was saved.");
            auto inspecting = book.rig().inspect(item);
            const std::optional<Block> block = co_await inspecting;
            if (!block || block->build.error) throw std::runtime_error("The model is incompatible with the audio engine.");
            auto remembering = book.downloadedLibrary().remember(item);
            co_await remembering;
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure) {
        // Only the message depends on the view; the answer is false either way.
        if (!view.isNull()) tell(Tone3000Texts::syncFailed(french, *failure));
        co_return false;
    }
    co_return true;
}

// Block and item are copies, since the caller's may be gone after the first wait. The controller
// and the book are references and must outlive the flow.
QCoro::Task<> chooseTone3000Model(QQuickItem* context, RigController& controller, Block block, LibraryItem item,
                                  PresetBook& book) {
    QPointer<QQuickItem> view = context;
    const bool french = book.french();
    if (!item.toneReference) co_return;
    const ToneReference reference = *item.toneReference;
    if (!tone3000Available()) {
        tell(Tone3000Texts::unavailable(french));
        co_return;
    }
    std::optional<QString> failure;
    try {
        std::shared_ptr<ToneService> service = tone3000Service();
        auto selecting = service->select(reference.toneId);
        std::optional<ChosenTone> chosen = co_await selecting;
        if (!chosen || view.isNull()) co_return;
        if (!idIs(chosen->tone, reference.toneId)) throw std::runtime_error("The original tone is unavailable.");
        // The text becomes the reason inside changeFailed: "Unable to change the TONE3000 model
        // (No compatible captures.)".
        if (chosen->models.empty()) throw std::runtime_error(Tone3000Texts::noCompatible(french).toStdString());
        const std::string title = textOr(chosen->tone, "title", "");
        // A missing or empty title falls back to the tone half of the item's own name.
        CapturePick pick{.title = title.empty() ? toneAndCapture(item).first : QString::fromStdString(title),
                         .subtitle = toneAttribution(reference),
                         .models = chosen->models,
                         .current = reference.modelId,
                         .intro = std::nullopt};
        auto picking = asks().capture(context, std::move(pick));
        const std::optional<Json> model = co_await picking;
        // Picking the model already in use ends here, before any download or switch.
        if (!model || view.isNull() || idIs(*model, reference.modelId)) co_return;
        // switchedItem reads the id without a check of its own.
        if (!model->contains("id") || !(*model)["id"].is_number_integer()) co_return;
        PresetBook* held = &book;
        // Nothing is downloaded yet: the work starts when switchCapture calls this. Everything is
        // captured by value, so the callback does not lean on this coroutine's locals.
        auto build = [download = chosen->download, tone = chosen->tone, chosenModel = *model, item, reference]() {
            return switchedItem(download, tone, chosenModel, item, reference);
        };
        auto remember = [held](LibraryItem made) { return rememberIn(held, std::move(made)); };
        auto switching = controller.switchCapture(block, build, remember);
        // A refusal comes back as a text and other failures as exceptions; both end in the same
        // message.
        const std::optional<std::string> refused = co_await switching;
        if (refused) failure = QString::fromStdString(*refused);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure && !view.isNull()) tell(Tone3000Texts::changeFailed(french, *failure));
}

void CaptureSharing::chooseModel(QQuickItem* context, RigController* controller, qint64 blockId, QObject* book) const {
    // The cast gives null for a null object as well as for one of another type, so the next line
    // covers both.
    auto* presets = qobject_cast<PresetBook*>(book);
    if (controller == nullptr || presets == nullptr) return;
    for (const Block& block : controller->state().rig.blocks) {
        if (block.id != blockId) continue;
        std::optional<LibraryItem> item = itemOfAsset(*presets, block.asset);
        if (!item || !item->toneReference) return;
        // The task is not awaited: a QCoro coroutine starts at once and goes on after its task
        // object is dropped. The block and the item are copied into it, so leaving the loop here
        // does not take them away.
        chooseTone3000Model(context, *controller, block, *item, *presets);
        return;
    }
}

}  // namespace ondrel::app
