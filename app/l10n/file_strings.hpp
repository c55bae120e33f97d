#pragma once

#include <QString>

namespace ondrel::app {

class S;

// Texts of files the user asked the app to write (a take, a preset, the data, MIDI, a corpus)
// that could not be written. A part of the text object S: every member answers in French when
// the object's French flag is set, else in English.
class FileStrings {
public:
    // Why the system refused a write, from its error number (errno): a short sentence without a
    // final stop ("No space left on the disk"). A number without words of its own is told by its
    // value, never by the system's English text.
    QString fileWriteReason(int code) const;
    // A take or a preset that could not be saved where the user chose, and why.
    QString fileNotSaved(const QString& name, const QString& reason) const;
    // The data export that could not be written, and why.
    QString fileDataNotExported(const QString& reason) const;
    // The corpus archive that could not be written, and why.
    QString fileCorpusNotWritten(const QString& reason) const;

protected:
    FileStrings() = default;

private:
    bool french() const;
};

}  // namespace ondrel::app
