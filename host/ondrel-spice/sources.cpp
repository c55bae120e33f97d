/*
 * Turns the tokens of source, potentiometer and delay lines into elements of the netlist builder.
 * Each parser checks its line completely before it calls add_element, then uses the returned index
 * to attach the optional gang name, so a line refused by these checks adds no element. Controls
 * that can move at run time are stored as a position from 0 to 1, which for source frequencies and
 * delay times is logarithmic between a minimum and a maximum. Errors go back as results, while an
 * unknown source waveform only leaves a warning.
 */
#include "ondrel-spice/sources.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::spice {
namespace {

// The index must be the one add_element has just returned. An empty gang is stored as it is, so
// callers need not test for it.
void set_gang(NetlistBuilder& builder, std::size_t index, std::optional<std::string> gang) {
    builder.elements[index].gang = std::move(gang);
}

// Reads the numbers of a SIN or PULSE wave into the source.
SpiceResult<void> read_wave(const NetlistLine& line, SourceWave wave, const std::vector<double>& n, Source& source) {
    // The caller stops collecting at the first `name =` pair, so n holds just the positional
    // numbers and its size tells which optional ones were given.
    if (wave == SourceWave::sin) {
        if (n.size() < 3 || n.size() > 6) return element_error(line, "SIN takes an offset, an amplitude and a frequency");
        const double delay = n.size() > 3 ? n[3] : 0;
        const double damping = n.size() > 4 ? n[4] : 0;
        if (delay != 0 || damping != 0) return element_error(line, "a SIN source with a delay or a damping is not supported");
        // The phase is kept as a fraction of a turn: 90 degrees becomes 90 / 360 = 0.25.
        const double phase = (n.size() > 5 ? n[5] : 0) / 360;
        source.wave_values = {n[0], n[1], phase, phase, 0};
        source.frequency = n[2];
    } else {
        if (n.size() != 7) {
            return element_error(line,
                                 "PULSE takes a low and a high value, a delay, a rise, a fall and a width time, and a period");
        }
        const double low = n[0], high = n[1], delay = n[2], rise = n[3], fall = n[4], width = n[5], period = n[6];
        if (delay != 0) return element_error(line, "a PULSE source with a delay is not supported");
        if (rise < 0 || fall < 0 || width < 0 || period <= 0) {
            return element_error(line, "the times of a PULSE must not be negative");
        }
        // The small factor lets through sums that pass the period by rounding alone, such as three
        // decimal fractions that should add up to it exactly.
        if (rise + width + fall > period * 1.000000001) {
            return element_error(line, "the rise, width and fall of a PULSE exceed its period");
        }
        // The times become fractions of the period, so the shape no longer depends on the
        // frequency. A rise of 1 ms and a width of 4 ms in a period of 10 ms give 0.1 and 0.4, at
        // 100 Hz.
        source.wave_values = {low, high, rise / period, width / period, fall / period};
        source.frequency = 1 / period;
    }
    // Both waves pass here. The negated comparison and isfinite also refuse not-a-number, and an
    // infinite period, whose frequency would be 0.
    if (!std::isfinite(source.frequency) || !(source.frequency > 0)) {
        return element_error(line, "the frequency of a source must be positive");
    }
    source.wave = wave;
    return {};
}

}  // namespace

