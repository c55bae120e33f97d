#pragma once
// The gear library: the pieces of gear the user can put into the rig, read once at start from the
// app's assets ("library.json" with its circuit, capture and cabinet files beside it), and the rules
// that place gear along the chain. The list lives in one GearList for the life of the app; the
// downloaded captures are appended to the same list.
#include "app/protocol/enums.hpp"
#include "app/protocol/state.hpp"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::app {

struct LibraryItem;

// The shelf of a piece of gear, in shelf order.
enum class Category { dynamics, boost, drive, fuzz, modulation, pitch, space, looping, amp, cabinet };

// The English label ("Overdrive & distortion"); the French ones are texts.
std::string_view labelOf(Category category);
// The snake-case name ("dynamics").
std::string_view nameOf(Category category);
// The value of that name; drive for anything else, a missing name included. Never fails.
Category parseCategory(const Json& value);

// How well a circuit model has been checked, in rising order.
enum class Grade { unknown, broken, tin, bronze, silver, gold, platinum };

// The key by which a netlist comment names the grade: its name ("silver").
std::string_view keyOf(Grade grade);
// The grade named by a "* grade: <key>" line among the netlist's first 8 lines; unknown without one
// or for a key that is no grade (keys match exactly). Never fails.
Grade gradeFromNetlist(std::string_view netlist);

// The measurements behind a circuit's grade.
struct GradeFacts {
    bool measured = false;          // false: not measured at all
    std::optional<int> score = {};     // out of 100
    std::optional<double> ngspice = {};  // distance from the ngspice reference in dB, lower is closer
    int compared = 0;               // settings compared with the real pedal
    int close = 0;                  // how many of those came out close

    // The words of a "* grade-facts: " line among the netlist's first 8 lines; none without one.
    // Never fails: a word that does not read leaves its field at the value for a missing word.
    static std::optional<GradeFacts> fromNetlist(std::string_view netlist);
    bool operator==(const GradeFacts&) const = default;
};

// ---- finding gear ----

// The item or version whose asset id it is, or null. The pointer stays valid until the list changes.
const LibraryItem* itemOf(const std::vector<LibraryItem>& library, std::string_view asset);
// The item holding the asset id (as itself or as one of its versions) followed by its versions;
// empty when no item holds it.
std::vector<LibraryItem> versionsOf(const std::vector<LibraryItem>& library, std::string_view asset);

// ---- places along the chain ----

// 0 for a pickup (humbucker, p90), else by shelf from 1 (pitch) to 10 (looping).
int chainRank(Category category, Format format);
// The rank of a block of the running rig; none for a pedal the library does not know.
std::optional<int> rankOf(const Block& block, const std::vector<LibraryItem>& library);
// The insert position (0 to ranks.size()) that leaves the fewest ranked blocks out of order; the
// later of equally good positions.
std::size_t likelyPlace(int rank, const std::vector<std::optional<int>>& ranks);
// Where the item most likely goes in the running rig.
std::size_t placeFor(const LibraryItem& item, const std::vector<Block>& blocks,
                     const std::vector<LibraryItem>& library);
// The library cabinet that goes with an amplifier when the rig holds no cabinet yet (a cabinet form
// or a WAV block), else null.
const LibraryItem* cabinetFor(const LibraryItem& item, const std::vector<LibraryItem>& library,
                              const std::vector<Block>& blocks);

// ---- loading ----

// The app's own library folder among its resources.
inline constexpr const char* libraryFolder = ":/assets/library";

// Reads "library.json" of the folder and the files it names, in the asset's order. Throws
// std::runtime_error for a file that is missing or unreadable, TypeError for an entry without "name"
// (or another key of the wrong kind) and FormatError for a format that does not exist: one failure
// fails the whole load.
std::vector<LibraryItem> readLibrary(const QString& folder = QString::fromLatin1(libraryFolder));
// readLibrary, awaited by the start-up code.
QCoro::Task<std::vector<LibraryItem>> loadLibrary(QString folder = QString::fromLatin1(libraryFolder));

// The one gear list of the app: the screens, the preset book and the downloaded captures all hold
// this object, never a copy of its items.
class GearList : public QObject {
    Q_OBJECT
  public:
    // Empty. (LibraryItem is incomplete here, so the list cannot be a default argument.)
    GearList();
    explicit GearList(std::vector<LibraryItem> items, QObject* parent = nullptr);
    ~GearList() override;
    GearList(const GearList&) = delete;
    GearList& operator=(const GearList&) = delete;

    const std::vector<LibraryItem>& items() const { return items_; }
    // Adds the item at the end and notifies.
    void append(LibraryItem item);

  signals:
    void changed();

  private:
    std::vector<LibraryItem> items_;
};

}  // namespace ondrel::app

#include "app/rig/library_item.hpp"
