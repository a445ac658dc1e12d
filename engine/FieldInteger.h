#pragma once

#include "failure/Failure.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace murivo {

// Raised when a field's text is not a whole number: "'%s' is not a valid integer value", quoting the
// text's first 60 characters and "..." when it is longer.
class ConversionError : public Failure {
public:
    explicit ConversionError(const QString& text);
};

// Reads a field's text as a signed 32-bit integer: leading blanks, an optional sign, then decimal
// digits or hexadecimal digits after "$", "x", "X", "0x" or "0X", and nothing after the digits.
std::optional<qint32> tryFieldInteger(QStringView text);

// The same, throwing ConversionError when the text does not convert.
qint32 fieldInteger(const QString& text);

} // namespace murivo
