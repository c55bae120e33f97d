// Request lines that do not read: each reading message, each syntax message and its column.
#include "ondrel-studio/protocol.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ondrel::protocol {
namespace {

// A value of -1 can't clash with a real column, because columns start at 0 for a line refused
// before a byte is taken. expect_failures swaps it for the size of the row's line, which fits only
// a failure reported at the last byte. For {"id":1,"type":null} that gives 20, the column of the
// closing brace.
constexpr long end_of_line = -1;  // the column is the length of the line (the end of the object)

// One row of a failure table. It holds only what differs between rows; expect_failures adds the
// fixed start of the error text and the position at its end, so a change to that wrapping is made
// in one place.
struct Failure {
    std::string line;
    std::string message;
    // Counted in bytes from 1, as the position reached when the failure is raised. A refused
    // number, string or literal has been read in full, so {"id":null gives 10. A refused list or
    // map has not been entered, so {"id":[1] gives 6, the colon before it. A bare [1] gives 0.
    long column;
};

// Runs a table of lines that must be refused and compares each whole error text. A wrong text is
// reported and the loop goes on, so one run shows each row that differs; a line that reads without
// error ends the loop. The function returns void because the ASSERT macros of GoogleTest leave
// through a plain return.
void expect_failures(const std::vector<Failure>& rows) {
    for (const Failure& f : rows) {
        // Each row gets its own call and its own result, so the rows don't depend on their order
        // in the table.
        auto r = parse_request(f.line);
        // The error text below makes sense only for a refused line, so a line that reads stops the
        // table here. This leaves the helper, not the test that called it, and rows after it are
        // not tried.
        ASSERT_FALSE(r.ok()) << f.line;
        // Both arms must be long, hence the cast of the unsigned size. A row with 0 keeps 0, since
        // only -1 is replaced.
        const long column = f.column == end_of_line ? static_cast<long>(f.line.size()) : f.column;
        const std::string expected =
            "not a message of protocol 1: " + f.message + " at line 1 column " + std::to_string(column);
        // ADD_FAILURE doesn't return, so the following rows still run. The line is printed with
        // both texts because the failure is located in this helper, which would not tell which row
        // was wrong.
        if (r.error() != expected) ADD_FAILURE() << "line " << f.line << "\n got " << r.error() << "\n not " << expected;
    }
}

// The tail of the error for an unknown command, listing the 41 names in a fixed order. Adding,
// removing or reordering a command changes this text. A change in their number also moves the
// bound in the EnvelopeFailures row for "type":41, whose message says 0 <= i < 41.
const std::string all_commands =
    "one of `hello`, `get_state`, `watch`, `get_asset`, `inspect`, `set_audio`, `set_source`, `set_player`, "
    "`record`, `put_asset`, `add_block`, `remove_block`, `move_block`, `set_asset`, `set_bypass`, `loop`, "
    "`set_control`, `set_laws`, `set_oversampling`, `set_input_mute`, `set_cabinets_off`, `set_calibration`, "
    "`set_levels`, `set_metronome`, `play_guitar`, `stop_guitar`, `seek_guitar`, `loop_guitar`, `record_voice`, "
    "`play_voice`, `stop_voice`, `play_backing`, `stop_backing`, `load_voice`, `set_rig`, `set_snapshot`, "
    "`set_midi_enabled`, `set_midi_map`, `set_midi_snapshots`, `midi_learn`, `midi_learn_cancel`";

// Lines that must read, as a counterpart to the failure tables below: the members may come in
// either order, blanks may stand around tokens, and keys may be written with escapes.
TEST(ProtocolRequest, EnvelopeAndMembersInAnyOrder) {
    // The shortest form, a command without fields of its own.
    auto a = parse_request(R"({"id":1,"type":"get_state"})");
    // ASSERT rather than EXPECT, because the lines after it look inside the result, which holds a
    // request only when the line was read. The error is printed to show why it was refused.
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a->id, 1u);
    // The command is a variant, so the kind is asked for by type; get_state has no fields whose
    // values could be compared.
    EXPECT_TRUE(std::holds_alternative<Command::GetState>(a->command.kind));

    // Here "type" comes first and "id" stands between the fields of the command. The reader must
    // take "id" out for the envelope and still hand "client" and "protocol" to hello.
    auto b = parse_request(R"({"type":"hello","client":"x","id":3,"protocol":1})");
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_EQ(b->id, 3u);
    // Compares the whole command at once, both its kind and its field values. The protocol comes
    // first in Hello although the line gives the client first, so the values are matched by key
    // and not by position.
    EXPECT_TRUE((b->command == Command{Command::Hello{1, "x"}}));

    // Blanks, a tab, and a carriage return with a newline stand before, between and after the
    // tokens. Those after the closing brace must not count as trailing characters. The id is 2^32
    // - 1, the largest u32; one more is refused in EnvelopeFailures.
    auto c = parse_request(" \t{ \"id\" : 4294967295 , \"type\" : \"get_state\" }\r\n ");
    ASSERT_TRUE(c.ok()) << c.error();
    // The u suffix keeps the comparison unsigned, as 4294967295 does not fit a 32-bit int.
    EXPECT_EQ(c->id, 4294967295u);

    // Keys match after their escapes are decoded.
    auto d = parse_request(R"({"\u0069d":5,"typ\u0065":"get_state"})");
    ASSERT_TRUE(d.ok()) << d.error();
    EXPECT_EQ(d->id, 5u);
}

