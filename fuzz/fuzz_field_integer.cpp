// Field texts as signed 32-bit integers: the conversion must agree with a model written the plain way
// (pick the parts apart, then compare the digits with the limits), never throw from tryFieldInteger,
// throw exactly ConversionError quoting the text (at most 60 characters of it) from fieldInteger, and read
// back every value in every form it can be written in.
#include "engine/FieldInteger.h"
#include "fuzz/FuzzSupport.h"

#include <QString>

#include <array>
#include <cstring>
#include <optional>
#include <string>

using murivo::fuzz::finding;

namespace {

// The field integer rules, one at a time: blanks, a sign, a prefix, then only digits of the base, and
// a magnitude that fits the sign. The digits are compared as text, not accumulated.
std::optional<qint64> model(const std::u16string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::u16string rest = text.substr(i);
    int base = 10;
    for (const std::u16string prefix : {u"$", u"x", u"X", u"0x", u"0X"}) {
        if (rest.compare(0, prefix.size(), prefix) == 0) {
            base = 16;
            rest.erase(0, prefix.size());
            break;
        }
    }
    if (rest.empty()) {
        return std::nullopt;
    }
    for (const char16_t c : rest) {
        const bool decimal = c >= u'0' && c <= u'9';
        const bool hex = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!decimal && !(base == 16 && hex)) {
            return std::nullopt;
        }
    }
    const std::size_t firstSignificant = rest.find_first_not_of(u'0');
    const std::u16string digits =
        firstSignificant == std::u16string::npos ? u"0" : rest.substr(firstSignificant);
    if (digits.size() > (base == 10 ? 10u : 8u)) {
        return std::nullopt; // more digits than any 32-bit magnitude has
    }
    qint64 magnitude = 0;
    for (const char16_t c : digits) {
        const int digit = c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10;
        magnitude = magnitude * base + digit; // at most 10 decimal or 8 hex digits: no overflow
    }
    const qint64 value = negative ? -magnitude : magnitude;
    if (value < -2147483648LL || value > 2147483647LL) {
        return std::nullopt;
    }
    return value;
}

// The text a fuzz input stands for. The first byte chooses how the rest is read, so that both dense
// ASCII near the grammar and arbitrary UTF-16 are reached.
QString textOf(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return {};
    }
    const auto* rest = reinterpret_cast<const char*>(data + 1);
    const qsizetype length = qsizetype(size - 1);
    switch (data[0] % 4) {
    case 0:
        return QString::fromLatin1(rest, length);
    case 1:
        return QString::fromUtf8(rest, length);
    case 2: {
        QString text(length / 2, Qt::Uninitialized);
        std::memcpy(text.data(), rest, std::size_t(length / 2) * 2);
        return text;
    }
    default: { // every byte one character of the grammar's alphabet, and a few near it
        static constexpr char alphabet[] = " +-$xX0123456789abcdefABCDEFgG\t.,";
        QString text;
        for (qsizetype i = 0; i < length; ++i) {
            text += QLatin1Char(alphabet[std::uint8_t(rest[i]) % (sizeof(alphabet) - 1)]);
        }
        return text;
    }
    }
}

std::optional<qint32> tryConvert(const QString& text) {
    try {
        return murivo::tryFieldInteger(text);
    } catch (...) {
        finding("tryFieldInteger threw", text);
    }
}

// The message quotes a text of up to 60 UTF-16 units whole; a longer one by its first 60 units and "...",
// or 59 when the 60th and 61st are a surrogate pair.
QString quotedByModel(const QString& text) {
    if (text.size() <= 60) {
        return text;
    }
    const bool pairAtTheCut =
        QChar::isHighSurrogate(text.at(59).unicode()) && QChar::isLowSurrogate(text.at(60).unicode());
    return text.first(pairAtTheCut ? 59 : 60) + QStringLiteral("...");
}

void checkText(const QString& text) {
    const std::optional<qint32> value = tryConvert(text);
    const std::optional<qint64> expected = model(text.toStdU16String());
    if (value.has_value() != expected.has_value() || (value && qint64(*value) != *expected)) {
        finding("tryFieldInteger disagrees with the model",
                QStringLiteral("'%1': %2, model %3")
                    .arg(text, value ? QString::number(*value) : QStringLiteral("none"),
                         expected ? QString::number(*expected) : QStringLiteral("none")));
    }
    try {
        const qint32 converted = murivo::fieldInteger(text);
        if (!value || converted != *value) {
            finding("fieldInteger converted a text that tryFieldInteger refuses", text);
        }
    } catch (const murivo::ConversionError& error) {
        if (value) {
            finding("fieldInteger refused a text that converts", text);
        }
        if (error.message() != QStringLiteral("'%1' is not a valid integer value").arg(quotedByModel(text))) {
            finding("the conversion error does not quote the text", error.message());
        }
    } catch (...) {
        finding("fieldInteger threw something other than ConversionError", text);
    }
}

// Every way of writing a value that must read back as that value, and a few that must not read at all.
void checkRoundTrips(qint32 value, std::uint8_t blanks) {
    const bool negative = value < 0;
    const quint32 magnitude = negative ? quint32(0) - quint32(value) : quint32(value);
    const QString sign = negative ? QStringLiteral("-") : QString();
    const QString lead(blanks % 4, QLatin1Char(' '));
    const QString hex = QString::number(magnitude, 16);
    const std::array<QString, 8> forms{
        QString::number(value),
        lead + QString::number(value),
        lead + (negative ? sign : QStringLiteral("+")) + QString::number(magnitude),
        sign + QStringLiteral("$") + hex.toUpper(),
        lead + sign + QStringLiteral("0x") + hex,
        sign + QStringLiteral("0X") + QStringLiteral("000") + hex.toUpper(),
        sign + QStringLiteral("x") + hex,
        lead + sign + QStringLiteral("X") + hex,
    };
    for (const QString& form : forms) {
        const std::optional<qint32> back = tryConvert(form);
        if (back != value) {
            finding("a written value does not read back", form);
        }
        checkText(form);
    }
    for (const QString& bad : {forms[0] + QLatin1Char(' '), QLatin1Char('\t') + forms[0],
                               forms[0] + QLatin1Char('.'), sign + QStringLiteral("$ ") + hex}) {
        if (tryConvert(bad).has_value()) {
            finding("a text with a stray character converts", bad);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkText(textOf(data, size));
    if (size >= 5) {
        qint32 value = 0;
        std::memcpy(&value, data + 1, sizeof value);
        checkRoundTrips(value, data[0]);
    }
    return 0;
}