SpiceResult<void> parse_source(NetlistBuilder& builder, const NetlistLine& line, const ExpansionContext& context,
                               std::vector<std::size_t> nodes, bool voltage) {
    const auto& t = line.tokens;
    Source source;
    std::optional<std::string> gang;
    // Tokens 0 to 2 are the name and the two nodes. From here on the cursor moves only past what
    // was recognised, so `dc`, the value and the wave are each optional.
    std::size_t cursor = 3;
    if (cursor < t.size() && equals_ignoring_case(t[cursor], "dc")) ++cursor;
    if (cursor < t.size()) {
        // A token that is no value is left in place, to be tried as the wave word below.
        if (const auto dc = parse_value(t[cursor])) {
            source.dc = *dc;
            ++cursor;
        }
    }
    if (cursor < t.size()) {
        const std::string word = ascii_lower(t[cursor]);
        if (word == "sin" || word == "pulse") {
            std::size_t i = cursor + 1;
            std::vector<double> numbers;
            // Stops at a token followed by `=`. In `sin 0 1 1k min = 100 max = 10k` it reads 0, 1
            // and 1k, and leaves i on `min` for parse_assignments.
            for (; i < t.size() && !(i + 1 < t.size() && t[i + 1] == "="); ++i) {
                const auto number = parse_number(t[i], line.line);
                if (!number) return number.error();
                numbers.push_back(*number);
            }
            auto wave = read_wave(line, word == "sin" ? SourceWave::sin : SourceWave::pulse, numbers, source);
            if (!wave) return wave;

            const auto assignments = parse_assignments(t, i, line.line);
            if (!assignments) return assignments.error();
            std::optional<double> min, max;
            for (const Assignment& a : *assignments) {
                if (a.name == "gang") {
                    gang = a.value;
                    continue;
                }
                if (a.name != "min" && a.name != "max") {
                    return netlist_error(line.line, "unknown source parameter `{}`", a.name);
                }
                const auto number = parse_number(a.value, line.line);
                if (!number) return number.error();
                (a.name == "min" ? min : max) = *number;
            }
            if (min || max) {
                const double f = source.frequency;
                // Both ends are needed, and the source's own frequency must lie between them or
                // the position below would leave 0 to 1. Written as negations, the tests also fail
                // for not-a-number.
                if (!min || !max || !(*min > 0) || !(*min < *max) || !(*min <= f) || !(f <= *max)) {
                    return element_error(line,
                                         "a frequency range is `min=<hertz> max=<hertz>`, positive, min below max, "
                                         "around the source's own frequency");
                }
                source.ranged = true;
                source.min_frequency = *min;
                source.max_frequency = *max;
                // Equal steps of position multiply the frequency by equal factors. With min 100,
                // max 10000 and f 1000 this is log(10) / log(100) = 0.5. Since min is strictly
                // below max, the divisor is not zero.
                source.position = std::log(f / *min) / std::log(*max / *min);
            } else if (gang) {
                return SpiceError::netlist(line.line, "only a source with `min` and `max` can be ganged");
            }
        } else {
            // Not an error: the DC value read before the unknown word stays, so `5 ac 1` still
            // gives a source of 5, with everything from `ac` on named in the warning.
            builder.warnings.push_back(
                fmt::format("line {}: `{}`: `{}` ignored, only DC, SIN and PULSE sources are simulated", line.line, t[0],
                            join_tokens(t, cursor)));
        }
    }
    ElementKind kind = voltage ? ElementKind(VoltageSource{source}) : ElementKind(CurrentSource{source});
    const auto added = add_element(builder, line, context, std::move(nodes), std::move(kind));
    if (!added) return added.error();
    set_gang(builder, *added, std::move(gang));
    return {};
}

SpiceResult<void> parse_potentiometer(NetlistBuilder& builder, const NetlistLine& line,
                                      const ExpansionContext& context, std::vector<std::size_t> nodes) {
    const auto& t = line.tokens;
    // The name and three nodes make four tokens, so a line of that length has no resistance for
    // t[4] to read.
    if (t.size() == 4) return netlist_error(line.line, "`{}` needs high, wiper, low and a resistance", t[0]);
    const auto resistance = parse_number(t[4], line.line);
    if (!resistance) return resistance.error();
    if (*resistance <= 0) return netlist_error(line.line, "`{}`: resistance must be positive", t[0]);
    Potentiometer pot{*resistance};
    std::optional<std::string> gang;
    const auto assignments = parse_assignments(t, 5, line.line);
    if (!assignments) return assignments.error();
    for (const Assignment& a : *assignments) {
        if (a.name == "taper") {
            const std::string taper = ascii_lower(a.value);
            if (taper == "lin" || taper == "linear" || taper == "b") {
                pot.taper = Taper::lin;
            } else if (taper == "log" || taper == "audio" || taper == "a") {
                pot.taper = Taper::log;
            } else if (taper == "antilog" || taper == "revlog" || taper == "c") {
                pot.taper = Taper::antilog;
            } else {
                return netlist_error(line.line, "unknown taper `{}` (lin, log, antilog)", taper);
            }
        } else if (a.name == "gang") {
            gang = a.value;
        } else if (a.name == "pos") {
            const auto pos = parse_number(a.value, line.line);
            if (!pos) return pos.error();
            // The negated form refuses not-a-number too, which a plain `< 0 || > 1` would let
            // through.
            if (!(*pos >= 0 && *pos <= 1)) return SpiceError::netlist(line.line, "pos must be between 0 and 1");
            pot.position = *pos;
        } else {
            return netlist_error(line.line, "unknown potentiometer parameter `{}`", a.name);
        }
    }
    // Two terminals on one node are accepted, as in a pot wired as a variable resistor; only all
    // three together are refused. This has to run before nodes is moved into add_element.
    if (nodes[0] == nodes[1] && nodes[1] == nodes[2]) {
        return netlist_error(line.line, "`{}` has all three terminals on one node", t[0]);
    }
    const auto added = add_element(builder, line, context, std::move(nodes), pot);
    if (!added) return added.error();
    set_gang(builder, *added, std::move(gang));
    return {};
}

