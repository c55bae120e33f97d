#include "app/l10n/text_format.hpp"

#include <QRegularExpression>

#include <cmath>

namespace ondrel::app::text_format {

long long roundHalfAway(double value) {
    return static_cast<long long>(std::round(value));
}

QString decimal(double value, int decimals, bool comma, bool minusSign) {
    QString text = QString::number(value, 'f', decimals);
    // A value that rounds to zero is written without its sign: never "-0.0".
    if (text.startsWith(QLatin1Char('-')) && !text.contains(QRegularExpression(QStringLiteral("[1-9]")))) text.remove(0, 1);
    if (comma) text.replace(QLatin1Char('.'), QLatin1Char(','));
    if (minusSign && text.startsWith(QLatin1Char('-'))) text[0] = QChar(0x2212);
    return text;
}

}  // namespace ondrel::app::text_format
