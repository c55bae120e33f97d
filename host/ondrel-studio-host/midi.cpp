/*
 * Turns the port names of a MIDI system into named controllers, keeps connections open to their
 * ports, and loads controller profiles from a folder. The ports method does the main work: it
 * lists names, pairs them with pair_ports, drops connections that are gone, lost or reassigned,
 * opens absent ones, and then has follow_links restore what other clients had linked to our ports.
 * Incoming messages travel from the receiver made in open_input to the event sender; outgoing ones
 * go through send, which finds its connection by the device name that ports assigned. Devices
 * opened on the way gather in linked_ until take_linked empties it. Since keep_links may run on
 * another thread, it only fills a list under a mutex, which follow_links takes over later.
 */
#include "ondrel-studio-host/midi.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "ondrel-studio-host/lines.hpp"
#include "ondrel-studio-host/rtmidi_facility.hpp"

namespace ondrel::host {

namespace {

constexpr std::string_view connection_name = "Ondrel Studio";

// How the links of others to our ports are named for a next engine.
constexpr std::string_view reads_link = "Ondrel Studio:midi-in:";
// links writes these prefixes and keep_links parses them, so changing either text makes links
// handed over under the old one be ignored. Only the prefix is cut, so the remote port may hold
// colons itself: "Ondrel Studio:midi-in:Pad:out" stands for reading "Pad:out".
constexpr std::string_view writes_link = "Ondrel Studio:midi-out:";

template <class T>
bool contains(const std::vector<T>& items, const T& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// Looks at the port alone, not the device, so it serves both the input and the output list.
template <class Connections>
bool connected(const Connections& connections, const std::string& port) {
    return std::any_of(connections.begin(), connections.end(), [&](const auto& c) { return c.port == port; });
}

// Empty text is refused, so a tail such as ":1" is not taken for an ALSA address.
bool is_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Bytes with the high bit set count as letters, so a multi-byte UTF-8 character never splits a
// word. The mask works whether char is signed or not.
bool is_word_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c & 0x80);
}

// Changes ASCII letters only, whatever the locale, and leaves UTF-8 bytes as they are.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

// A port name taken apart: its client (with the ALSA client number when there is one, so that two
// clients of one name stay apart) and the port's own name within it.
struct PortParts {
    std::string client;
    std::string client_key;
    std::string port;
};

// "client:port", and RtMidi's ALSA form "client:port 20:1"; none without a client.
std::optional<PortParts> split_port(std::string_view name) {
    std::string number;
    // Only the text after the last space can be an address: "FootCtl:out 20:0" gives number "20"
    // and the name "FootCtl:out", while "Pad:out 1" has no colon there and stays whole.
    if (const auto space = name.rfind(' '); space != std::string_view::npos) {
        const std::string_view tail = name.substr(space + 1);
        const auto colon = tail.find(':');
        if (colon != std::string_view::npos && is_digits(tail.substr(0, colon)) && is_digits(tail.substr(colon + 1))) {
            number = std::string(tail.substr(0, colon));
            name = name.substr(0, space);
        }
    }
    // The first colon divides the name, so "a:b:c" is client "a" with port "b:c". An empty client
    // or an empty port gives none, and pair_ports then lists the port alone.
    const auto colon = name.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == name.size()) return std::nullopt;
    PortParts parts{std::string(name.substr(0, colon)), {}, std::string(name.substr(colon + 1))};
    // Two clients called "FootCtl" with numbers 20 and 24 get different keys and are never paired
    // with each other. Without an address the number is empty and the name alone decides.
    parts.client_key = parts.client + '\n' + number;
    return parts;
}

// The words that tell a port's direction: ports we read are the controller's outputs.
bool is_direction_word(std::string_view word, bool ours_to_read) {
    // Whole words are compared: "OUT" counts, "out1" does not.
    const std::string w = lower(word);
    if (ours_to_read) return w == "out" || w == "output" || w == "capture";
    return w == "in" || w == "input" || w == "playback";
}

