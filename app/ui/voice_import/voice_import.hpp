#pragma once
// The voice import page's model: fills the reference shelf from outside sounds. A session ZIP of
// WAV stems or loose WAV files are listed with the likely lead vocal first and proposed; any stem
// can be listened to through the engine (each stem is read, cut to the longest take the engine
// keeps and loaded once); the chosen ones are added to the shelf with the engine's take. A corpus
// ZIP of this app's export offers its voices for restoring as they were kept.
//
// Everything runs on the UI thread; stems are read, decoded and loaded one at a time. After every
// wait the flows go on only while the model exists. A take still playing when the model goes away
// is stopped.
#include "app/rig/rig_controller.hpp"
#include "app/voice/corpus.hpp"
#include "app/voice/import.hpp"
#include "app/voice/import_check.hpp"
#include "app/voice/shelf.hpp"
#include "app/voice/wav_read.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ondrel::app {

// The address of the outside page of free multitrack recordings (a build setting).
QString catalogueAddress();
// A length to the nearest second as minutes and two-digit seconds: "1:05", "5:00".
QString importLength(double seconds);
// A picked file's name: the last part of its path after "/" or "\".
QString pickedFileName(const QString& path);

// The file dialogs and the browser the page uses: by default the toolkit's file dialogs and the
// desktop's handler of addresses.
class ImportPlatform {
  public:
    virtual ~ImportPlatform() = default;
    // One ZIP file to open, or none when cancelled.
    virtual QCoro::Task<std::optional<PickedFile>> openZip() = 0;
    // Any number of WAV files, chosen in one dialog that opens where the last one was left;
    // empty when cancelled.
    virtual QCoro::Task<QStringList> openFiles() = 0;
    virtual void openAddress(const QUrl& address) = 0;
};
std::shared_ptr<ImportPlatform> defaultImportPlatform();

class VoiceImportPageModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VoiceImportPageModel)
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY inputsChanged)
    Q_PROPERTY(QObject* shelf READ shelfObject WRITE setShelf NOTIFY inputsChanged)
    Q_PROPERTY(int style READ style WRITE setStyle NOTIFY changed)
    // 0 raw, 1 mixed.
    Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool opening READ opening NOTIFY changed)
    Q_PROPERTY(bool adding READ adding NOTIFY changed)
    Q_PROPERTY(bool opened READ opened NOTIFY changed)
    Q_PROPERTY(bool corpus READ isCorpus NOTIFY changed)
    // Maps of key, name, score, strong, badge, badgeLead, details, peaks, chosen, unreadable,
    // loading and playing, in list order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // Maps of key, id, name, subtitle, peaks, chosen and held.
    Q_PROPERTY(QVariantList corpusRows READ corpusRows NOTIFY changed)
    Q_PROPERTY(QString corpusLine READ corpusLine NOTIFY changed)
    Q_PROPERTY(bool hasAdd READ hasAdd NOTIFY changed)
    Q_PROPERTY(int addCount READ addCount NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
    Q_PROPERTY(QString addText READ addText NOTIFY changed)
    Q_PROPERTY(QString address READ address CONSTANT)

  public:
    explicit VoiceImportPageModel(QObject* parent = nullptr);
    ~VoiceImportPageModel() override;

    RigController* rig() const;
    void setRig(RigController* rig);
    QObject* shelfObject() const;
    void setShelf(QObject* shelf);
    void setShelf(VoiceShelf* shelf);
    void setPlatform(std::shared_ptr<ImportPlatform> platform) { platform_ = std::move(platform); }

    int style() const { return static_cast<int>(style_); }
    void setStyle(int style);
    int kind() const { return kind_ == VoiceKind::raw ? 0 : 1; }
    void setKind(int kind);
    QString title() const { return title_.value_or(QString()); }
    bool opening() const { return opening_; }
    bool adding() const { return adding_; }
    bool opened() const { return title_.has_value(); }
    bool isCorpus() const { return corpus_.has_value(); }
    QVariantList rows() const;
    QVariantList corpusRows() const;
    QString corpusLine() const;
    bool hasAdd() const { return corpus_.has_value() || !rows_.empty(); }
    int addCount() const;
    bool canAdd() const { return addCount() > 0 && !adding_; }
    QString addText() const;
    QString address() const { return catalogueAddress(); }
    // The longest sound the engine takes, in seconds.
    double longest() const;
    // Where listening starts and ends in a take: from its first peak above 15 % of its loudest
    // (100 peaks a second), for at most 20 s.
    static std::pair<double, double> listenSpan(const SungTake& take);

    // ---- actions ----
    Q_INVOKABLE void openZipPressed();
    QCoro::Task<> openZip();
    Q_INVOKABLE void openWavsPressed();
    QCoro::Task<> openWavs();
    Q_INVOKABLE void toggle(int row);
    Q_INVOKABLE void toggleCorpus(int row);
    Q_INVOKABLE void listenPressed(int row);
    QCoro::Task<> listen(int row);
    Q_INVOKABLE void addPressed();
    QCoro::Task<> add();
    QCoro::Task<> addCorpus();
    Q_INVOKABLE void openCatalogue();
    Q_INVOKABLE void stop();

    // Whether the row is proposed / chosen (for tests and the view).
    bool chosen(int row) const;
    // Every listed file was read and checked.
    bool checked() const;
    int playingRow() const;

  signals:
    void inputsChanged();
    void changed();
    // The page closes with the number of voices added or restored.
    void finished(int count);

  private:
    struct Row {
        ImportTrack track;
        std::optional<MonoSound> sound;
        std::shared_ptr<SungTake> take;
        bool unreadable = false;
        std::optional<ImportCheck> check;  // once its bytes were read
        bool loading = false;
        bool cut = false;
        double cutAt = 0;  // the length it was cut to
        std::uint64_t serial = 0;  // identity of the row across rebuilds of the list
    };

    void _show(std::vector<ImportTrack> tracks, QString title, VoiceKind kind);
    void _showCorpus(std::vector<CorpusEntry> entries, QString title);
    // Finds the row of the given serial again after a wait; none when the list was replaced.
    Row* _row(std::uint64_t serial);
    QCoro::Task<bool> _ready(std::uint64_t serial);
    // Reads and checks each listed file in turn, so that every row tells what it is before Add.
    QCoro::Task<> _check(std::vector<std::uint64_t> serials);
    // Keeps a check's outcome in the row; a refused file can no longer be chosen. False when refused.
    bool _checked(Row& row, const ImportCheck& check);

    QPointer<RigController> rig_;
    QPointer<VoiceShelf> shelf_;
    std::shared_ptr<ImportPlatform> platform_;
    std::vector<Row> rows_;
    std::set<std::uint64_t> chosen_;
    VoiceKind kind_ = VoiceKind::raw;
    ReferenceStyle style_ = ReferenceStyle::pop;
    std::optional<QString> title_;
    bool opening_ = false;
    bool adding_ = false;
    std::optional<std::uint64_t> playing_;  // the serial of the row whose take plays
    std::optional<std::vector<CorpusEntry>> corpus_;
    std::set<std::size_t> chosenCorpus_;
    std::uint64_t serials_ = 0;
};

}  // namespace ondrel::app
