#pragma once
// The screens' side of TONE3000: before a preset loads, fetching the captures it refers to that the
// library lacks (synchronizeToneReferences); switching a capture block to another model of its tone
// (chooseTone3000Model); the service client and its web sign-in window; and how a downloaded
// capture's name and credit read.
//
// The service signs in through the platform's web sign-in window, which only iOS, macOS and Android
// give the app: everywhere else both flows stop at their first step past what needs no service, with
// a message that TONE3000 is not available. Whether the window exists is one fact of the platform
// (tone3000Available), which tests may set.
//
// Everything runs on the UI thread; the flows check after each wait that the view that started them
// is still there before they show a message.
#include "app/protocol/json.hpp"
#include "app/rig/library_item.hpp"
#include "app/rig/presets.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tone_reference.hpp"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QQuickItem;

namespace ondrel::app {

class PresetBook;
struct Block;

// The flows' own texts.
struct Tone3000Texts {
    static QString syncUnavailable(bool french);
    static QString unavailable(bool french);
    static QString signInToLoad(bool french);
    static QString continueLabel(bool french);
    static QString syncFailed(bool french, const QString& why);
    static QString changeFailed(bool french, const QString& why);
    static QString noCompatible(bool french);
    static QString inUse(bool french);
};

// Whether the platform gives the web sign-in window: iOS, macOS and Android only, unless a test set
// otherwise.
bool tone3000Available();
// Sets the platform fact; none goes back to the platform's own.
void setTone3000Available(std::optional<bool> available);

// A tone chosen at the service: its object ("id", "title", "gear"), its compatible models ("id",
// "name") and how to fetch a model's capture file text.
struct ChosenTone {
    Json tone;
    std::vector<Json> models;
    std::function<QCoro::Task<std::string>(Json model)> download;
};

// The selection client the flows use.
class ToneService {
  public:
    virtual ~ToneService() = default;
    // Signs in and loads the tone; none when the user gave up. Throws on a failure of the sign-in,
    // the service or the download, with the failure's text as what().
    virtual QCoro::Task<std::optional<ChosenTone>> select(std::int64_t loadToneId) = 0;
};

// The platform's web sign-in window on the authorization address, giving the address of the app's
// scheme it was sent to. This build has none: it fails with "TONE3000 is not available on this
// platform." (the flows stop at the platform gate before they reach it).
QCoro::Task<QUrl> openTone3000(QUrl authorization);

// A new selection client: the app's Tone3000Select with the redirect address
// "ondrelstudio://oauth/callback" and openTone3000, unless a test installed a maker of its own.
std::unique_ptr<ToneService> tone3000Service();
void setToneServiceMaker(std::function<std::unique_ptr<ToneService>()> maker);

// (tone, capture): the name split at its last " · "; both the whole name without one.
std::pair<QString, QString> toneAndCapture(const LibraryItem& item);
std::pair<QString, QString> toneAndCapture(const QString& name);
// "TONE3000 · @{creator} · {license}".
QString toneAttribution(const ToneReference& reference);

// The library item of a downloaded model: "nam", named "{title} · {model name}" (or "TONE3000",
// "NAM"), credited, amplifier and head/combo for "amp"/"amp-cab" gear, else drive and pedal,
// external, carrying the reference.
LibraryItem syncedItem(const Json& tone, const Json& model, const ToneReference& reference, std::string text);

// True when the preset may load: every capture it refers to is in the book's library (fetching those
// that are not, past the platform gate and a question). Shows its message in the message bar.
QCoro::Task<bool> synchronizeToneReferences(QQuickItem* context, PresetBook& book, Preset preset);

// Lets the user switch the capture block to another model of the item's tone.
QCoro::Task<> chooseTone3000Model(QQuickItem* context, RigController& controller, Block block, LibraryItem item,
                                  PresetBook& book);

// The flows for QML: CaptureSharing.chooseModel(view, rig, blockId, book) and the item's texts.
class CaptureSharing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    // Runs chooseTone3000Model for the block of the rig with that id and the library item of its
    // asset (its downloaded capture); nothing when either is not found.
    Q_INVOKABLE void chooseModel(QQuickItem* context, RigController* rig, qint64 blockId, QObject* book) const;
    Q_INVOKABLE QString toneOf(const QString& name) const { return toneAndCapture(name).first; }
    Q_INVOKABLE QString captureOf(const QString& name) const { return toneAndCapture(name).second; }
};

// The library item of a block's asset in the book's library (its versions included), or none.
std::optional<LibraryItem> itemOfAsset(const PresetBook& book, const std::string& asset);

}  // namespace ondrel::app
