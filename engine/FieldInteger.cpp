#include "engine/FieldInteger.h"

namespace murivo {

namespace {

// A field can hold a pasted megabyte; the message quotes no more than this of it.
constexpr qsizetype quotedCharacters = 60;

// The text as the message quotes it: all of it, or its first 60 characters and "..." (one character
// fewer when the cut would split a surrogate pair).
QString quoted(const QString& text) {
    if (text.size() <= quotedCharacters) {
        return text;
    }
    qsizetype cut = quotedCharacters;
    if (text[cut - 1].isHighSurrogate() && text[cut].isLowSurrogate()) {
        --cut;
    }
    return text.left(cut) + QStringLiteral("...");
}

} // namespace

ConversionError::ConversionError(const QString& text)
    : Failure(QStringLiteral("'%1' is not a valid integer value").arg(quoted(text))) {}

std::optional<qint32> tryFieldInteger(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' ')) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n &&
        (text[i] == QLatin1Char('$') || text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'))) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i == n) {
        return std::nullopt; // no digits at all
    }
    // The magnitude may reach 2^31 only for a negative number.
    const quint64 limit = negative ? quint64(1) << 31 : (quint64(1) << 31) - 1;
    quint64 value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (base == 16 && c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (base == 16 && c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * quint64(base) + quint64(digit);
        if (value > limit) {
            return std::nullopt;
        }
    }
    return negative ? qint32(-qint64(value)) : qint32(value);
}

qint32 fieldInteger(const QString& text) {
    const std::optional<qint32> value = tryFieldInteger(text);
    if (!value) {
        throw ConversionError(text);
    }
    return *value;
}

} // namespace murivo