// Faults of the envelope, of "id" and "type", and of lines that are no object. A bad or repeated
// "id" is reported where it stands: the second key in {"id":1,"id":1 ends at column 12. A bad or
// repeated "type" waits until the object closes, so its column is the closing brace. With both
// absent, as in {}, it is "id" that is named.
TEST(ProtocolRequest, EnvelopeFailures) {
    // An integer "type" is judged as an index, so 41 is an invalid value, one past the last index,
    // while -1 and 1.0 are invalid types. In "id", -0 counts as floating point and not as integer
    // zero. Trailing characters point at the first byte that is not blank: with two blanks after a
    // brace at 27, the column is 30. They are looked for only after the command was understood, so
    // the bogus type followed by x still reports the type, at 23.
    expect_failures({
        {R"({"type":"get_state"})", "missing field `id`", 20},
        {R"({"id":7,"type":"watch"})", "missing field `meters`", 23},
        {R"({})", "missing field `id`", 2},
        {R"({"id":7})", "missing field `type`", 8},
        {R"({"id":1,"id":1,"type":"get_state"})", "duplicate field `id`", 12},
        {R"({"id":1,"id" :2})", "duplicate field `id`", 13},
        {R"({"id":1,"type":"get_state","type":"get_state"})", "duplicate field `type`", end_of_line},
        {R"({"id":4294967296,"type":"get_state"})", "invalid value: integer `4294967296`, expected u32", 16},
        {R"({"id":-1,"type":"get_state"})", "invalid value: integer `-1`, expected u32", 8},
        {R"({"id":1.0,"type":"get_state"})", "invalid type: floating point `1.0`, expected u32", 9},
        {R"({"id":-0,"type":"get_state"})", "invalid type: floating point `-0.0`, expected u32", 8},
        {R"({"id":1e300,"type":"get_state"})", "invalid type: floating point `1e300`, expected u32", 11},
        {R"({"id":"7","type":"get_state"})", "invalid type: string \"7\", expected u32", 9},
        {R"({"id":null,"type":"get_state"})", "invalid type: null, expected u32", 10},
        {R"({"id":true,"type":"get_state"})", "invalid type: boolean `true`, expected u32", 10},
        {R"({"id":[1],"type":"get_state"})", "invalid type: sequence, expected u32", 6},
        {R"({"id":{},"type":"get_state"})", "invalid type: map, expected u32", 6},
        {R"({"id":1,"type":41})", "invalid value: integer `41`, expected variant index 0 <= i < 41", 18},
        {R"({"id":1,"type":"Hello"})", "unknown variant `Hello`, expected " + all_commands, 23},
        {R"({"id":1,"type":null})", "invalid type: null, expected variant identifier", end_of_line},
        {R"({"id":1,"type":-1})", "invalid type: integer `-1`, expected variant identifier", end_of_line},
        {R"({"id":1,"type":1.0})", "invalid type: floating point `1.0`, expected variant identifier", end_of_line},
        {R"({"id":1,"type":true})", "invalid type: boolean `true`, expected variant identifier", end_of_line},
        {R"({"id":1,"type":["get_state"]})", "invalid type: sequence, expected variant identifier", end_of_line},
        {R"({"id":1,"type":{"get_state":null}})", "invalid type: map, expected variant identifier", end_of_line},
        // The first "type" is read as soon as it is met; a later one is a duplicate.
        {R"({"id":1,"type":"bogus","type":"get_state"})", "unknown variant `bogus`, expected " + all_commands,
         end_of_line},
        {R"({"id":1,"type":"get_state"}x)", "trailing characters", 28},
        {R"({"id":1,"type":"get_state"}  {})", "trailing characters", 30},
        {R"({"id":1,"type":"bogus"}x)", "unknown variant `bogus`, expected " + all_commands, 23},
        {R"([1])", "invalid type: sequence, expected struct Request", 0},
        {R"(5)", "invalid type: integer `5`, expected struct Request", 1},
        {R"(-2.5)", "invalid type: floating point `-2.5`, expected struct Request", 4},
        {R"("x")", "invalid type: string \"x\", expected struct Request", 3},
        {R"("a\"b\\c\u0001")", "invalid type: string \"a\\\"b\\\\c\\u{1}\", expected struct Request", 15},
        {R"(null)", "invalid type: null, expected struct Request", 4},
        {R"(false)", "invalid type: boolean `false`, expected struct Request", 5},
    });
}

// The command is read as the line goes, yet a fault found later in the text, in "id" or in "type"
// wins over a bad field met before it; fields given before "type" are read all the same.
TEST(ProtocolRequest, LaterFaultsOfTheTextIdAndTypeWinOverAnEarlierBadField) {
    auto before_type = parse_request(
        R"({"setup":{"blocks":[{"controls":[["Gain",0.5]],"asset":"a"}],"x":[{}]},"id":2,"\u0074ype":"set_rig"})");
    ASSERT_TRUE(before_type.ok()) << before_type.error();
    // std::get throws if the command is of another kind, which fails the test. The reference
    // points into before_type, so that result must live as long as rig is used.
    const auto& rig = std::get<Command::SetRig>(before_type->command.kind).setup;
    // An ASSERT, because indexing an empty vector below would be undefined behaviour.
    ASSERT_EQ(rig.blocks.size(), 1u);
    EXPECT_EQ(rig.blocks[0].asset, "a");
    // The control was given as the pair ["Gain",0.5], so a list fills name and value by position.
    // The value 0.5 is exact in binary, which makes the plain equality of floats reliable.
    EXPECT_EQ(rig.blocks[0].controls, (std::vector<Control>{{"Gain", 0.5f}}));

    // Two faults in one line: "asset" is a number where a string is needed, and later "tru}"
    // breaks the JSON. The broken text must win, at column 70, where the brace stands in place of
    // the missing e.
    const std::string bad_setup = R"({"id":1,"type":"set_rig","setup":{"blocks":[{"asset":5,"bypassed":tru}]}})";
    // A line left open on purpose: 39 bytes with a string where "block" needs a number, and no
    // closing brace. The rows append different endings to see which fault is reported.
    const std::string bad_field = R"({"id":1,"type":"set_bypass","block":"x")";
    // The rows fix an order of precedence. Broken text comes first, then "id" and "type", then the
    // fields of the command. With "id":2 appended, the duplicate is reported at column 60 and the
    // bad block is dropped. With only a brace appended, the bad block is reported rather than the
    // missing "bypassed". Trailing characters rank below a bad field: the last two rows differ
    // only in the block, and the one with 3 reports the comma at 57, the one with "x" the block at
    // 56.
    expect_failures({
        {bad_setup, "expected ident", 70},
        {bad_field + R"(,"bypassed":true,"oops"})", "expected `:`", 63},
        {R"({"type":"set_bypass","block":"x","bypassed":true,"id":-1})", "invalid value: integer `-1`, expected u32",
         56},
        {R"({"type":"set_bypass","block":"x","bypassed":true})", "missing field `id`", end_of_line},
        {bad_field + R"(,"bypassed":true,"id":2})", "duplicate field `id`", 60},
        {bad_field + R"(,"type":"set_bypass"})", "duplicate field `type`", end_of_line},
        {bad_field + R"(,"bypassed":true})", "invalid type: string \"x\", expected u32", end_of_line},
        {bad_field + R"(})", "invalid type: string \"x\", expected u32", end_of_line},
        {R"({"id":1,"type":"set_bypass","bypassed":true})", "missing field `block`", end_of_line},
        {R"({"block":"x","bypassed":1,"id":1,"type":"set_bypass"})", "invalid type: string \"x\", expected u32",
         end_of_line},
        {R"({"block":"x","id":1,"type":"nope","bypassed":1})", "unknown variant `nope`, expected " + all_commands,
         end_of_line},
        {R"({"block":"x","id":1,"bypassed":[1,}]})", "expected value", 35},
        {R"({"id":1,"type":"set_bypass","block":3,"bypassed":true}  ,)", "trailing characters", 57},
        {R"({"id":1,"type":"set_bypass","block":"x","bypassed":true}  ,)", "invalid type: string \"x\", expected u32",
         56},
    });
}

