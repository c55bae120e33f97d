// Reading request lines: the envelope with its "id", the command chosen by "type", and the
// record of each of the 41 commands.
#include "ondrel-studio/protocol_reading.hpp"

#include <algorithm>

namespace ondrel::protocol {

using namespace reading;

namespace {

// "<message> at line <l> column <c>", the column counting bytes from the start of the line.
std::string positioned(std::string_view text, const std::string& message, std::size_t offset) {
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const std::size_t newline = before.rfind('\n');
    const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
    const auto line = 1 + std::count(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(line_start), '\n');
    return message + " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

// Reads the value at the cursor for a kind check, as soon as its kind is known: a scalar is read
// whole, an array or object is not read at all (only its kind is kept). False on a syntax error,
// which the parser holds.
bool read_for_kind(wire::Parser& p, Value& found) {
    const auto c = p.skip_whitespace();
    if (c == '[') {
        found = Value(wire::Array{});
        return true;
    }
    if (c == '{') {
        found = Value(wire::Object{});
        return true;
    }
    return p.parse_value(found, 1);
}

// The members of the request object, read in one pass with the command's fields. "id" and "type"
// are taken here as they come and never given out as fields: a bad "id" ends the reading at once,
// a bad or repeated "type" is kept and wins over the command's own messages once the object is
// complete. Members that come before "type" are checked and set aside, and given first once the
// command is known. The cursor stands past the request's "{".
class Envelope {
public:
    static constexpr bool positional = false;

    Envelope(std::string_view line, wire::Parser& p, In& in) : line_(line), p_(p), in_(in) {}

    // Reads members up to the first "type" and the command it chooses. None when the object ended
    // first, the text failed, or "type" does not name a command (`type_error`).
    std::optional<std::size_t> find_type() {
        while (!chosen_ && !type_error_) {
            const Step step = this->step();
            if (step == Step::end) return std::nullopt;
            if (step == Step::member) {
                kept_.push_back({key_offset_, value_offset_});
                if (!p_.skip_value(1)) {
                    in_.halted = true;
                    return std::nullopt;
                }
            }
        }
        live_ = p_.offset();
        return chosen_;
    }

    // The next member for the command's fields: true with the cursor on its value.
    bool next() {
        open_ = false;
        if (replayed_ < kept_.size()) {
            const auto [key, value] = kept_[replayed_++];
            p_.seek(key);
            p_.parse_string_view(key_, scratch_);  // already checked
            p_.seek(value);
            value_offset_ = value;
            open_ = replaying_ = true;
            return true;
        }
        if (replaying_) {
            p_.seek(live_);
            replaying_ = false;
        }
        for (;;) {
            const Step step = this->step();
            if (step == Step::end) return false;
            if (step == Step::member) {
                open_ = true;
                return true;
            }
        }
    }
    std::string_view key() const { return key_; }
    In& in() { return in_; }

    // After a reading message: passes over the member being read and all that follow, checking
    // them, up to the end of the object.
    void drain() {
        in_.depth = 1;
        if (open_) {
            open_ = false;
            if (replaying_) {
                p_.seek(live_);
            } else {
                p_.seek(value_offset_);
                if (!p_.skip_value(1)) {
                    in_.halted = true;
                    return;
                }
            }
        } else if (replaying_) {
            p_.seek(live_);
        }
        replaying_ = false;
        replayed_ = kept_.size();
        for (;;) {
            const Step step = this->step();
            if (step == Step::end) return;
            if (step == Step::member && !p_.skip_value(1)) {
                in_.halted = true;
                return;
            }
        }
    }

    std::optional<std::uint32_t> id() const { return id_; }
    std::optional<std::size_t> chosen() const { return chosen_; }
    const std::optional<std::string>& type_error() const { return type_error_; }
    // Once halted: the full error text of the line.
    std::string failure() const {
        if (failure_) return *failure_;
        return fail(p_.error().message, p_.error().offset);
    }
    // Once halted: the reading or syntax message without its position.
    std::string failure_message() const { return failure_message_ ? *failure_message_ : p_.error().message; }
    std::string fail(const std::string& message, std::size_t offset) const {
        return "not a message of protocol " + std::to_string(PROTOCOL) + ": " + positioned(line_, message, offset);
    }

private:
    enum class Step { member, type, end };

    // Reads the next member's key and colon. "id" is read whole and "type" read or passed over
    // (`Step::type`); any other member leaves the cursor on its value (`Step::member`). At the
    // closing brace, or once halted, `Step::end`.
    Step step() {
        for (;;) {
            if (closed_ || in_.halted) return Step::end;
            auto c = p_.skip_whitespace();
            if (!c) return syntax_next("EOF while parsing an object");
            if (*c == '}') {
                p_.advance();
                closed_ = true;
                if (!id_) return stop(missing_field("id"), p_.offset());
                return Step::end;
            }
            if (!first_) {
                if (*c != ',') return syntax_next("expected `,` or `}`");
                p_.advance();
                c = p_.skip_whitespace();
                if (!c) return syntax_next("EOF while parsing a value");
                if (*c == '}') return syntax_next("trailing comma");
            }
            first_ = false;
            if (*c != '"') return syntax_next("key must be a string");
            p_.advance();
            key_offset_ = p_.offset();
            if (!p_.parse_key(key_, scratch_)) return syntax();
            if (key_ == "id") {
                // Read straight from the text: only an integer within the u32 range.
                if (id_) {
                    // Placed where a reader of the object stands when it gives up: past any
                    // blanks, and past the closing brace when that comes next.
                    if (p_.skip_whitespace() == '}') p_.advance();
                    return stop(duplicate_field("id"), p_.offset());
                }
                if (!p_.parse_colon()) return syntax();
                Value found;
                if (!read_for_kind(p_, found)) return syntax();
                std::uint32_t value = 0;
                if (auto s = read(found, value); !s) return stop(s.error(), p_.offset());
                id_ = value;
                continue;
            }
            if (!p_.parse_colon()) return syntax();
            value_offset_ = p_.offset();
            if (key_ != "type") return Step::member;
            if (type_error_) {
                if (!p_.skip_value(1)) return syntax();
            } else if (chosen_) {
                type_error_ = duplicate_field("type");
                if (!p_.skip_value(1)) return syntax();
            } else {
                std::size_t index = 0;
                if (auto s = read_alternative(in_, index, names::command); !s) {
                    if (in_.halted) return Step::end;
                    type_error_ = std::move(s).error();
                    p_.seek(value_offset_);
                    if (!p_.skip_value(1)) return syntax();
                } else {
                    chosen_ = index;
                }
            }
            return Step::type;
        }
    }

    Step syntax_next(const char* message) {
        p_.fail_next(message);
        return syntax();
    }
    Step syntax() {
        in_.halted = true;
        return Step::end;
    }
    Step stop(const std::string& message, std::size_t offset) {
        failure_message_ = message;
        failure_ = fail(message, offset);
        in_.halted = true;
        return Step::end;
    }

    std::string_view line_;
    wire::Parser& p_;
    In& in_;
    bool first_ = true;
    bool closed_ = false;
    std::optional<std::uint32_t> id_;
    std::optional<std::size_t> chosen_;
    std::optional<std::string> type_error_;
    std::optional<std::string> failure_;
    std::optional<std::string> failure_message_;
    std::string_view key_;
    std::string scratch_;
    std::size_t key_offset_ = 0;
    std::size_t value_offset_ = 0;
    // Members before "type": where their key and value start.
    std::vector<std::pair<std::size_t, std::size_t>> kept_;
    std::size_t replayed_ = 0;
    bool replaying_ = false;
    bool open_ = false;
    std::size_t live_ = 0;  // where the reading of the object goes on after the kept members
};

// Each command reads its fields from the request object (never from an array), by its list.
Status read_command_fields(std::size_t index, Envelope& source, Command& out) {
    return read_listed_alternative(index, source, out.kind);
}

}  // namespace

RequestReading read_request(std::string_view line) {
    wire::Parser p(line);
    RequestReading out{error(std::string()), std::nullopt, {}, {}};
    const auto fail = [&](const std::string& message, std::size_t offset) {
        out.message = message;
        out.request = error("not a message of protocol " + std::to_string(PROTOCOL) + ": " +
                            positioned(line, message, offset));
        return std::move(out);
    };
    const auto syntax = [&]() { return fail(p.error().message, p.error().offset); };

    const auto first = p.skip_whitespace();
    if (!first) {
        p.fail_next("EOF while parsing a value");
        return syntax();
    }
    if (*first != '{') {
        Value found;
        if (!read_for_kind(p, found)) return syntax();
        return fail(invalid_type(found, "struct Request"), p.offset());
    }
    p.advance();

    // The command is read as its members come; a reading message waits until the rest of the
    // object has been checked, since a fault in the text, in "id" or in "type" goes first. Every
    // message about the command is placed at the end of the object.
    In in{p};
    Envelope envelope(line, p, in);
    Request request;
    Status read_status = ok();
    if (const auto index = envelope.find_type()) {
        read_status = read_command_fields(*index, envelope, request.command);
        if (!read_status && !in.halted) envelope.drain();
    } else if (!in.halted) {
        envelope.drain();
    }
    out.id = envelope.id();
    if (in.halted) {
        out.field.clear();
        out.request = error(envelope.failure());
        out.message = envelope.failure_message();
        return out;
    }
    if (envelope.type_error()) {
        out.field = "type";
        return fail(*envelope.type_error(), p.offset());
    }
    if (!envelope.chosen()) {
        out.field = "type";
        return fail(missing_field("type"), p.offset());
    }
    if (!read_status) {
        out.field = std::move(in.field);
        return fail(read_status.error(), p.offset());
    }

    if (p.skip_whitespace()) {
        p.fail_next("trailing characters");
        return syntax();
    }
    request.id = *envelope.id();
    out.request = std::move(request);
    return out;
}

Result<Request> parse_request(std::string_view line) { return read_request(line).request; }

}  // namespace ondrel::protocol
