#include "app/lessons/moment.hpp"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <fmt/format.h>

#include <array>
#include <chrono>

namespace ondrel::app {
namespace {

constexpr std::int64_t microsPerSecond = 1'000'000;
constexpr std::int64_t secondsPerDay = 86'400;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    std::int64_t year;
    int month;
    int day;
};

Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(std::int64_t y, int m) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[static_cast<std::size_t>(m - 1)];
}

// This device's offset from UTC, in seconds, at a UTC instant.
std::int64_t localOffsetAt(std::int64_t utcMillis) {
    return QDateTime::fromMSecsSinceEpoch(utcMillis, Qt::LocalTime).offsetFromUtc();
}

// A small cursor over the text being parsed.
struct Reader {
    std::string_view text;
    std::size_t at = 0;

    bool done() const { return at == text.size(); }
    bool take(char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    std::optional<int> digits(std::size_t count) {
        if (text.size() - at < count) return std::nullopt;
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text[at + i];
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        at += count;
        return value;
    }
    bool nextIsDigit() const { return at < text.size() && text[at] >= '0' && text[at] <= '9'; }
};

}  // namespace

Moment Moment::nowLocal() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return {std::chrono::duration_cast<std::chrono::microseconds>(now).count(), false};
}

std::optional<Moment> Moment::parse(std::string_view text) {
    Reader in{text};
    const auto year = in.digits(4);
    if (!year || !in.take('-')) return std::nullopt;
    const auto month = in.digits(2);
    if (!month || !in.take('-')) return std::nullopt;
    const auto day = in.digits(2);
    if (!day || *month < 1 || *month > 12 || *day < 1 || *day > daysIn(*year, *month)) return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    std::int64_t fraction = 0;  // microseconds
    if (in.take('T') || in.take('t') || in.take(' ')) {
        const auto h = in.digits(2);
        if (!h || !in.take(':')) return std::nullopt;
        const auto m = in.digits(2);
        if (!m) return std::nullopt;
        hour = *h;
        minute = *m;
        if (in.take(':')) {
            const auto s = in.digits(2);
            if (!s) return std::nullopt;
            second = *s;
            if (in.take('.') || in.take(',')) {
                if (!in.nextIsDigit()) return std::nullopt;
                std::int64_t scale = 100'000;
                while (in.nextIsDigit()) {
                    fraction += (in.text[in.at] - '0') * scale;
                    scale /= 10;
                    ++in.at;
                }
            }
        }
        if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    }
    const std::int64_t wall =
        (daysFromCivil(*year, *month, *day) * secondsPerDay + hour * 3600 + minute * 60 + second) * microsPerSecond +
        fraction;
    if (in.done()) {
        // A local wall time: the instant at which this device's clock showed it.
        const QDateTime local(QDate(*year, *month, *day), QTime(hour, minute, second), Qt::LocalTime);
        const std::int64_t offset = local.isValid() ? local.offsetFromUtc() : 0;
        return Moment{wall - offset * microsPerSecond, false};
    }
    if (in.take('Z') || in.take('z')) {
        if (!in.done()) return std::nullopt;
        return Moment{wall, true};
    }
    int sign = 0;
    if (in.take('+')) sign = 1;
    else if (in.take('-')) sign = -1;
    if (sign == 0) return std::nullopt;
    const auto zoneHours = in.digits(2);
    if (!zoneHours) return std::nullopt;
    int zoneMinutes = 0;
    if (!in.done()) {
        in.take(':');
        const auto m = in.digits(2);
        if (!m || !in.done()) return std::nullopt;
        zoneMinutes = *m;
    }
    if (*zoneHours > 23 || zoneMinutes > 59) return std::nullopt;
    return Moment{wall - sign * (*zoneHours * 3600 + zoneMinutes * 60) * microsPerSecond, true};
}

std::string Moment::iso() const {
    std::int64_t wall = micros;
    if (!utc) wall += localOffsetAt(floorDiv(micros, 1000)) * microsPerSecond;
    const std::int64_t seconds = floorDiv(wall, microsPerSecond);
    const std::int64_t within = wall - seconds * microsPerSecond;
    const std::int64_t days = floorDiv(seconds, secondsPerDay);
    const std::int64_t ofDay = seconds - days * secondsPerDay;
    const Civil date = civilFromDays(days);
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}", date.year, date.month, date.day,
                                   ofDay / 3600, ofDay / 60 % 60, ofDay % 60, within / 1000);
    if (within % 1000 != 0) text += fmt::format("{:03}", within % 1000);
    if (utc) text += 'Z';
    return text;
}

}  // namespace ondrel::app