// Text that is not valid JSON. Many rows put the fault in the value of "x", a key that get_state
// doesn't use, since a value that is skipped must still be well formed. That value begins at
// column 32, as the text before it is 31 bytes long, which helps when checking the numbers.
TEST(ProtocolRequest, SyntaxFailures) {
    // When the text ends too early, the column is its length: 0 for an empty line, 7 for {"id":1.
    // Otherwise it is mostly the byte that can't continue the token: in nul} the brace at 35.
    // Strings differ, as their UTF-8 is judged only once the closing quote is read: the bytes C3
    // 28 at 33 and 34 are reported at 35. ED A0 80 would encode a surrogate, which UTF-8 forbids.
    // Those rows use ordinary literals, because a raw one can't hold \x escapes.
    expect_failures({
        {"", "EOF while parsing a value", 0},
        {"{", "EOF while parsing an object", 1},
        {R"({"id")", "EOF while parsing an object", 5},
        {R"({"id":)", "EOF while parsing a value", 6},
        {R"({"id":1)", "EOF while parsing an object", 7},
        {R"({"id":1,)", "EOF while parsing a value", 8},
        {R"({"id":1,"type)", "EOF while parsing a string", 13},
        {R"({"id":1,"type":"get_state","x":[1,2)", "EOF while parsing a list", 35},
        {R"({"id":1,"type":"get_state","x":[)", "EOF while parsing a list", 32},
        {R"({"id":1,"type":"get_state","x":{"a":1)", "EOF while parsing an object", 37},
        {R"({"id":1 "type":"get_state"})", "expected `,` or `}`", 9},
        {R"({"id":1,"type":"get_state","x":[1 2]})", "expected `,` or `]`", 35},
        {R"({"id":1,"type":"get_state","x":[1,]})", "trailing comma", 35},
        {R"({"id":1,"type":"get_state",})", "trailing comma", 28},
        {R"({"id":1,"type":"get_state","x":{"a":1,}})", "trailing comma", 39},
        {R"({"id" 1})", "expected `:`", 7},
        {R"({"id":1,"type":"get_state","x":{"a" 1}})", "expected `:`", 37},
        {R"({"id":1,2:3})", "key must be a string", 9},
        {R"({"id":1,"type":"get_state","x":{1:2}})", "key must be a string", 33},
        {R"({"id":1,"type":"get_state","x":nul})", "expected ident", 35},
        {R"({"id":1,"type":"get_state","x":tru)", "EOF while parsing a value", 34},
        {R"({"id":1,"type":"get_state","x":fals})", "expected ident", 36},
        {R"({"id":1,"type":"get_state","x":x})", "expected value", 32},
        {R"({"id":nope})", "expected ident", 8},
        {R"({"id":x})", "expected value", 7},
        {R"(x)", "expected value", 1},
        {R"({"id":1,"type":"get_state","x":"\q"})", "invalid escape", 34},
        {R"({"id":1,"type":"get_state","x":"\u12x4"})", "invalid escape", 37},
        {R"({"id":1,"type":"get_state","x":"\u12)", "EOF while parsing a string", 36},
        {R"({"id":1,"type":"get_state","x":"\udc00"})", "lone leading surrogate in hex escape", 38},
        {R"({"id":1,"type":"get_state","x":"\ud800\u0041"})", "lone leading surrogate in hex escape", 44},
        {R"({"id":1,"type":"get_state","x":"\ud800x"})", "unexpected end of hex escape", 38},
        {R"({"id":1,"type":"get_state","x":"\ud800\n"})", "unexpected end of hex escape", 39},
        {"{\"id\":1,\"type\":\"get_state\",\"x\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string", 34},
        {"{\"id\":1,\"type\":\"get_state\",\"x\":\"\xC3\x28\"}", "invalid unicode code point", 35},
        {"{\"id\":1,\"type\":\"get_state\",\"x\":\"\xED\xA0\x80\"}", "invalid unicode code point", 36},
        {R"({"id":1,"type":"get_state","x":01})", "invalid number", 33},
        {R"({"id":1,"type":"get_state","x":-})", "invalid number", 33},
        {R"({"id":1,"type":"get_state","x":-)", "EOF while parsing a value", 32},
        {R"({"id":1,"type":"get_state","x":1.})", "invalid number", 34},
        {R"({"id":1,"type":"get_state","x":1.)", "EOF while parsing a value", 33},
        {R"({"id":1,"type":"get_state","x":1e})", "invalid number", 34},
        {R"({"id":1,"type":"get_state","x":1e+)", "EOF while parsing a value", 34},
        {R"({"id":1,"type":"get_state","x":1e400})", "number out of range", 36},
        {R"({"id":1,"type":"get_state","x":-1e400})", "number out of range", 37},
        {R"({"id":1e,"type":"get_state"})", "invalid number", 9},
    });
}

// Underflow and overflow are treated differently: a number too close to zero becomes zero, while
// 1e400, too large for a double, is refused with "number out of range" in SyntaxFailures.
TEST(ProtocolRequest, NumbersTooSmallForADoubleAreZero) {
    // The smallest positive double is about 4.9e-324, so 1e-400 is below it. The second number has
    // thirteen decimals before its exponent, which makes it -1e-363, also below the range and with
    // a sign.
    auto r = parse_request(R"({"id":1,"type":"set_levels","input_db":1e-400,"output_db":-0.0000000000001e-350})");
    ASSERT_TRUE(r.ok()) << r.error();
    // Compares equal for either sign of zero, since -0.0f == 0.0f.
    EXPECT_EQ(std::get<Command::SetLevels>(r->command.kind).input_db, 0.0f);
}

// Pins both sides of the nesting limit: 127 levels read, 128 fail. Lists and objects count alike,
// and the limit holds inside the value of a key the command doesn't use.
TEST(ProtocolRequest, NestingIsLimitedTo127Levels) {
    // Builds a line with the given number of lists inside each other, all closed again, so that
    // depth is the only thing that can be wrong with it.
    const auto nested = [](int arrays) {
        // The literal is 31 bytes long, so the first bracket stands at column 32 and bracket n at
        // 31 + n; the expected column below relies on this. The parentheses of std::string choose
        // its count and character form.
        return R"({"id":1,"type":"get_state","x":)" + std::string(static_cast<std::size_t>(arrays), '[') +
               std::string(static_cast<std::size_t>(arrays), ']') + "}";
    };
    // The request object is the first level.
    auto deep = parse_request(nested(126));
    // One object and 126 lists make exactly 127 levels, the deepest line that reads.
    EXPECT_TRUE(deep.ok()) << deep.error();
    // One list more, so 128 levels with the object.
    const std::string too_deep = nested(127);
    auto r = parse_request(too_deep);
    ASSERT_FALSE(r.ok());
    // The failure is raised on the bracket that opens the level too many, not at the end of the
    // text. That is the 127th bracket, at column 31 + 127 = 158. A change to the literal in nested
    // changes the 31.
    EXPECT_EQ(r.error(), "not a message of protocol 1: recursion limit exceeded at line 1 column " +
                             std::to_string(31 + 127));
    // Far deeper input fails the same way, without exhausting the stack.
    auto far = parse_request(R"({"id":1,"x":)" + std::string(1000000, '['));
    // The million brackets are never closed and "type" is absent, yet neither may be what is
    // reported: the limit has to stop the reader on the way down, before it gets near the end.
    ASSERT_FALSE(far.ok());
    // Only the wording is looked for; the exact position was checked on the line with 127 lists.
    EXPECT_NE(far.error().find("recursion limit exceeded"), std::string::npos);
}