// The port's name with its direction words taken out: what the other direction's port of the same
// controller is named too. Each word taken out leaves a mark, so "midi_out_1" and "midi_in_1"
// match and "midi_1" matches neither.
std::string pairing_key(std::string_view port, bool ours_to_read) {
    // For "midi_out_1" read by us and "midi_in_1" written by us, the key is "midi_", the mark,
    // "_1" both times. The underscore is no word character, which is what sets "out" and "in" free
    // as words of their own.
    std::string key;
    for (std::size_t i = 0; i < port.size();) {
        if (!is_word_char(port[i])) {
            key += port[i++];
            continue;
        }
        std::size_t end = i;
        while (end < port.size() && is_word_char(port[end])) ++end;
        const std::string_view word = port.substr(i, end - i);
        if (is_direction_word(word, ours_to_read))
            key += '\x01';
        else
            key += word;
        i = end;
    }
    return key;
}

// The name of a pair among others of its client: the port's name without its direction words, an
// emptied bracket or the separators left at its ends.
std::string pair_name(std::string_view key) {
    // A key of "Port 1 (", the mark and ")" becomes "Port 1 ()", then "Port 1 " and at last "Port
    // 1". A key that is nothing but the mark gives an empty text, which pair_ports replaces by the
    // client's name.
    std::string text;
    for (char c : key) {
        if (c != '\x01') text += c;
    }
    // (what to find, how many of its bytes go)
    constexpr std::pair<std::string_view, std::size_t> tidies[] = {{"()", 2}, {"[]", 2}, {" :", 1},
                                                                   {"  ", 1}, {"__", 1}, {"--", 1}};
    // Brackets go first because taking them out can leave two spaces side by side, which a later
    // entry folds into one. Where one byte of two goes it is the first, so " :" keeps its colon.
    // Each pass shortens the text, so the inner loop ends.
    for (const auto& [tidy, cut] : tidies) {
        for (auto at = text.find(tidy); at != std::string::npos; at = text.find(tidy)) text.erase(at, cut);
    }
    const auto separator = [](char c) { return c == ' ' || c == '_' || c == '-' || c == ':' || c == '.'; };
    while (!text.empty() && separator(text.front())) text.erase(text.begin());
    while (!text.empty() && separator(text.back())) text.pop_back();
    return text;
}

template <class Client>
std::vector<std::string> names_of(Client* client) {
    std::vector<std::string> names;
    // No client means no ports, not an error; the caller asks the facility for a client again at
    // its next call.
    if (!client) return names;
    const std::size_t count = client->port_count();
    for (std::size_t i = 0; i < count; ++i) {
        auto name = client->port_name(i);
        // Leaving out our own ports keeps the host from connecting to itself. An index that gives
        // no name is skipped.
        if (name && !is_own_port(*name)) names.push_back(std::move(*name));
    }
    return names;
}

// The first port of the client with exactly that name.
template <class Client>
std::optional<std::size_t> find_port(Client& client, const std::string& name) {
    const std::size_t count = client.port_count();
    for (std::size_t i = 0; i < count; ++i) {
        if (client.port_name(i) == name) return i;
    }
    return std::nullopt;
}

// The whole file as text; the system's reason when it cannot be read.
Result<std::string> read_text(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return error(std::strerror(errno));
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read is no failure; the same read is made again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The close below may overwrite errno, so the reason is saved first.
            const int e = errno;
            ::close(fd);
            return error(std::strerror(e));
        }
        if (n == 0) break;
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);
    // Checked on the whole text, since a character of several bytes may straddle two buffers.
    if (!is_valid_utf8(text)) return error("the file is not UTF-8 text");
    return text;
}

}  // namespace

bool is_own_port(std::string_view name) {
    constexpr std::string_view client = "Ondrel Studio";
    if (!name.starts_with(client)) return false;
    name.remove_prefix(client.size());
    if (name.starts_with(':')) return true;
    if (!name.starts_with('-')) return false;
    // Counting starts after the hyphen, so more than 1 means at least one digit. "Ondrel
    // Studio-01:x" leaves "-01:x", where the count stops at 3 on the colon and the port is ours;
    // "Ondrel Studio-b:x" stops at 1 and is not.
    std::size_t digits = 1;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    return digits > 1 && digits < name.size() && name[digits] == ':';
}

