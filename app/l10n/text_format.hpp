#pragma once

// Number writing shared by the text groups.

#include <QString>

namespace ondrel::app::text_format {

// Rounds to the nearest whole number, halves away from zero.
long long roundHalfAway(double value);

// `value` with a fixed number of decimals. `comma` writes a decimal comma in place of the point;
// `minusSign` writes a negative value with U+2212 in place of the hyphen-minus.
QString decimal(double value, int decimals, bool comma, bool minusSign);

}  // namespace ondrel::app::text_format
