#include "ondrel-studio-host/midi.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ondrel-studio-host/lines.hpp"
#include "ondrel-studio-host/rtmidi_facility.hpp"

namespace ondrel::host {

namespace {

constexpr std::string_view connection_name = "Ondrel Studio";

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

template <class Connections>
bool connected(const Connections& connections, const std::string& name) {
    return std::any_of(connections.begin(), connections.end(), [&](const auto& c) { return c.first == name; });
}

template <class Client>
std::vector<std::string> names_of(Client* client) {
    std::vector<std::string> names;
    if (!client) return names;
    const std::size_t count = client->port_count();
    for (std::size_t i = 0; i < count; ++i) {
        auto name = client->port_name(i);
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
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return error(std::strerror(e));
        }
        if (n == 0) break;
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);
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
    std::size_t digits = 1;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    return digits > 1 && digits < name.size() && name[digits] == ':';
}

std::vector<std::vector<std::uint8_t>> split_messages(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::vector<std::uint8_t>> messages;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        if (messages.empty() || (b >= 0x80 && b != 0xF7)) messages.emplace_back();
        messages.back().push_back(b);
    }
    return messages;
}

MidiConnections::MidiConnections(std::unique_ptr<MidiFacility> facility, EventSender sender)
    : facility_(std::move(facility)), sender_(std::move(sender)) {
    input_client_ = facility_->input_client();
    output_client_ = facility_->output_client();
}

MidiConnections::~MidiConnections() {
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

void MidiConnections::open_input(const std::string& name) {
    auto client = facility_->input_client();
    if (!client) return;
    client->set_filter({.sysex = true, .timing = true, .active_sensing = true});
    const auto index = find_port(*client, name);
    if (!index) return;  // gone since it was listed
    MidiReceiver receiver = [sender = sender_, port = name](std::span<const std::uint8_t> message) {
        // A closed channel means the host is ending: the message is dropped.
        (void)sender.send(MidiInEvent{port, std::vector<std::uint8_t>(message.begin(), message.end())});
    };
    auto connection = client->connect(*index, std::string(connection_name), std::move(receiver));
    if (!connection) {
        log_error(fmt::format("cannot read {}: {}", name, connection.error()));
        return;
    }
    inputs_.emplace_back(name, std::move(connection).value());
    linked_.push_back(name);
}

void MidiConnections::open_output(const std::string& name) {
    auto client = facility_->output_client();
    if (!client) return;
    const auto index = find_port(*client, name);
    if (!index) return;
    auto connection = client->connect(*index, std::string(connection_name));
    if (!connection) {
        log_error(fmt::format("cannot write {}: {}", name, connection.error()));
        return;
    }
    outputs_.emplace_back(name, std::move(connection).value());
    linked_.push_back(name);
}

std::optional<std::vector<protocol::MidiDevice>> MidiConnections::ports() {
    const std::vector<std::string> ins = input_names();
    const std::vector<std::string> outs = output_names();

    std::erase_if(inputs_, [&](const auto& c) { return !contains(ins, c.first) || c.second->lost(); });
    std::erase_if(outputs_, [&](const auto& c) { return !contains(outs, c.first) || c.second->lost(); });
    for (const std::string& name : ins) {
        if (!connected(inputs_, name)) open_input(name);
    }
    for (const std::string& name : outs) {
        if (!connected(outputs_, name)) open_output(name);
    }

    std::vector<std::string> names = ins;
    names.insert(names.end(), outs.begin(), outs.end());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<protocol::MidiDevice> devices;
    devices.reserve(names.size());
    for (std::string& name : names) {
        const bool input = contains(ins, name);
        const bool output = contains(outs, name);
        devices.push_back({std::move(name), input, output});
    }
    if (last_ == devices) return std::nullopt;
    last_ = devices;
    return devices;
}

std::vector<std::string> MidiConnections::take_linked() {
    std::vector<std::string> names = std::exchange(linked_, {});
    for (std::string& name : facility_->take_linked()) names.push_back(std::move(name));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void MidiConnections::send(std::string_view port, const std::vector<std::uint8_t>& bytes) {
    const auto it = std::find_if(outputs_.begin(), outputs_.end(), [&](const auto& c) { return c.first == port; });
    if (it == outputs_.end()) return;
    for (const auto& message : split_messages(bytes)) {
        const auto sent = it->second->send(message);
        if (!sent) {
            log_error(fmt::format("cannot send to {}: {}", port, sent.error()));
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
        if (entry.error) {
            log_error(fmt::format("{}: {}", entry.path.string(), entry.error.message()));
            continue;
        }
        const std::string file = entry.path.filename().string();
        const auto dot = file.rfind('.');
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
        log_error(fmt::format("MIDI profile {}", profile->name));
        profiles.push_back(std::move(profile).value());
    }
    return profiles;
}

void start_midi(Session& session, const EventSender& sender, const char* midi, const char* profiles) {
    if (midi && std::string_view(midi) == "off") return;
    session.engine().set_midi_profiles(profiles ? load_midi_profiles(profiles) : std::vector<engine::MidiProfile>{});
    session.attach_midi(std::make_unique<MidiConnections>(make_rtmidi_facility(), sender));
}

}  // namespace ondrel::host