std::vector<MidiController> pair_ports(std::vector<std::string> inputs, std::vector<std::string> outputs) {
    // The binary searches below need sorted lists, and sorting makes the result independent of the
    // order in which the system lists ports. Equal names within one direction become one.
    for (auto* names : {&inputs, &outputs}) {
        std::sort(names->begin(), names->end());
        names->erase(std::unique(names->begin(), names->end()), names->end());
    }
    std::vector<MidiController> controllers;
    struct Side {
        std::vector<std::pair<std::string, std::string>> ports;  // (pairing key, port name)
    };
    struct Client {
        std::string name;
        Side read, write;
    };
    std::map<std::string, Client> clients;
    std::vector<MidiController> alone;
    for (const std::string& in : inputs) {
        // A name found in both lists is settled here and skipped in the outputs loop. It does not
        // count among its client's ports, so the client can still have exactly one other port each
        // way.
        if (std::binary_search(outputs.begin(), outputs.end(), in)) {
            controllers.push_back({in, in, in});
        } else if (auto parts = split_port(in)) {
            Client& client = clients[parts->client_key];
            client.name = parts->client;
            client.read.ports.emplace_back(pairing_key(parts->port, true), in);
        } else {
            alone.push_back({in, in, std::nullopt});
        }
    }
    for (const std::string& out : outputs) {
        if (std::binary_search(inputs.begin(), inputs.end(), out)) continue;
        if (auto parts = split_port(out)) {
            Client& client = clients[parts->client_key];
            client.name = parts->client;
            client.write.ports.emplace_back(pairing_key(parts->port, false), out);
        } else {
            alone.push_back({out, std::nullopt, out});
        }
    }

    std::vector<MidiController> pairs;
    for (auto& [key, client] : clients) {
        // These flags make sure that each port ends up either in one pair or in alone.
        std::vector<bool> read_paired(client.read.ports.size()), write_paired(client.write.ports.size());
        // With one port each way the port names do not matter: "FootCtl:out 20:0" and "FootCtl:in
        // 20:1" become "FootCtl" whatever their keys are.
        if (client.read.ports.size() == 1 && client.write.ports.size() == 1) {
            pairs.push_back({client.name, client.read.ports[0].second, client.write.ports[0].second});
            read_paired[0] = write_paired[0] = true;
        } else {
            const auto count = [](const Side& side, const std::string& k) {
                return std::count_if(side.ports.begin(), side.ports.end(), [&](const auto& p) { return p.first == k; });
            };
            for (std::size_t r = 0; r < client.read.ports.size(); ++r) {
                const std::string& k = client.read.ports[r].first;
                // The key must occur once on both sides. Read ports "out" and "capture" of one
                // client both reduce to the bare mark, so neither is paired by it.
                if (count(client.read, k) != 1 || count(client.write, k) != 1) continue;  // ambiguous: kept apart
                const auto w = std::size_t(std::find_if(client.write.ports.begin(), client.write.ports.end(),
                                                        [&](const auto& p) { return p.first == k; }) -
                                           client.write.ports.begin());
                const std::string rest = pair_name(k);
                pairs.push_back({rest.empty() ? client.name : client.name + ":" + rest, client.read.ports[r].second,
                                 client.write.ports[w].second});
                read_paired[r] = write_paired[w] = true;
            }
        }
        for (std::size_t r = 0; r < client.read.ports.size(); ++r) {
            if (!read_paired[r]) alone.push_back({client.read.ports[r].second, client.read.ports[r].second, std::nullopt});
        }
        for (std::size_t w = 0; w < client.write.ports.size(); ++w) {
            if (!write_paired[w])
                alone.push_back({client.write.ports[w].second, std::nullopt, client.write.ports[w].second});
        }
    }

    // A pair's name that another device has too is no name: both its ports keep their own.
    std::vector<std::string> taken;
    // The pairs' own names are in this list too, so a name found once is the pair itself and a
    // second finding is a clash.
    for (const auto* list : {&controllers, &alone, &pairs}) {
        for (const MidiController& c : *list) taken.push_back(c.name);
    }
    std::sort(taken.begin(), taken.end());
    for (MidiController& pair : pairs) {
        const auto [first, last] = std::equal_range(taken.begin(), taken.end(), pair.name);
        // Two "FootCtl" clients numbered 20 and 24 both yield a pair "FootCtl". Both pairs are
        // split, so neither gets the name by its place in the list.
        if (last - first > 1) {
            controllers.push_back({*pair.input, pair.input, std::nullopt});
            controllers.push_back({*pair.output, std::nullopt, pair.output});
        } else {
            controllers.push_back(std::move(pair));
        }
    }
    for (MidiController& c : alone) controllers.push_back(std::move(c));
    std::sort(controllers.begin(), controllers.end(),
              [](const MidiController& a, const MidiController& b) { return a.name < b.name; });
    return controllers;
}