TEST(ProtocolRequest, PositionsCountLinesAndColumns) {
    // The newlines stand between tokens, where JSON allows them. On the third line two blanks,
    // "x", the colon and a blank take columns 1 to 7, which puts the question mark at 8.
    auto r = parse_request("{\"id\":1,\n\"type\":\"get_state\",\n  \"x\": ?}");
    ASSERT_FALSE(r.ok());
    // The column starts again after each newline. Counted from the start of the text it would be
    // far larger than 8.
    EXPECT_EQ(r.error(), "not a message of protocol 1: expected value at line 3 column 8");
}

// A fault in a field is held back until the request object is closed, as later text may hold a
// fault that ranks higher, so these rows use end_of_line even for faults deep inside a value. Of
// several missing fields the first in a fixed order is named: set_control with only "value"
// reports "block", and once that is given, "control". An absent field and a null one differ:
// put_asset may leave out "name", but "name":null is refused.
TEST(ProtocolRequest, FieldFailuresNameTheirRulesAndStandAtTheEndOfTheObject) {
    // The inside of a mapping object without its braces, so rows can splice it in and add or omit
    // other keys. The source in it is valid, which leaves the rest of the mapping as the only
    // fault. Other rows break the source instead and give the target as [5], an index that counts
    // from zero in the list of target types: control is 0, so 5 is metronome.
    const std::string mapping_source = R"("source":{"device":"d","channel":0,"kind":"cc"})";
    // A struct may also be given as a list, by position. Too short, the message names the struct:
    // four values for Metronome, which has 7. Too long, it says only "expected 7 elements in
    // sequence". In a tagged list the first element is the tag and isn't counted, so
    // ["clip","a","b"] has length 2. Number rows often sit one past the limit of the type: 256 for
    // u8, 65536 for u16, -32769 for i16, 2147483648 for i32. Keys are matched exactly: "Asset" is
    // not "asset", and " index" with its leading blank is no field either.
    expect_failures({
        // watch
        {R"({"id":7,"type":"watch","meters":true,"tuner":null})", "invalid type: null, expected a boolean", end_of_line},
        {R"({"id":7,"type":"watch","meters":1})", "invalid type: integer `1`, expected a boolean", end_of_line},
        {R"({"id":7,"type":"watch","meters":true,"meters":true})", "duplicate field `meters`", end_of_line},
        // device, source and asset commands
        {R"({"id":1,"type":"inspect"})", "missing field `asset`", end_of_line},
        {R"({"id":1,"type":"get_asset","asset":7})", "invalid type: integer `7`, expected a string", end_of_line},
        {R"({"id":1,"type":"set_audio","input_device":"i","output_device":"o","sample_rate":48000.0,"buffer_size":0})",
         "invalid type: floating point `48000.0`, expected u32", end_of_line},
        {R"({"id":1,"type":"set_audio","input_device":"i","buffer_size":0})", "missing field `output_device`", end_of_line},
        {R"({"id":1,"type":"set_player","playing":true})", "missing field `looping`", end_of_line},
        {R"({"id":1,"type":"record","recording":1})", "invalid type: integer `1`, expected a boolean", end_of_line},
        {R"({"id":1,"type":"record","recording":"true"})", "invalid type: string \"true\", expected a boolean", end_of_line},
        {R"({"id":1,"type":"put_asset","asset":"a","text":"t"})", "missing field `format`", end_of_line},
        {R"({"id":1,"type":"put_asset","name":"n"})", "missing field `asset`", end_of_line},
        {R"({"id":1,"type":"put_asset","asset":"a","format":"wav","text":"t","name":null})",
         "invalid type: null, expected a string", end_of_line},
        {R"({"id":1,"type":"put_asset","asset":"a","format":"wav","text":"t","form":null})",
         "invalid type: null, expected string or map", end_of_line},
        {R"({"id":1,"type":"put_asset","asset":"a","format":"wav","text":"t","finish":null})",
         "invalid type: null, expected struct Finish", end_of_line},
        {R"({"id":1,"type":"put_asset","asset":"a","format":"wav","text":"t","layout":null})",
         "invalid type: null, expected a sequence", end_of_line},
        {R"({"id":1,"type":"put_asset","asset":"a","format":"WAV","text":"t"})",
         "unknown variant `WAV`, expected one of `netlist`, `schematic`, `nam`, `wav`, `looper`, `octaver`, "
         "`harmonizer`, `humbucker`, `p90`, `laws`",
         end_of_line},
        {R"({"id":1,"type":"put_asset","asset":"a","format":3,"text":"t"})",
         "invalid type: integer `3`, expected string or map", end_of_line},
        {R"({"id":1,"type":"put_asset","asset":"a","format":{"wav":1},"text":"t"})",
         "invalid type: integer `1`, expected unit", end_of_line},
        {R"({"id":1,"type":"put_asset","asset":"a","format":{},"text":"t"})",
         "invalid value: map, expected map with a single key", end_of_line},
        {R"({"id":1,"type":"set_source","source":{"kind":"clip","port":"p"}})", "missing field `asset`", end_of_line},
        {R"({"id":1,"type":"set_source","source":{"port":"p"}})", "missing field `kind`", end_of_line},
        {R"({"id":1,"type":"set_source","source":{"kind":"port","kind":"port","port":"p"}})",
         "duplicate field `kind`", end_of_line},
        {R"({"id":1,"type":"set_source","source":{"kind":"Port","port":"p"}})",
         "unknown variant `Port`, expected `port` or `clip`", end_of_line},
        {R"({"id":1,"type":"set_source","source":{"kind":2,"port":"p"}})",
         "invalid value: integer `2`, expected variant index 0 <= i < 2", end_of_line},
        {R"({"id":1,"type":"set_source","source":["clip"]})",
         "invalid length 0, expected struct variant Source::Clip with 1 element", end_of_line},
        {R"({"id":1,"type":"set_source","source":["port"]})",
         "invalid length 0, expected struct variant Source::Port with 1 element", end_of_line},
        {R"({"id":1,"type":"set_source","source":["clip","a","b"]})", "invalid length 2, expected 1 element in sequence",
         end_of_line},
        {R"({"id":1,"type":"set_source","source":[]})", "missing field `kind`", end_of_line},
        {R"({"id":1,"type":"set_source","source":"port"})",
         "invalid type: string \"port\", expected internally tagged enum Source", end_of_line},
        // rig editing commands
        {R"({"id":9,"type":"remove_block"})", "missing field `block`", end_of_line},
        {R"({"id":9,"type":"remove_block","block":3,"block":3})", "duplicate field `block`", end_of_line},
        {R"({"id":9,"type":"set_control","value":0.5})", "missing field `block`", end_of_line},
        {R"({"id":9,"type":"set_control","block":1,"value":0.5})", "missing field `control`", end_of_line},
        {R"({"id":9,"type":"set_control","block":1,"control":"drive","value":0.5})",
         "invalid type: string \"drive\", expected u32", end_of_line},
        {R"({"id":9,"type":"set_control","block":1,"control":0,"value":"0.5"})",
         "invalid type: string \"0.5\", expected f32", end_of_line},
        {R"({"id":9,"type":"set_bypass","block":1,"bypassed":null})", "invalid type: null, expected a boolean", end_of_line},
        {R"({"id":9,"type":"set_bypass","block":-1,"bypassed":true})", "invalid value: integer `-1`, expected u32", end_of_line},
        {R"({"id":9,"type":"set_bypass","block":4294967296,"bypassed":true})",
         "invalid value: integer `4294967296`, expected u32", end_of_line},
        {R"({"id":9,"type":"set_bypass","block":2.5,"bypassed":true})", "invalid type: floating point `2.5`, expected u32",
         end_of_line},
        {R"({"id":9,"type":"loop","block":1,"action":"play"})", "missing field `track`", end_of_line},
        {R"({"id":9,"type":"loop","block":1,"track":0,"action":"Record"})",
         "unknown variant `Record`, expected one of `record`, `play`, `stop`, `undo`, `clear`", end_of_line},
        {R"({"id":9,"type":"loop","block":1,"track":0,"action":{"undo":null,"play":null}})",
         "invalid value: map, expected map with a single key", end_of_line},
        {R"({"id":9,"type":"loop","block":1,"track":0,"action":{"undo":[]}})",
         "invalid type: sequence, expected unit", end_of_line},
        {R"({"id":9,"type":"loop","block":1,"track":0,"action":["undo"]})",
         "invalid type: sequence, expected string or map", end_of_line},
        // input and level commands
        {R"({"id":9,"type":"set_levels"})", "missing field `input_db`", end_of_line},
        {R"({"id":9,"type":"set_levels","input_db":0})", "missing field `output_db`", end_of_line},
        {R"({"id":9,"type":"set_calibration","input_dbu":"4"})", "invalid type: string \"4\", expected f32", end_of_line},
        {R"({"id":9,"type":"set_input_mute"})", "missing field `muted`", end_of_line},
        {R"({"id":9,"type":"set_cabinets_off","off":true,"off":true})", "duplicate field `off`", end_of_line},
        // metronome
        {R"({"id":9,"type":"set_metronome"})", "missing field `metronome`", end_of_line},
        {R"({"id":9,"type":"set_metronome","metronome":{"on":true,"bpm":100,"unit":4,"volume":1}})",
         "missing field `beats`", end_of_line},
        {R"({"id":9,"type":"set_metronome","metronome":{"on":true,"bpm":100,"beats":4.0,"unit":4,"volume":1}})",
         "invalid type: floating point `4.0`, expected u8", end_of_line},
        {R"({"id":9,"type":"set_metronome","metronome":{"on":true,"bpm":100,"beats":256,"unit":4,"volume":1}})",
         "invalid value: integer `256`, expected u8", end_of_line},
        {R"({"id":9,"type":"set_metronome","metronome":{"on":true,"bpm":100,"beats":4,"unit":4,"volume":1,"drop":null}})",
         "invalid type: null, expected f32", end_of_line},
        {R"({"id":9,"type":"set_metronome","metronome":[true,100,4,4]})",
         "invalid length 4, expected struct Metronome with 7 elements", end_of_line},
        {R"({"id":9,"type":"set_metronome","metronome":[true,100,4,4,1,0,true,0]})",
         "invalid length 8, expected 7 elements in sequence", end_of_line},
        {R"({"id":9,"type":"set_metronome","metronome":"fast"})",
         "invalid type: string \"fast\", expected struct Metronome", end_of_line},
        // guitar and backing
        {R"({"id":9,"type":"play_guitar","notes":[],"through_rig":true})", "missing field `bpm`", end_of_line},
        {R"({"id":9,"type":"play_guitar","bpm":65536,"notes":[],"through_rig":true})",
         "invalid value: integer `65536`, expected u16", end_of_line},
        {R"({"id":9,"type":"play_guitar","bpm":120.0,"notes":[],"through_rig":true})",
         "invalid type: floating point `120.0`, expected u16", end_of_line},
        {R"({"id":9,"type":"play_guitar","bpm":120,"notes":[],"through_rig":true,"tempos":null})",
         "invalid type: null, expected a sequence", end_of_line},
        {R"({"id":9,"type":"play_guitar","bpm":120,"notes":[[0,1,300,1,1]],"through_rig":true})",
         "invalid value: integer `300`, expected u8", end_of_line},
        {R"({"id":9,"type":"play_guitar","bpm":120,"notes":[[0,1,2,3,4,false,false,0,-32769]],"through_rig":true})",
         "invalid value: integer `-32769`, expected i16", end_of_line},
        {R"({"id":9,"type":"play_guitar","bpm":120,"notes":[[0,1,2,3,4,false,false,0,0,40000]],"through_rig":true})",
         "invalid value: integer `40000`, expected i16", end_of_line},
        {R"({"id":9,"type":"play_guitar","bpm":120,"notes":[[0,1,2,3,4,false,false,0,0,0,0,0]],"through_rig":true})",
         "invalid length 12, expected 11 elements in sequence", end_of_line},
        {R"({"id":9,"type":"play_guitar","bpm":120,"notes":[[0,1,2,3]],"through_rig":true})",
         "invalid length 4, expected struct GuitarNote with 11 elements", end_of_line},
        {R"({"id":9,"type":"play_guitar","bpm":120,"notes":[{"start":0,"duration":1,"pitch":2,"velocity":3}],"through_rig":true})",
         "missing field `string`", end_of_line},
        {R"({"id":9,"type":"play_guitar","bpm":120,"notes":[],"through_rig":true,"tempos":[[0]]})",
         "invalid length 1, expected struct GuitarTempo with 2 elements", end_of_line},
        {R"({"id":9,"type":"play_guitar","bpm":120,"notes":[],"through_rig":true,"signatures":[{"tick":0,"beats":3}]})",
         "missing field `unit`", end_of_line},
        {R"({"id":9,"type":"play_guitar","bpm":120,"notes":[],"through_rig":true,"input":"Muted"})",
         "unknown variant `Muted`, expected `mixed` or `muted`", end_of_line},
        {R"({"id":9,"type":"play_guitar","bpm":120,"notes":[],"through_rig":true,"input":null})",
         "invalid type: null, expected string or map", end_of_line},
        {R"({"id":9,"type":"loop_guitar","looping":{"from":0}})", "missing field `to`", end_of_line},
        {R"({"id":9,"type":"loop_guitar","looping":[0]})", "invalid length 1, expected struct GuitarLoop with 2 elements",
         end_of_line},
        {R"({"id":9,"type":"seek_guitar","tick":4294967296})", "invalid value: integer `4294967296`, expected u32", end_of_line},
        {R"({"id":9,"type":"seek_guitar","tick":1,"tick":1})", "duplicate field `tick`", end_of_line},
        {R"({"id":9,"type":"play_backing","asset":5,"from":0,"to":1,"speed":1})",
         "invalid type: integer `5`, expected a string", end_of_line},
        {R"({"id":9,"type":"play_backing","asset":"a","to":1})", "missing field `from`", end_of_line},
        // voice
        {R"({"id":9,"type":"record_voice"})", "missing field `recording`", end_of_line},
        {R"({"id":9,"type":"record_voice","recording":true,"target":{"notes":null}})",
         "invalid type: null, expected a sequence", end_of_line},
        {R"({"id":9,"type":"record_voice","recording":false,"target":{"notes":[[1.5,2.0]]}})",
         "invalid length 2, expected struct TargetNote with 3 elements", end_of_line},
        {R"({"id":9,"type":"record_voice","recording":true,"target":{"beat":[0.5]}})",
         "invalid length 1, expected struct BeatGrid with 3 elements", end_of_line},
        {R"({"id":9,"type":"record_voice","recording":true,"target":{"beat":{"first":0,"period":1,"subdivision":2.0}}})",
         "invalid type: floating point `2.0`, expected u32", end_of_line},
        {R"({"id":9,"type":"record_voice","recording":true,"target":{"beat":{"first":0,"period":1,"subdivision":-1}}})",
         "invalid value: integer `-1`, expected u32", end_of_line},
        {R"({"id":9,"type":"record_voice","recording":true,"target":[[],null,1]})",
         "invalid length 3, expected 2 elements in sequence", end_of_line},
        {R"({"id":9,"type":"record_voice","recording":true,"target":5})",
         "invalid type: integer `5`, expected struct VoiceTarget", end_of_line},
        {R"({"id":9,"type":"record_voice","recording":true,"target":{"notes":[5]}})",
         "invalid type: integer `5`, expected struct TargetNote", end_of_line},
        {R"({"id":9,"type":"record_voice","recording":true,"target":{"beat":true}})",
         "invalid type: boolean `true`, expected struct BeatGrid", end_of_line},
        {R"({"id":9,"type":"play_voice","take":4294967296,"from":0,"to":1,"looping":false})",
         "invalid value: integer `4294967296`, expected u32", end_of_line},
        {R"({"id":9,"type":"play_voice","take":3.0,"from":0,"to":1,"looping":false})",
         "invalid type: floating point `3.0`, expected u32", end_of_line},
        {R"({"id":9,"type":"load_voice"})", "missing field `name`", end_of_line},
        {R"({"id":9,"type":"load_voice","name":"n","wav":5})", "invalid type: integer `5`, expected a string", end_of_line},
        // setups and snapshots
        {R"({"id":9,"type":"set_rig"})", "missing field `setup`", end_of_line},
        {R"({"id":9,"type":"set_rig","setup":null})", "invalid type: null, expected struct RigSetup", end_of_line},
        {R"({"id":9,"type":"set_rig","setup":{"input_db":null}})", "invalid type: null, expected f32", end_of_line},
        {R"({"id":9,"type":"set_rig","setup":{"input_db":"0"}})", "invalid type: string \"0\", expected f32", end_of_line},
        {R"({"id":9,"type":"set_rig","setup":{"blocks":null}})", "invalid type: null, expected a sequence", end_of_line},
        {R"({"id":9,"type":"set_rig","setup":{"blocks":{}}})", "invalid type: map, expected a sequence", end_of_line},
        {R"({"id":9,"type":"set_rig","setup":{"blocks":[[]]}})",
         "invalid length 0, expected struct SetupBlock with 6 elements", end_of_line},
        {R"({"id":9,"type":"set_rig","setup":{"blocks":[{"Asset":"a"}]}})", "missing field `asset`", end_of_line},
        {R"({"id":9,"type":"set_rig","setup":{"blocks":[{"asset":"a","learned":null}]}})",
         "invalid type: null, expected a boolean", end_of_line},
        {R"({"id":9,"type":"set_rig","setup":{"blocks":[{"asset":"a","bypassed":0}]}})",
         "invalid type: integer `0`, expected a boolean", end_of_line},
        {R"({"id":9,"type":"set_rig","setup":{"blocks":[{"asset":"a","oversampling":2.0}]}})",
         "invalid type: floating point `2.0`, expected u32", end_of_line},
        {R"({"id":9,"type":"set_rig","setup":{"blocks":[{"asset":"a","controls":[{"name":"g"}]}]}})",
         "missing field `value`", end_of_line},
        {R"({"id":9,"type":"set_rig","setup":{"blocks":[{"asset":"a","controls":[["g"]]}]}})",
         "invalid length 1, expected struct Control with 2 elements", end_of_line},
        {R"({"id":9,"type":"set_rig","setup":{"blocks":[{"asset":"a","controls":[5]}]}})",
         "invalid type: integer `5`, expected struct Control", end_of_line},
        {R"({"id":9,"type":"set_rig","setup":[0,0,[],7]})", "invalid length 4, expected 3 elements in sequence", end_of_line},
        {R"({"id":9,"type":"set_snapshot","snapshot":{"blocks":[{}]}})", "missing field `position`", end_of_line},
        {R"({"id":9,"type":"set_snapshot","snapshot":{"blocks":[[0]]}})",
         "invalid length 1, expected struct SnapshotBlock with 4 elements", end_of_line},
        {R"({"id":9,"type":"set_snapshot","snapshot":{},"index":3.0})", "invalid type: floating point `3.0`, expected u32",
         end_of_line},
        {R"({"id":9,"type":"set_snapshot","snapshot":{},"index":-1})", "invalid value: integer `-1`, expected u32", end_of_line},
        {R"({"id":9,"type":"set_snapshot","snapshot":[]," index":0,"snapshot":[]})", "duplicate field `snapshot`", end_of_line},
        {R"({"id":9,"type":"set_snapshot","snapshot":7})", "invalid type: integer `7`, expected struct Snapshot", end_of_line},
        // MIDI
        {R"({"id":9,"type":"set_midi_map","mappings":[]})", "missing field `set`", end_of_line},
        {R"({"id":9,"type":"set_midi_map","set":"rig","mappings":[{"target":{"type":"metronome"}}]})",
         "missing field `source`", end_of_line},
        {R"({"id":9,"type":"set_midi_map","set":"rig","mappings":[[]]})",
         "invalid length 0, expected struct MidiMapping with 9 elements", end_of_line},
        {R"({"id":9,"type":"set_midi_map","set":"rig","mappings":[{)" + mapping_source + R"(}]})", "missing field `target`",
         end_of_line},
        {R"({"id":9,"type":"set_midi_map","set":"rig","mappings":[{)" + mapping_source +
             R"(,"target":{"type":"metronome"},"toggle":null}]})",
         "invalid type: null, expected a boolean", end_of_line},
        {R"({"id":9,"type":"set_midi_map","set":"rig","mappings":[{"source":{"device":"d","kind":"cc"},"target":[5]}]})",
         "missing field `channel`", end_of_line},
        {R"({"id":9,"type":"set_midi_map","set":"rig","mappings":[{"source":{"device":"d","channel":1.0,"kind":"cc"},"target":[5]}]})",
         "invalid type: floating point `1.0`, expected u8", end_of_line},
        {R"({"id":9,"type":"set_midi_map","set":"rig","mappings":[{"source":{"device":"d","channel":256,"kind":"cc"},"target":[5]}]})",
         "invalid value: integer `256`, expected u8", end_of_line},
        {R"({"id":9,"type":"set_midi_map","set":"rig","mappings":[{"source":{"device":"d","channel":0,"kind":"cc","number":null},"target":[5]}]})",
         "invalid type: null, expected u8", end_of_line},
        {R"({"id":9,"type":"set_midi_map","set":"rig","mappings":[{"source":["d",0,"pitchbend"],"target":[5]}]})",
         "unknown variant `pitchbend`, expected one of `cc`, `cc14`, `note`, `program`", end_of_line},
        {R"({"id":9,"type":"set_midi_map","set":"rig","mappings":[{"source":["d",0],"target":[5]}]})",
         "invalid length 2, expected struct MidiSource with 4 elements", end_of_line},
        {R"({"id":9,"type":"set_midi_map","set":"rig","mappings":[{)" + mapping_source +
             R"(,"target":[5],"encoding":"relative"}]})",
         "unknown variant `relative`, expected one of `absolute`, `twos_complement`, `offset64`, `sign_magnitude`",
         end_of_line},
        {R"({"id":9,"type":"midi_learn","target":{"type":"snapshot_step"}})", "missing field `delta`", end_of_line},
        {R"({"id":9,"type":"midi_learn","target":{"type":"snapshot","index":-1}})",
         "invalid value: integer `-1`, expected u32", end_of_line},
        {R"({"id":9,"type":"midi_learn","target":{"type":"snapshot_step","delta":2147483648}})",
         "invalid value: integer `2147483648`, expected i32", end_of_line},
        {R"({"id":9,"type":"midi_learn","target":{"type":"loop","position":0,"action":"play"}})", "missing field `track`",
         end_of_line},
        {R"({"id":9,"type":"midi_learn","target":{"type":"control","control":1}})", "missing field `position`", end_of_line},
        {R"({"id":9,"type":"midi_learn","target":{"type":7}})",
         "invalid value: integer `7`, expected variant index 0 <= i < 7", end_of_line},
        {R"({"id":9,"type":"midi_learn","target":{"type":"knob"}})",
         "unknown variant `knob`, expected one of `control`, `bypass`, `snapshot`, `snapshot_step`, `loop`, `metronome`, "
         "`tap_tempo`",
         end_of_line},
        {R"({"id":9,"type":"midi_learn","target":{"position":1}})", "missing field `type`", end_of_line},
        {R"({"id":9,"type":"midi_learn","target":["metronome",1]})", "invalid length 1, expected 0 elements in sequence",
         end_of_line},
        {R"({"id":9,"type":"midi_learn","target":["control",1]})",
         "invalid length 1, expected struct variant MidiTarget::Control with 2 elements", end_of_line},
        {R"({"id":9,"type":"midi_learn","target":["bypass"]})",
         "invalid length 0, expected struct variant MidiTarget::Bypass with 1 element", end_of_line},
        {R"({"id":9,"type":"midi_learn","target":["loop",0,0,"play",1]})", "invalid length 4, expected 3 elements in sequence",
         end_of_line},
        {R"({"id":9,"type":"midi_learn","target":null})", "invalid type: null, expected internally tagged enum MidiTarget",
         end_of_line},
        {R"({"id":9,"type":"midi_learn","target":{"type":"metronome"},"set":null})",
         "invalid type: null, expected string or map", end_of_line},
        {R"({"id":9,"type":"set_midi_snapshots","snapshots":[{"name":"x"}]})", "missing field `snapshot`", end_of_line},
        {R"({"id":9,"type":"set_midi_snapshots","snapshots":[[]]})",
         "invalid length 0, expected struct MidiSnapshot with 3 elements", end_of_line},
        {R"({"id":9,"type":"set_midi_snapshots","snapshots":null})", "invalid type: null, expected a sequence", end_of_line},
        {R"({"id":9,"type":"set_midi_enabled","enabled":true})", "missing field `device`", end_of_line},
        // gear look
        {R"({"id":1,"type":"put_asset","asset":"a","format":"wav","text":"t","finish":{"surface":null}})",
         "invalid type: null, expected string or map", end_of_line},
        {R"({"id":1,"type":"put_asset","asset":"a","format":"wav","text":"t","finish":[null,"paint","plain",null,null,null,null,null,null,null]})",
         "invalid length 10, expected 9 elements in sequence", end_of_line},
        {R"({"id":1,"type":"put_asset","asset":"a","format":"wav","text":"t","layout":[{"x":0,"y":0,"size":1}]})",
         "missing field `control`", end_of_line},
        {R"({"id":1,"type":"put_asset","asset":"a","format":"wav","text":"t","layout":[{"control":"c","x":0,"y":0,"size":null}]})",
         "invalid type: null, expected f32", end_of_line},
        {R"({"id":1,"type":"put_asset","asset":"a","format":"wav","text":"t","layout":[["Gain",0.5]]})",
         "invalid length 2, expected struct Place with 6 elements", end_of_line},
        {R"({"id":1,"type":"put_asset","asset":"a","format":"wav","text":"t","layout":[["Gain",0.5,0.25,1,"knob",null,7]]})",
         "invalid length 7, expected 6 elements in sequence", end_of_line},
        {R"({"id":1,"type":"put_asset","asset":"a","format":"wav","text":"t","layout":[{"control":"c","x":0,"y":0,"kind":3}]})",
         "invalid type: integer `3`, expected string or map", end_of_line},
        {R"({"id":1,"type":"put_asset","asset":"a","format":"wav","text":"t","finish":{"knob":{"fluted":1}}})",
         "invalid type: integer `1`, expected unit", end_of_line},
        {R"({"id":1,"type":"put_asset","asset":"a","format":"wav","text":"t","finish":"red"})",
         "invalid type: string \"red\", expected struct Finish", end_of_line},
        {R"({"id":1,"type":"put_asset","asset":"a","format":"wav","text":"t","layout":["Gain"]})",
         "invalid type: string \"Gain\", expected struct Place", end_of_line},
    });
}

