#include "app/ui/capture_picker/capture_picker.hpp"

#include "app/rig/rig_controller.hpp"
#include "app/ui/presets_dialog/asks.hpp"
#include "app/ui/tone3000_sync/tone3000_sync.hpp"

#include <utility>

namespace ondrel::app {

QCoro::Task<std::optional<Json>> pickCapture(QQuickItem* context, QString subtitle, std::vector<Json> models,
                                             QString title, std::optional<std::int64_t> current,
                                             std::optional<QString> intro) {
    CapturePick pick{.title = std::move(title), .subtitle = std::move(subtitle), .models = std::move(models),
                     .current = current, .intro = std::move(intro)};
    auto picking = asks().capture(context, std::move(pick));
    std::optional<Json> chosen = co_await picking;
    co_return chosen;
}

QString modelName(const Json& model) {
    if (!model.is_object() || !model.contains("name") || model["name"].is_null()) return QStringLiteral("NAM");
    const Json& name = model["name"];
    return QString::fromStdString(name.is_string() ? name.get<std::string>() : name.dump());
}

CaptureLineTexts captureLineTexts(const LibraryItem& item, bool french) {
    const auto [tone, capture] = toneAndCapture(item);
    CaptureLineTexts texts;
    texts.label = QStringLiteral("Capture : ") + capture;
    texts.accessibleName = tone + QStringLiteral(", capture ") + capture +
                           (french ? QStringLiteral(". Choisir une autre capture") : QStringLiteral(". Choose another capture"));
    if (item.toneReference) texts.attribution = toneAttribution(*item.toneReference);
    return texts;
}

CaptureLineModel::CaptureLineModel(QObject* parent) : QObject(parent) {}

RigController* CaptureLineModel::controller() const {
    return controller_.data();
}

void CaptureLineModel::setController(RigController* rig) {
    if (rig == controller_) return;
    QObject::disconnect(listener_);
    controller_ = rig;
    if (rig != nullptr) listener_ = connect(rig, &RigController::changed, this, &CaptureLineModel::changed);
    emit changed();
}

void CaptureLineModel::setBlock(qint64 block) {
    if (block == block_) return;
    block_ = block;
    emit changed();
}

void CaptureLineModel::setItemMap(const QVariantMap& item) {
    itemMap_ = item;
    LibraryItem::Details details;
    details.external = true;
    if (item.contains(QStringLiteral("creator")) || item.contains(QStringLiteral("license")))
        details.toneReference = ToneReference{item.value(QStringLiteral("toneId")).toLongLong(),
                                              item.value(QStringLiteral("modelId")).toLongLong(),
                                              item.value(QStringLiteral("creator")).toString().toStdString(),
                                              item.value(QStringLiteral("license")).toString().toStdString()};
    item_ = LibraryItem(Form::pedal, Format::nam, item.value(QStringLiteral("name")).toString().toStdString(), "",
                        std::move(details));
    emit changed();
}

void CaptureLineModel::setItem(const LibraryItem& item) {
    item_ = item;
    itemMap_ = {{QStringLiteral("name"), QString::fromStdString(item.name)}};
    if (item.toneReference) {
        itemMap_.insert(QStringLiteral("creator"), QString::fromStdString(item.toneReference->creator));
        itemMap_.insert(QStringLiteral("license"), QString::fromStdString(item.toneReference->license));
        itemMap_.insert(QStringLiteral("toneId"), QVariant::fromValue(item.toneReference->toneId));
        itemMap_.insert(QStringLiteral("modelId"), QVariant::fromValue(item.toneReference->modelId));
    }
    emit changed();
}

void CaptureLineModel::setFrench(bool french) {
    if (french == french_) return;
    french_ = french;
    emit changed();
}

bool CaptureLineModel::switching() const {
    if (controller_.isNull()) return false;
    for (const Block& block : controller_->state().rig.blocks)
        if (block.id == block_) return controller_->switching(block);
    return false;
}

CaptureLineTexts CaptureLineModel::texts() const {
    if (!item_) return {};
    return captureLineTexts(*item_, french_);
}

}  // namespace ondrel::app