std::vector<std::vector<std::uint8_t>> split_messages(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::vector<std::uint8_t>> messages;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        // The bytes 90 3C 7F F0 7E F7 C0 05 are cut into 90 3C 7F, F0 7E F7 and C0 05. Data bytes
        // at the very start open a message of their own, since there is none yet to add them to.
        // Data that follows a complete message without a new status byte stays in that message.
        if (messages.empty() || (b >= 0x80 && b != 0xF7)) messages.emplace_back();
        messages.back().push_back(b);
    }
    return messages;
}

MidiConnections::MidiConnections(std::unique_ptr<MidiFacility> facility, EventSender sender)
    : facility_(std::move(facility)), sender_(std::move(sender)) {
    // Either client may be null when no MIDI system answers; the listing methods ask again.
    input_client_ = facility_->input_client();
    output_client_ = facility_->output_client();
}

MidiConnections::~MidiConnections() {
    // Connections are dropped before the clients, and facility_, declared first, is destroyed
    // after everything else.
    inputs_.clear();
    outputs_.clear();
    input_client_.reset();
    output_client_.reset();
}

// A listing client that could not be made (no MIDI system answered) is asked for again at each
// call, so that a sound server started after the host is still found.
std::vector<std::string> MidiConnections::input_names() {
    if (!input_client_) input_client_ = facility_->input_client();
    return names_of(input_client_.get());
}

std::vector<std::string> MidiConnections::output_names() {
    if (!output_client_) output_client_ = facility_->output_client();
    return names_of(output_client_.get());
}

void MidiConnections::open_input(const std::string& port, const std::string& device) {
    // Each connection gets a client of its own, apart from the one used for listing. When none is
    // to be had, the port stays out of inputs_ and the next ports call tries again.
    auto client = facility_->input_client();
    if (!client) return;
    client->set_filter({.sysex = true, .timing = true, .active_sensing = true});
    // Looked up on the client that will connect, as an index from the earlier listing may no
    // longer fit.
    const auto index = find_port(*client, port);
    if (!index) return;  // gone since it was listed
    // Runs on the facility's thread, so it holds copies of the sender and the name and never
    // touches this object. The bytes are copied because the span is only a view of them.
    MidiReceiver receiver = [sender = sender_, device](std::span<const std::uint8_t> message) {
        // A closed channel means the host is ending: the message is dropped.
        (void)sender.send(MidiInEvent{device, std::vector<std::uint8_t>(message.begin(), message.end())});
    };
    auto connection = client->connect(*index, std::string(connection_name), std::move(receiver));
    if (!connection) {
        log_error(fmt::format("cannot read {}: {}", port, connection.error()));
        return;
    }
    // Only an open connection is recorded; after a failure the port is still missing here, which
    // is what makes the next ports call retry it.
    inputs_.push_back({port, device, std::move(connection).value()});
    linked_.push_back(device);
}

// Works as open_input does, but without a receiver, so the device name lives only in outputs_ and
// can be changed while the connection stays open.
void MidiConnections::open_output(const std::string& port, const std::string& device) {
    auto client = facility_->output_client();
    if (!client) return;
    const auto index = find_port(*client, port);
    if (!index) return;
    auto connection = client->connect(*index, std::string(connection_name));
    if (!connection) {
        log_error(fmt::format("cannot write {}: {}", port, connection.error()));
        return;
    }
    outputs_.push_back({port, device, std::move(connection).value()});
    linked_.push_back(device);
}