// Names that describe only the look of the gear are open: an unknown one becomes "other" and the
// asset is still read. The format is closed, and there "WAV" is refused in the table above.
TEST(ProtocolRequest, LookEnumerationsTakeAnyNameAsOther) {
    // Two adjacent raw literals joined into one line. The look is given in both forms an
    // enumeration can take, a plain string and a map with a single key, along with unknown names
    // and with null for optional values.
    auto r = parse_request(
        R"({"id":1,"type":"put_asset","asset":"a","format":"nam","text":"t","form":"Pedal",)"
        R"("finish":{"surface":"metal","knob":{"fluted":null},"weave":null},"layout":[{"control":"c","x":1,"y":2,"kind":{"pedal":{}},"label":null}]})");
    ASSERT_TRUE(r.ok()) << r.error();
    // Throws if the line was read as another command. It refers into r, which outlives it here.
    const auto& put = std::get<Command::PutAsset>(r->command.kind);
    // The name "Pedal" gives no error and isn't kept as text; only the value "other" remains.
    EXPECT_EQ(put.form, Form::other);
    EXPECT_EQ(put.finish.surface, Surface::other);
    // A known name in map form. Its value must be null, as fluted carries no data; the table above
    // has {"fluted":1} refused with "expected unit".
    EXPECT_EQ(put.finish.knob, KnobModel::fluted);
    // Null means no value for an optional field. That isn't so for each field that may be left
    // out: "form":null is refused.
    EXPECT_FALSE(put.finish.weave.has_value());
    // Guards the indexing below, which needs one place to exist.
    ASSERT_EQ(put.layout.size(), 1u);
    // For an unknown name the content of the map isn't held to null: {"pedal":{}} passes, although
    // an object would be refused under a known name such as fluted.
    EXPECT_EQ(put.layout[0].kind, PlaceKind::other);
    EXPECT_FALSE(put.layout[0].label.has_value());
}

}  // namespace
}  // namespace ondrel::protocol

