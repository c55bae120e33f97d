#pragma once
// Splits a byte stream into lines at LF, CR or CRLF (a CRLF split across two chunks is still one
// line end). Lines that are not valid UTF-8 are dropped whole: no line is made up from bad bytes.
#include <QByteArray>

#include <string>
#include <vector>

namespace ondrel::app {

class LineSplitter {
public:
    // The complete lines that the chunk finishes, in order.
    std::vector<std::string> feed(const QByteArray& chunk);
    // At the end of the stream: the last line when it had no line end, else nothing.
    std::vector<std::string> finish();

private:
    void take(std::vector<std::string>& lines);

    std::string pending_;
    bool afterCr_ = false;
};

}  // namespace ondrel::app
