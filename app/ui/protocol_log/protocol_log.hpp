#pragma once
// The protocol log's model: the raw lines between the app and the engine, newest first (the view
// stacks them from the bottom up), meter lines left out unless asked for, each line cut to 260
// characters with a note of its full length. With the simulated engine it also sets the delay of
// the engine's answers. protocol_log.qml (ProtocolLog) draws it. It listens to the rig
// controller's log notifier only, and follows a new line by inserting one row, so the list keeps
// its place while the user reads older lines.
#include "app/l10n/strings.hpp"
#include "app/rig/rig_controller.hpp"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <iterator>
#include <vector>

namespace ondrel::app {

class MockEngine;

class ProtocolLogModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY rigChanged)
    Q_PROPERTY(bool meters READ meters WRITE setMeters NOTIFY metersChanged)
    Q_PROPERTY(bool simulated READ simulated NOTIFY rigChanged)
    // The simulated engine's delay, in whole milliseconds; its index among the delays.
    Q_PROPERTY(int delay READ delay WRITE setDelay NOTIFY delayChanged)
    Q_PROPERTY(int delayIndex READ delayIndex NOTIFY delayChanged)
    Q_PROPERTY(QStringList delayTexts READ delayTexts CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY rigChanged)
    Q_PROPERTY(QString delayLabel READ delayLabel NOTIFY rigChanged)
    Q_PROPERTY(QString metersLabel READ metersLabel NOTIFY rigChanged)
    Q_PROPERTY(int paneWidth READ paneWidth CONSTANT)
  public:
    enum Role { outgoingRole = Qt::UserRole + 1, textRole };
    static constexpr int width = 360;
    static constexpr qsizetype longestLine = 260;
    static constexpr int delays[] = {0, 50, 200, 1000};

    explicit ProtocolLogModel(QObject* parent = nullptr);

    RigController* rig() const;
    void setRig(RigController* rig);
    bool meters() const { return meters_; }
    void setMeters(bool shown);
    bool simulated() const { return mock() != nullptr; }
    int delay() const;
    void setDelay(int milliseconds);
    int delayIndex() const;
    QStringList delayTexts() const;
    QString title() const { return texts().audioProtocol(); }
    QString delayLabel() const { return texts().audioDelay(); }
    QString metersLabel() const { return texts().audioMeters(); }
    int paneWidth() const { return width; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The text a line shows: whole up to 260 UTF-16 units, else its first 260 (one fewer where a
    // surrogate pair would be split) and the note of its full length.
    static QString _lineText(const S& texts, const std::string& line);
    Q_INVOKABLE void chooseDelay(int index);

  signals:
    void rigChanged();
    void metersChanged();
    void delayChanged();

  private:
    S texts() const { return S::of(this); }
    MockEngine* mock() const;
    // The rows the log gives now, newest first, by sequence number.
    std::vector<std::uint64_t> _rows() const;
    const LogEntry* _entry(std::uint64_t sequence) const;
    void _added();
    void _reset();

    QPointer<RigController> rig_;
    QMetaObject::Connection listener_;
    bool meters_ = false;
    // Every line the log has held has a sequence number, counted from the first one seen; the
    // newest of the log's entries has total_ - 1.
    std::uint64_t total_ = 0;
    std::vector<std::uint64_t> rows_;
};

}  // namespace ondrel::app
