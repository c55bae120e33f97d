#pragma once
// The file open and save dialogs, behind one small interface so that every screen that reads or
// writes a user's file (sounds, preset files) asks the same chooser, and tests answer it with a
// path or a cancel. The app's chooser is the toolkit's file dialog in the app's window; a test or
// another platform installs its own with setFileChooser. Everything runs on the UI thread.
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace ondrel::app {

// One type filter of a file dialog: its label, extension (without the dot) and MIME type.
struct FileType {
    QString label;
    QString extension;
    QString mimeType;
};

class FileChooser {
  public:
    virtual ~FileChooser() = default;
    // The file the user chose to open, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> openPath(FileType type) = 0;
    // The place the user chose to save a file of the type under the suggested name, or none when
    // cancelled.
    virtual QCoro::Task<std::optional<QString>> savePath(FileType type, QString suggestedName) = 0;
};

// The toolkit's file dialog (QtQuick.Dialogs), opened over the app's active window; cancelled at
// once when there is no window with a QML engine.
class QuickFileChooser final : public FileChooser {
  public:
    QCoro::Task<std::optional<QString>> openPath(FileType type) override;
    QCoro::Task<std::optional<QString>> savePath(FileType type, QString suggestedName) override;

  private:
    QCoro::Task<std::optional<QString>> _choose(FileType type, bool saving, QString suggestedName);
};

// The app-wide chooser: the one set last, else a QuickFileChooser.
FileChooser& fileChooser();
// Replaces the app-wide chooser; none goes back to the toolkit's dialog.
void setFileChooser(std::shared_ptr<FileChooser> chooser);

}  // namespace ondrel::app