namespace ondrel::protocol {
namespace {

// A line that fails after its "id" read still gives the number, and the path of the field at fault.
TEST(ProtocolRequest, AFailedLineTellsItsNumberAndTheFieldAtFault) {
    // One line and what read_request must tell about it apart from the full error text. The rows
    // fill the members by position, so their order here matters.
    struct Case {
        std::string line;
        // Empty when no usable "id" was read: it is absent, out of range as with -1, or the line
        // is no object. Where "id":12 appears twice, the first still counts. A line cut off after
        // its "id" also keeps the number.
        std::optional<std::uint32_t> id;
        // The path to the faulty value, with dots between its parts and list positions counted
        // from zero: setup.blocks.1.oversampling is in the second block. A missing or repeated
        // field is named as if it were there. A struct given as a list gets field names too, so
        // ["x","a"] is reported as position. It is empty for broken text, for faults of "id", and
        // for a line that is no object.
        std::string field;
        // The message without the protocol prefix and without the position. Left empty, it isn't
        // compared, as in the row with the unknown command "nope".
        std::string message;
    } cases[] = {
        {R"({"id":3,"type":"set_rig","setup":{"blocks":[{"asset":"a"},{"asset":"b","oversampling":-8}]}})", 3,
         "setup.blocks.1.oversampling", "invalid value: integer `-8`, expected u32"},
        {R"({"id":4,"type":"set_metronome","metronome":{"on":true,"bpm":90,"beats":-4,"unit":4,"volume":1,"drop":0}})",
         4, "metronome.beats", "invalid value: integer `-4`, expected u8"},
        {R"({"id":5,"type":"set_snapshot","snapshot":{"blocks":[{"position":-5,"asset":"a"}]}})", 5,
         "snapshot.blocks.0.position", "invalid value: integer `-5`, expected u32"},
        {R"({"id":6,"type":"set_snapshot","snapshot":{"blocks":[["x","a"]]}})", 6, "snapshot.blocks.0.position",
         "invalid type: string \"x\", expected u32"},
        {R"({"id":7,"type":"watch"})", 7, "meters", "missing field `meters`"},
        {R"({"id":8,"type":"set_rig","setup":{"blocks":[{"asset":"a","asset":"b"}]}})", 8, "setup.blocks.0.asset",
         "duplicate field `asset`"},
        {R"({"id":9,"type":"nope"})", 9, "type", ""},
        {R"({"id":10})", 10, "type", "missing field `type`"},
        {R"({"id":11,"type":"set_rig","setup":{"blocks":[)", 11, "", "EOF while parsing a list"},
        {R"({"type":"get_state","id":12,"id":12})", 12, "", "duplicate field `id`"},
        {R"({"id":-1,"type":"get_state"})", std::nullopt, "", "invalid value: integer `-1`, expected u32"},
        {R"({"type":"watch"})", std::nullopt, "", "missing field `id`"},
        {"[1]", std::nullopt, "", "invalid type: sequence, expected struct Request"},
    };
    // EXPECT is used for the values, so a row with a wrong one doesn't hide the rows after it;
    // each check prints the line, as the rows have no names.
    for (const Case& c : cases) {
        const RequestReading r = read_request(c.line);
        // A line that reads ends the whole test, since error() below is meant for a refused
        // request.
        ASSERT_FALSE(r.request.ok()) << c.line;
        // Both functions must refuse a line with the same full text, position included. The tables
        // above, which call only parse_request, thereby speak for read_request on these lines as
        // well.
        EXPECT_EQ(r.request.error(), parse_request(c.line).error()) << c.line;
        // Compares two optionals: they are equal when both are empty or both hold the same number,
        // so an id reported where none could be read fails too.
        EXPECT_EQ(r.id, c.id) << c.line;
        EXPECT_EQ(r.field, c.field) << c.line;
        // An empty text in the row means "don't check", so a message that really came back empty
        // would not be noticed by such a row.
        if (!c.message.empty()) {
            EXPECT_EQ(r.message, c.message) << c.line;
        }
    }
    // The same reading for a line without faults: the id is given outside the request too, and no
    // field is named.
    const RequestReading good = read_request(R"({"id":1,"type":"get_state"})");
    ASSERT_TRUE(good.request.ok());
    // An empty optional never equals a plain value, so this also checks that an id is present.
    EXPECT_EQ(good.id, 1u);
    EXPECT_EQ(good.field, "");
}

}  // namespace
}  // namespace ondrel::protocol