std::optional<std::vector<protocol::MidiDevice>> MidiConnections::ports() {
    const std::vector<std::string> ins = input_names();
    const std::vector<std::string> outs = output_names();
    const std::vector<MidiController> controllers = pair_ports(ins, outs);
    std::map<std::string, std::string> device_of_input, device_of_output;
    for (const MidiController& c : controllers) {
        if (c.input) device_of_input[*c.input] = c.name;
        if (c.output) device_of_output[*c.output] = c.name;
    }

    // An input whose port now belongs to another device is opened again: its receiver posts the
    // device's name from the facility's thread.
    std::erase_if(inputs_, [&](const auto& c) {
        const auto it = device_of_input.find(c.port);
        return it == device_of_input.end() || it->second != c.device || c.connection->lost();
    });
    std::erase_if(outputs_, [&](const auto& c) { return !device_of_output.count(c.port) || c.connection->lost(); });
    // send reads the name from here, so a renamed device needs no new connection. The line above
    // removed ports without a device, so the lookup finds an entry for each.
    for (auto& c : outputs_) c.device = device_of_output[c.port];
    for (const std::string& port : ins) {
        if (!connected(inputs_, port)) open_input(port, device_of_input[port]);
    }
    for (const std::string& port : outs) {
        if (!connected(outputs_, port)) open_output(port, device_of_output[port]);
    }

    device_of_port_ = std::move(device_of_input);
    // merge keeps the input's entry when a port is in both maps. Nothing is lost, since a name
    // listed both ways belongs to one controller.
    device_of_port_.merge(device_of_output);
    // Must follow the opening and closing above, as it judges links by what inputs_ and outputs_
    // hold now.
    follow_links();
    std::vector<protocol::MidiDevice> devices;
    devices.reserve(controllers.size());
    for (const MidiController& c : controllers) {
        protocol::MidiDevice device{c.name, c.input.has_value(), c.output.has_value()};
        for (const auto& port : {c.input, c.output}) {
            // "FootCtl" carries "FootCtl:out 20:0" and "FootCtl:in 20:1"; a device named after its
            // only port carries none.
            if (port && *port != c.name && !contains(device.ports, *port)) device.ports.push_back(*port);
        }
        devices.push_back(std::move(device));
    }
    // last_ is unset before the first call, so that call returns a list even when it is empty.
    if (last_ == devices) return std::nullopt;
    last_ = devices;
    return devices;
}

void MidiConnections::keep_links(const std::vector<protocol::PortLink>& links) {
    // Nothing but handed_ is touched here; others_ belongs to the thread that runs ports.
    std::lock_guard lock(handed_mutex_);
    for (const protocol::PortLink& link : links) {
        const bool reads = link.port.starts_with(reads_link);
        // Entries with another prefix or without a peer are passed over silently.
        if ((!reads && !link.port.starts_with(writes_link)) || link.peer.empty()) continue;
        std::string remote = link.port.substr(reads ? reads_link.size() : writes_link.size());
        if (remote.empty()) continue;
        handed_.push_back({std::move(remote), reads, link.peer});
    }
}

std::optional<std::vector<protocol::PortLink>> MidiConnections::links() const {
    // None means that nothing is known of links yet, which differs from an empty list, where there
    // are known to be none.
    if (!others_told_) return std::nullopt;
    std::vector<protocol::PortLink> links;
    // Links still waiting for one of their ends are included, so they are not lost to the next
    // engine.
    for (const OtherLink& link : others_)
        links.push_back({std::string(link.reads ? reads_link : writes_link) + link.remote, link.peer});
    return links;
}

// On the port sync's thread, after the connections were brought in step.
void MidiConnections::follow_links() {
    {
        // Held only while the list is taken over, so keep_links never waits for the facility calls
        // below.
        std::lock_guard lock(handed_mutex_);
        // Equality leaves made and undone out, so a link already followed keeps its state when it
        // is handed in again.
        for (OtherLink& link : handed_)
            if (!contains(others_, link)) others_.push_back(std::move(link));
        handed_.clear();
    }
    std::vector<OtherLink> now;
    const auto look = [&](const std::string& remote, bool reads) {
        const auto linked = facility_->others_linked(remote, reads);
        if (!linked) return;
        // An empty answer counts as told too; only no answer leaves the flag alone.
        others_told_ = true;
        for (const std::string& peer : *linked) now.push_back({remote, reads, peer});
    };
    for (const auto& c : inputs_) look(c.port, true);
    for (const auto& c : outputs_) look(c.port, false);
    for (OtherLink& link : others_) {
        if (contains(now, link)) {
            link.made = true;
            link.undone = 0;
            continue;
        }
        const bool ours = link.reads ? connected(inputs_, link.remote) : connected(outputs_, link.remote);
        // With an end missing the link is not counted as undone. Clearing made has it linked again
        // once both ends are back.
        if (!ours || !facility_->has_port(link.peer)) {
            link.made = false;  // waits for both ends
            link.undone = 0;
        } else if (!link.made) {
            // A failed attempt leaves made false, so the next call tries again.
            link.made = facility_->link_other(link.remote, link.reads, link.peer);
        } else {
            ++link.undone;
        }
    }
    // One call's absence is forgiven. A link asked for in one call and not seen in the next two is
    // forgotten in the second of them; being seen in between sets the count back to 0.
    std::erase_if(others_, [](const OtherLink& link) { return link.undone >= 2; });
    for (OtherLink& link : now) {
        // Testing against the growing others_ also drops repeats within now.
        if (contains(others_, link)) continue;
        link.made = true;
        others_.push_back(std::move(link));
    }
    // Links that were handed in are enough for links to answer, even if the facility never tells
    // of any.
    if (!others_.empty()) others_told_ = true;
}