SpiceResult<void> parse_delay(NetlistBuilder& builder, const NetlistLine& line, const ExpansionContext& context,
                              std::vector<std::size_t> nodes) {
    const auto& t = line.tokens;
    const auto assignments = parse_assignments(t, 5, line.line);
    if (!assignments) return assignments.error();
    std::optional<std::string> gang;
    std::optional<std::size_t> sweep;
    std::optional<double> min, max, delay;
    double position = 0.5;
    // The assignments may come in any order, so the loop only collects them. Which combinations
    // are allowed is decided afterwards, when all are known.
    for (const Assignment& a : *assignments) {
        if (a.name == "gang") {
            gang = a.value;
            continue;
        }
        if (a.name == "sweep") {
            // The value of `sweep` is a node name rather than a number, so it has to be handled
            // before parse_number below.
            sweep = resolve_node(builder, context, a.value);
            continue;
        }
        const auto number = parse_number(a.value, line.line);
        if (!number) return number.error();
        if (a.name == "min") {
            min = *number;
        } else if (a.name == "max") {
            max = *number;
        } else if (a.name == "delay") {
            delay = *number;
        } else if (a.name == "pos") {
            if (!(*number >= 0 && *number <= 1)) return SpiceError::netlist(line.line, "pos must be between 0 and 1");
            position = *number;
        } else {
            return netlist_error(line.line, "unknown delay parameter `{}`", a.name);
        }
    }
    Delay element;
    element.position = position;
    // A fixed delay. It has no range to move in, so a gang or a sweep node is refused instead of
    // being silently dropped.
    if (delay && !min && !max && *delay > 0) {
        if (gang || sweep) {
            return SpiceError::netlist(line.line, "only a delay with `min` and `max` can be ganged or swept");
        }
        // A `pos` given with a fixed delay is stored in the element but has no effect on the time.
        element.time = *delay;
    } else if (!delay && min && max && *min > 0 && *min < *max) {
        element.variable = true;
        element.min_time = *min;
        element.max_time = *max;
        // Geometric interpolation: 0 gives min, 1 gives max, and with min 0.01 and max 1 the
        // middle position gives 0.01 * 100^0.5 = 0.1 seconds.
        element.time = *min * std::pow(*max / *min, std::clamp(position, 0.0, 1.0));
        element.swept = sweep.has_value();
    } else {
        // Reached by a mix of both forms, by half a range, and by zero, negative or not-a-number
        // times, for which the comparisons above are false.
        return netlist_error(line.line,
                             "`{}` needs either `delay=<seconds>` or `min=<seconds> max=<seconds>`, positive, min "
                             "below max",
                             t[0]);
    }
    // The sweep node goes after the nodes the caller passed, so their indices do not shift. It has
    // to be appended before nodes is moved away.
    if (element.swept) nodes.push_back(*sweep);
    const auto added = add_element(builder, line, context, std::move(nodes), element);
    if (!added) return added.error();
    set_gang(builder, *added, std::move(gang));
    return {};
}

}  // namespace ondrel::spice
