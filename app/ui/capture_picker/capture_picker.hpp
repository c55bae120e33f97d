#pragma once
// Choosing one model of a TONE3000 tone (pickCapture, the picker dialog capture_picker.qml), and the
// line under a capture block that names its capture and opens that choice (CaptureLine,
// capture_line.qml, on CaptureLineModel).
#include "app/protocol/json.hpp"
#include "app/rig/library_item.hpp"
#include "app/rig/rig_controller.hpp"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <vector>

class QQuickItem;

namespace ondrel::app {

// The chosen model, or none when cancelled or dismissed.
QCoro::Task<std::optional<Json>> pickCapture(QQuickItem* context, QString subtitle, std::vector<Json> models,
                                             QString title, std::optional<std::int64_t> current = std::nullopt,
                                             std::optional<QString> intro = std::nullopt);

// A model's name in the picker: its "name", "NAM" without one, and a value that is not text as text.
QString modelName(const Json& model);

// The line's texts, from the block's library item.
struct CaptureLineTexts {
    QString label;          // "Capture : " and the capture part of the name
    QString accessibleName; // "{tone}, capture {capture}. Choose another capture"
    QString attribution;    // the credit of the item's tone reference, or empty
};
CaptureLineTexts captureLineTexts(const LibraryItem& item, bool french);

// CaptureLine's model: the rig controller, the block's id and its item (a map of "name",
// "creator" and "license", or a LibraryItem from C++). switching follows the controller.
class CaptureLineModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(qint64 block READ block WRITE setBlock NOTIFY changed)
    Q_PROPERTY(QVariantMap item READ itemMap WRITE setItemMap NOTIFY changed)
    Q_PROPERTY(bool french READ french WRITE setFrench NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    Q_PROPERTY(QString attribution READ attribution NOTIFY changed)
    Q_PROPERTY(bool switching READ switching NOTIFY changed)
    Q_PROPERTY(QString key READ key NOTIFY changed)
    Q_PROPERTY(QString loadingKey READ loadingKey NOTIFY changed)
  public:
    explicit CaptureLineModel(QObject* parent = nullptr);

    RigController* controller() const;
    void setController(RigController* controller);
    qint64 block() const { return block_; }
    void setBlock(qint64 block);
    QVariantMap itemMap() const { return itemMap_; }
    void setItemMap(const QVariantMap& item);
    void setItem(const LibraryItem& item);
    bool french() const { return french_; }
    void setFrench(bool french);

    QString label() const { return texts().label; }
    QString accessibleName() const { return texts().accessibleName; }
    QString attribution() const { return texts().attribution; }
    bool switching() const;
    QString key() const { return QStringLiteral("capture-") + QString::number(block_); }
    QString loadingKey() const { return QStringLiteral("capture-loading-") + QString::number(block_); }

  signals:
    void changed();

  private:
    CaptureLineTexts texts() const;

    QPointer<RigController> controller_;
    QMetaObject::Connection listener_;
    qint64 block_ = 0;
    QVariantMap itemMap_;
    std::optional<LibraryItem> item_;
    bool french_ = false;
};

}  // namespace ondrel::app
