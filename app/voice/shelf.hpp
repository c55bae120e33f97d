#pragma once
// A voice shelf: the change-notifying list of one voice library ("voices" for reference voices,
// "takes" for kept takes) that the voice screens show and edit. Items are listed newest first;
// the shelf adds sounds as items, loads an item back into the engine as a take, removes and
// restyles items, keeps a take's annotations and restores and exports corpus archives.
//
// It also listens to the rig controller: when a take kept on this shelf (or opened from it) gets
// its report, the report is stored with the item, once.
//
// Everything runs on the UI thread. Until the library's future completes the shelf has no items;
// add gives none, restore false, open none, export nothing, and remove, restyle and
// saveAnnotations change only memory. An operation still waiting when the shelf goes away ends
// without touching it.
#include "app/voice/voice_library.hpp"
#include "app/voice/wav_read.hpp"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ondrel::app {

class RigController;

// A kept sound longer than the engine takes (its capability "voice_takes", 300 s before it is known).
struct TakeTooLong : std::runtime_error {
    TakeTooLong(double seconds_, double longest_)
        : std::runtime_error("the sound is longer than the engine takes"), seconds(seconds_), longest(longest_) {}
    double seconds;
    double longest;
};

class VoiceShelf : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY changed)

  public:
    // Listens to the rig controller (which outlives the shelf) from now until dispose().
    VoiceShelf(RigController& rig, QCoro::Task<std::shared_ptr<VoiceLibrary>> library, QObject* parent = nullptr);
    ~VoiceShelf() override;
    VoiceShelf(const VoiceShelf&) = delete;
    VoiceShelf& operator=(const VoiceShelf&) = delete;

    struct AddOptions {
        std::string source;
        ReferenceStyle style = ReferenceStyle::pop;
        std::optional<WavBytes> wav;  // stored unchanged; else the sound's 16-bit WAV
    };

    const std::vector<VoiceItem>& voices() const { return voices_; }
    // Raised by one before every notification.
    int revision() const { return revision_; }
    // Whether the library has arrived.
    bool isOpen() const { return library_ != nullptr; }
    const std::shared_ptr<VoiceLibrary>& library() const { return library_; }

    // The first item with the id.
    std::optional<VoiceItem> item(const std::string& id) const;
    // The items of the style, in shelf order.
    std::vector<VoiceItem> of(ReferenceStyle style) const;

    // Keeps the sound as a new item (with the take's report, when it has one) and links the take
    // to it; none when the library is not open. Throws what the library's write threw: then
    // nothing is listed and the take is not linked.
    QCoro::Task<std::optional<VoiceItem>> add(MonoSound sound, VoiceKind kind, std::string name,
                                              std::shared_ptr<SungTake> take, AddOptions options);
    QCoro::Task<std::optional<VoiceItem>> add(MonoSound sound, VoiceKind kind, std::string name,
                                              std::shared_ptr<SungTake> take = nullptr);
    // Loads the item's WAV into the engine: the take, linked to the item, with the item's
    // annotations added and, when it has no report yet, the item's stored report (left out when it
    // cannot be read: the engine's fresh report then fills the item). None when there is no WAV
    // or the engine refuses it (the controller keeps the refusal text). Throws SoundTooLarge for a
    // file larger than the app reads and TakeTooLong for a sound longer than the engine takes;
    // neither is sent, and the item stays as it is.
    QCoro::Task<std::shared_ptr<SungTake>> open(VoiceItem item);
    // Takes the item off the list, notifies, then deletes it from the library.
    QCoro::Task<> remove(VoiceItem item);
    // Sets the listed item's style, notifies, then rewrites it (JSON only).
    QCoro::Task<> restyle(VoiceItem item, ReferenceStyle style);
    // When the take is linked to an item of this shelf: that item's annotations become the take's,
    // rewritten (JSON only). Does not notify.
    QCoro::Task<> saveAnnotations(std::shared_ptr<SungTake> take);
    // Adds an item read from a corpus archive: false (nothing written) when the library is not
    // open, an item with its id is listed, or the id cannot name a folder.
    QCoro::Task<bool> restore(VoiceItem item, WavBytes wav);
    // Writes the corpus archive of the items at path; the items written (an empty list at once
    // when the library is not open). Throws what writeCorpus threw.
    QCoro::Task<std::vector<VoiceItem>> exportCorpus(QString path, std::vector<VoiceItem> items);

    // Stops listening to the rig controller.
    void dispose();

  signals:
    void changed();

  private:
    QCoro::Task<> _open(QCoro::Task<std::shared_ptr<VoiceLibrary>> library);
    // The rig controller's listener: stores each newly arrived report of a linked take.
    void _keepReports();
    void _notify();
    void _sort();
    VoiceItem* _find(const std::string& id);
    std::string _newId() const;

    RigController& rig_;
    QMetaObject::Connection listening_;
    std::shared_ptr<VoiceLibrary> library_;
    std::vector<VoiceItem> voices_;
    int revision_ = 0;
    // The report objects of linked takes that this shelf has seen on their voices or copied there.
    // A take whose report is among them is passed over: two takes of one voice (the take that was
    // kept and the voice opened again, each analysed by the engine) would otherwise hand the voice
    // their reports in turn, and write it, at every notification of the controller.
    std::vector<std::weak_ptr<const Json>> seenReports_;
};

}  // namespace ondrel::app
