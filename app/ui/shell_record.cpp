/*
 * Turns the shell's record to and from its JSON object; when reading, a TypeError raised by the
 * checks becomes the returned reason for refusal.
 */
#include "app/ui/shell_record.hpp"

namespace ondrel::app {

Json ShellRecord::toJson() const { return Json{{"section", section.toStdString()}}; }

std::variant<ShellRecord, std::string> readShellRecord(const Json& record) {
    try {
        const Json& object = requireObject(record, "the shell record");
        return ShellRecord{QString::fromStdString(requireText(object, "section"))};
    } catch (const TypeError& e) {
        return std::string(e.what());
    }
}

}  // namespace ondrel::app
