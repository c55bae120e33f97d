#pragma once
// The kept takes dialog's model: one card per voice of the "takes" shelf, newest first, with its
// date, length and a summary of its analysis, and the take's singing profile (tone included) when
// it was analysed. Rebuilt whenever the shelf notifies; a card's unfolded state is kept by id for
// as long as the model lives. It sends nothing and writes nothing: deleting is the take tool's.
#include "app/voice/shelf.hpp"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace ondrel::app {

// "59 s", "1:00": the length to the nearest second.
QString keptLength(double seconds);
// The card's subtitle: the length, then (with a report) its notes, then (when the profile has it)
// the share of held notes within 25 cents, joined by "  ·  ".
QString keptSummary(const VoiceItem& item, bool french);

class KeptTakesModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(KeptTakesModel)
    Q_PROPERTY(QObject* shelf READ shelfObject WRITE setShelf NOTIFY shelfChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    // Maps of id, stamp, summary, peaks, analysed, measures and expanded, in shelf order.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)

  public:
    explicit KeptTakesModel(QObject* parent = nullptr);

    QObject* shelfObject() const { return shelf_.data(); }
    void setShelf(QObject* shelf);
    bool empty() const { return !shelf_ || shelf_->voices().empty(); }
    QVariantList cards() const;

    Q_INVOKABLE void toggle(const QString& voiceId);

  signals:
    void shelfChanged();
    void changed();

  private:
    QPointer<VoiceShelf> shelf_;
    QMetaObject::Connection listening_;
    QSet<QString> expanded_;
};

}  // namespace ondrel::app
