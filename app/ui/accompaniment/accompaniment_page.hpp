#pragma once
// The accompaniment section's screen model: a quick chord line strummed by the engine's
// synthesized guitar, with or without the rig, and exported as a MIDI file; the switches and the
// MIDI export that the song plan tab hands its editor.
//
// Everything runs on the UI thread. play, stop and exportMidi wait for the engine or the dialog
// without blocking, and touch the notice after the wait only while the model still exists. The
// engine is reached through the rig controller alone ("play_guitar" and "stop_guitar", sent as
// expected requests, so a refusal is the page's to show, not the rig's).
#include "app/accompaniment/guitar_plan.hpp"
#include "app/rig/rig_controller.hpp"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace ondrel::app {

// Where an exported file goes: the platform's save dialog, else the temporary folder and the
// sharing sheet. Failures are thrown; NotImplemented where the platform has no such facility.
class ExportPlatform {
public:
    struct NotImplemented : std::runtime_error {
        NotImplemented() : std::runtime_error("not implemented") {}
    };

    virtual ~ExportPlatform() = default;
    // The path the user chose for a file of one type (its label and extension) under the
    // suggested name, or none when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> savePath(QString typeLabel, QString extension, QString suggestedName) = 0;
    virtual QString temporaryFolder() const = 0;
    // Opens the sharing sheet with one file, anchored on a rectangle in global coordinates.
    virtual QCoro::Task<> share(QString path, QString mimeType, QString subject, std::optional<QRectF> anchor) = 0;
};

class AccompanimentPage : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AccompanimentPageModel)
    // The rig controller (a RigController; any other object counts as none).
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY rigChanged)
    Q_PROPERTY(QString chords READ chords WRITE setChords NOTIFY changed)
    Q_PROPERTY(QString tempo READ tempo WRITE setTempo NOTIFY changed)
    Q_PROPERTY(bool playThroughRig READ playThroughRig WRITE setPlayThroughRig NOTIFY changed)
    Q_PROPERTY(bool muteInput READ muteInput WRITE setMuteInput NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    // Where the chord line that this tab started plays ("Bar 2, beat 3"), empty while it does not.
    Q_PROPERTY(QString playingText READ playingText NOTIFY playingChanged)
    // The switches' second lines, in the language at the model.
    Q_PROPERTY(QString throughRigLine READ throughRigLine NOTIFY changed)
    Q_PROPERTY(QString inputLine READ inputLine NOTIFY changed)
    // The chord tab's MIDI button, where a sharing sheet is anchored.
    Q_PROPERTY(QQuickItem* midiAnchor READ midiAnchor WRITE setMidiAnchor NOTIFY anchorsChanged)
    // The song plan editor's MIDI button, for the editor's own exports.
    Q_PROPERTY(QQuickItem* editorAnchor READ editorAnchor WRITE setEditorAnchor NOTIFY anchorsChanged)
    // The widest the chord tab and the song plan tab are drawn.
    Q_PROPERTY(int chordTabWidth READ chordTabWidth CONSTANT)
    Q_PROPERTY(int songTabWidth READ songTabWidth CONSTANT)

public:
    static constexpr int chordWidth = 720;
    static constexpr int songWidth = 960;

    explicit AccompanimentPage(QObject* parent = nullptr);
    ~AccompanimentPage() override;

    int chordTabWidth() const { return chordWidth; }
    int songTabWidth() const { return songWidth; }
    RigController* rig() const { return rig_; }
    void setRig(RigController* rig);
    // Replaces the platform's dialog and sharing (by default the page's own save dialog, and no
    // sharing sheet on this platform).
    void setPlatform(std::shared_ptr<ExportPlatform> platform);

    const QString& chords() const { return chords_; }
    void setChords(const QString& text);
    const QString& tempo() const { return tempo_; }
    void setTempo(const QString& text);
    bool playThroughRig() const { return playThroughRig_; }
    void setPlayThroughRig(bool on);
    bool muteInput() const { return muteInput_; }
    void setMuteInput(bool on);
    const QString& notice() const { return notice_; }
    const QString& playingText() const { return playingText_; }
    QString throughRigLine() const;
    QString inputLine() const;
    QQuickItem* midiAnchor() const { return midiAnchor_; }
    void setMidiAnchor(QQuickItem* item);
    QQuickItem* editorAnchor() const { return editorAnchor_; }
    void setEditorAnchor(QQuickItem* item);

    // The chord line's plan, or none after setting the notice to the refusal.
    std::optional<accompaniment::GuitarPlan> plan();

    // The chord tab's buttons.
    QCoro::Task<> play();
    QCoro::Task<> stop();
    QCoro::Task<> exportChords();
    // Saves MIDI file bytes where the user chooses, or shares them from the temporary folder
    // where there is no save dialog; a failure becomes the notice.
    QCoro::Task<> exportMidi(std::vector<std::uint8_t> bytes, QString name, QPointer<QQuickItem> anchor);

    // The same operations for QML, started and not awaited.
    Q_INVOKABLE void playPressed();
    Q_INVOKABLE void stopPressed();
    Q_INVOKABLE void midiPressed();
    Q_INVOKABLE void exportMidiBytes(const QByteArray& bytes, const QString& name, QQuickItem* anchor);
    // The page's save dialog answers: the chosen file, or an empty URL when cancelled.
    Q_INVOKABLE void saveDialogClosed(const QUrl& file);

    // The name under which a shared file is written to the temporary folder: one file name, its
    // separators and leading dots replaced.
    static QString temporaryName(const QString& name);

signals:
    void changed();
    void rigChanged();
    void anchorsChanged();
    void playingChanged();
    // Asks the page's save dialog for a place; saveDialogClosed answers.
    void saveDialogWanted(const QString& typeLabel, const QString& extension, const QString& suggestedName,
                          const QUrl& folder);
    void saveDialogAnswered(const QUrl& file);

private:
    class PageDialog;

    void _setNotice(QString text);
    bool _hasGuitar() const;
    // Follows the guitar's meters while this tab's chord line plays.
    void _follow();
    // A notice about the fields goes once they read: after an edit, the plan is made again.
    void _edited();

    QPointer<RigController> rig_;
    std::shared_ptr<ExportPlatform> platform_;
    QString chords_ = QStringLiteral("Am | F | C | G");
    QString tempo_ = QStringLiteral("100");
    bool playThroughRig_ = false;
    bool muteInput_ = false;
    bool closing_ = false;  // set while the model is destroyed
    QString notice_;
    bool playing_ = false;  // this tab's play was accepted and not stopped or ended since
    QString playingText_;
    QMetaObject::Connection following_;
    QMetaObject::Connection followingMeters_;
    QPointer<QQuickItem> midiAnchor_;
    QPointer<QQuickItem> editorAnchor_;
};

// Gives the shell the guitar section (the accompaniment page on the shell's rig) and the maker of
// its arrangement book over the app store.
void registerAccompanimentPage();

}  // namespace ondrel::app