std::vector<std::string> MidiConnections::take_linked() {
    std::vector<std::string> names = std::exchange(linked_, {});
    for (std::string& port : facility_->take_linked()) {
        // The facility names ports, while linked_ already holds devices. A port the last ports
        // call did not know keeps its own name.
        const auto it = device_of_port_.find(port);
        names.push_back(it == device_of_port_.end() ? std::move(port) : it->second);
    }
    // A controller opened both ways was added twice, and unique removes only neighbours.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void MidiConnections::send(std::string_view device, const std::vector<std::uint8_t>& bytes) {
    // A controller has at most one output port, so the first match is the only one.
    const auto it = std::find_if(outputs_.begin(), outputs_.end(), [&](const auto& c) { return c.device == device; });
    if (it == outputs_.end()) return;
    for (const auto& message : split_messages(bytes)) {
        const auto sent = it->connection->send(message);
        if (!sent) {
            log_error(fmt::format("cannot send to {}: {}", device, sent.error()));
            return;
        }
    }
}

std::optional<std::vector<FolderEntry>> list_folder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code e;
    fs::directory_iterator entries(folder, e);
    if (e) return std::nullopt;
    std::vector<FolderEntry> listed;
    for (const fs::directory_iterator end; entries != end;) {
        // The status is that of the entry itself, not of what a link points to, so a dangling link
        // is listed without an error and fails only when it is read.
        std::error_code status;
        (void)entries->symlink_status(status);
        listed.push_back({entries->path(), status});
        entries.increment(e);
        if (e) {
            // The listing cannot step past a failing read: what it gave so far is kept.
            listed.push_back({fs::path(folder), e});
            break;
        }
    }
    return listed;
}

std::vector<engine::MidiProfile> load_midi_profiles(const std::string& folder) {
    const auto entries = list_folder(folder);
    if (!entries) {
        log_error(fmt::format("no MIDI profiles in {}", folder));
        return {};
    }
    return load_midi_profiles(*entries);
}

std::vector<engine::MidiProfile> load_midi_profiles(const std::vector<FolderEntry>& entries) {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    for (const FolderEntry& entry : entries) {
        // Covers both an entry whose status failed and the closing entry list_folder adds when the
        // listing breaks off.
        if (entry.error) {
            log_error(fmt::format("{}: {}", entry.path.string(), entry.error.message()));
            continue;
        }
        const std::string file = entry.path.filename().string();
        const auto dot = file.rfind('.');
        // The text after the last dot must be exactly "json": "pad.json" is taken, "pad.json.bak"
        // and "pad.JSON" are not.
        if (dot != std::string::npos && file.compare(dot + 1, std::string::npos, "json") == 0)
            paths.push_back(entry.path);
    }
    // One folder: the byte order of the paths is the byte order of the file names.
    std::sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    std::vector<engine::MidiProfile> profiles;
    for (const fs::path& path : paths) {
        const auto text = read_text(path);
        if (!text) {
            log_error(fmt::format("{}: {}", path.string(), text.error()));
            continue;
        }
        auto profile = engine::MidiProfile::parse(*text);
        if (!profile) {
            log_error(fmt::format("{}: {}", path.string(), profile.error()));
            continue;
        }
        // Successful loads are reported through log_error as well, so a line there need not mean a
        // failure.
        log_error(fmt::format("MIDI profile {}", profile->name));
        profiles.push_back(std::move(profile).value());
    }
    return profiles;
}

void start_midi(Session& session, const EventSender& sender, const char* midi, const char* profiles) {
    // Only the exact text "off" turns MIDI off, and then neither profiles nor ports are set up;
    // unset or any other value leaves it on.
    if (midi && std::string_view(midi) == "off") return;
    // The engine has its profiles before any port is attached. An unset folder hands it an empty
    // list.
    session.engine().set_midi_profiles(profiles ? load_midi_profiles(profiles) : std::vector<engine::MidiProfile>{});
    session.attach_midi(std::make_unique<MidiConnections>(make_rtmidi_facility(), sender));
}

}  // namespace ondrel::host
