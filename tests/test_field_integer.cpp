// Field texts become signed 32-bit integers the way the window's fields are read.
#include "engine/FieldInteger.h"

#include <QTest>

using namespace murivo;

// Checks the two ways to convert a field text against each other and then the wording of the
// error. tryFieldInteger answers with an empty optional where fieldInteger throws ConversionError,
// so the same rows are put to both. The message in that error is compared whole, and errorBoxText
// is checked for what it adds to the end. QTest runs a test once for each row of the function that
// has its name with _data added.
class TestFieldInteger : public QObject {
    Q_OBJECT
private slots:
    void converts_data();
    void converts();
    void refuses_data();
    void refuses();
    void errorMessageQuotesTheText();
    void errorMessageKeepsEveryCharacter_data();
    void errorMessageKeepsEveryCharacter();
    void errorMessageQuotesAtMostSixtyCharacters_data();
    void errorMessageQuotesAtMostSixtyCharacters();
    void errorBoxAddsAFullStopAfterLettersAndDigits_data();
    void errorBoxAddsAFullStopAfterLettersAndDigits();
};

void TestFieldInteger::converts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("red") << "255" << 255;
    QTest::newRow("white") << "16777215" << 16777215;
    // Blanks are skipped in front only; "12 " is among the refused texts.
    QTest::newRow("leading blanks") << "   12" << 12;
    QTest::newRow("plus") << "+5" << 5;
    QTest::newRow("minus") << "-200" << -200;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("dollar hex") << "$FF" << 255;
    QTest::newRow("x hex") << "xff" << 255;
    QTest::newRow("X hex") << "XfF" << 255;
    QTest::newRow("0x hex") << "0x1F" << 31;
    QTest::newRow("0X hex") << "0X1f" << 31;
    // The sign comes before the prefix, and 10 in hex is 16, so the value is -16. The other order,
    // "0x-1", is refused.
    QTest::newRow("signed hex") << "-$10" << -16;
    QTest::newRow("blanks then signed hex") << "  +0x10" << 16;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    // 2147483648 does not fit an int, so the literal is made as long long and narrowed after the
    // minus is applied.
    QTest::newRow("smallest") << "-2147483648" << int(-2147483648LL);
    QTest::newRow("largest hex") << "$7FFFFFFF" << 2147483647;
    // The magnitude 80000000 in hex is one more than the largest int and is accepted only with a
    // minus. Without it the text is refused, not taken as the bits of a negative number.
    QTest::newRow("smallest hex") << "-$80000000" << int(-2147483648LL);
}

void TestFieldInteger::converts() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(tryFieldInteger(text), std::optional<qint32>(value));
    QCOMPARE(fieldInteger(text), value);
}

void TestFieldInteger::refuses_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "   ";
    QTest::newRow("sign only") << "-";
    QTest::newRow("dollar only") << "$";
    QTest::newRow("0x only") << "0x";
    QTest::newRow("trailing blank") << "12 ";
    QTest::newRow("blank after sign") << "- 5";
    QTest::newRow("blank after dollar") << "$ 5";
    QTest::newRow("tab is not a blank") << "\t5";
    QTest::newRow("decimal point") << "1.5";
    QTest::newRow("exponent") << "1e3";
    QTest::newRow("letters") << "abc";
    // Without $, x or 0x the text is decimal, so letters are not digits. A prefix counts at the
    // start only, which is why "5x" fails too.
    QTest::newRow("hex digits without prefix") << "FF";
    QTest::newRow("trailing letter") << "5x";
    QTest::newRow("sign after prefix") << "0x-1";
    QTest::newRow("one above the largest") << "2147483648";
    QTest::newRow("one below the smallest") << "-2147483649";
    QTest::newRow("unsigned colour index of nothing") << "4294967295";
    QTest::newRow("hex above the largest") << "$80000000";
    // Must not turn into -1, although those are its 32 bits.
    QTest::newRow("all bits hex") << "$FFFFFFFF";
    // Too long for 64 bits as well, so a conversion that adds up digits must notice the overflow
    // before the sum wraps round to something that looks valid.
    QTest::newRow("very long") << "99999999999999999999999999";
    // This and the next row are a five in another script. Qt's own digit test accepts both, so the
    // conversion has to compare with 0 to 9 itself.
    QTest::newRow("fullwidth digit") << QString::fromUtf8("\xef\xbc\x95");
    QTest::newRow("arabic-indic digit") << QString::fromUtf8("\xd9\xa5");
}

void TestFieldInteger::refuses() {
    QFETCH(QString, text);
    QCOMPARE(tryFieldInteger(text), std::nullopt);
    QVERIFY_THROWS_EXCEPTION(ConversionError, fieldInteger(text));
}

void TestFieldInteger::errorMessageQuotesTheText() {
    try {
        fieldInteger(QStringLiteral("12a"));
        // The line after this is reached only if nothing was thrown.
        QFAIL("no error");
    } catch (const ConversionError& error) {
        QCOMPARE(error.message(), QStringLiteral("'12a' is not a valid integer value"));
        // The error itself carries no full stop; it is added when the text is made ready for the
        // box.
        QCOMPARE(errorBoxText(error.message()), QStringLiteral("'12a' is not a valid integer value."));
    }
    try {
        // A null string is quoted like an empty one, as two quotes with nothing between.
        fieldInteger(QString());
        QFAIL("no error");
    } catch (const ConversionError& error) {
        QCOMPARE(error.message(), QStringLiteral("'' is not a valid integer value"));
    }
}

void TestFieldInteger::errorMessageKeepsEveryCharacter_data() {
    QTest::addColumn<QString>("text");
    // The length is given because fromUtf16 would otherwise stop at the first NUL and the row
    // would test "1" alone.
    QTest::newRow("NUL inside") << QString::fromUtf16(u"1\u00002", 3);
    QTest::newRow("NUL first") << QString::fromUtf16(u"\u0000\u0005", 2);
    // Half of a surrogate pair has no valid UTF-8 form, so a message that passed through UTF-8 on
    // its way would come back changed.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("5");
    QTest::newRow("letters beyond Latin-1") << QString::fromUtf8("\xd0\x96\xe2\x82\xac");
}

void TestFieldInteger::errorMessageKeepsEveryCharacter() {
    QFETCH(QString, text);
    try {
        fieldInteger(text);
        QFAIL("no error");
    } catch (const ConversionError& error) {
        const QString expected = QLatin1Char('\'') + text + QStringLiteral("' is not a valid integer value");
        QCOMPARE(error.message(), expected);
        QCOMPARE(messageOf(error), expected); // what the error box is given
    }
}

void TestFieldInteger::errorMessageQuotesAtMostSixtyCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    // The x at the end makes sure that the text is refused; 59 sevens and the x are exactly the
    // limit.
    const QString sixty = QString(59, QLatin1Char('7')) + QLatin1Char('x');
    QTest::newRow("60 characters, whole") << sixty << sixty;
    QTest::newRow("61 characters, cut") << sixty + QLatin1Char('y') << sixty + QStringLiteral("...");
    QTest::newRow("a pasted megabyte") << QString(qsizetype(1) << 20, QLatin1Char('9')) + QLatin1Char('!')
                                       << QString(60, QLatin1Char('9')) + QStringLiteral("...");
    // U+1F600 is two UTF-16 units; a cut between them would leave half a character.
    const QString face = QString::fromUtf8("\xf0\x9f\x98\x80");
    // The face takes units 60 and 61, so the cut after 60 would split it. It is dropped and 59
    // characters are quoted.
    QTest::newRow("a pair across the cut is left out whole")
        << QString(59, QLatin1Char('a')) + face + QStringLiteral("bc")
        << QString(59, QLatin1Char('a')) + "...";
    // Here the face takes units 59 and 60 and ends right at the limit, so only "bc" is lost.
    QTest::newRow("a pair before the cut is kept")
        << QString(58, QLatin1Char('a')) + face + QStringLiteral("bc")
        << QString(58, QLatin1Char('a')) + face + "...";
}

void TestFieldInteger::errorMessageQuotesAtMostSixtyCharacters() {
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    try {
        fieldInteger(text);
        QFAIL("no error");
    } catch (const ConversionError& error) {
        QCOMPARE(error.message(),
                 QLatin1Char('\'') + quoted + QStringLiteral("' is not a valid integer value"));
    }
}

void TestFieldInteger::errorBoxAddsAFullStopAfterLettersAndDigits_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Can only modify an image if it contains a bitmap"
                            << "Can only modify an image if it contains a bitmap.";
    QTest::newRow("digit") << "Error 5"
                           << "Error 5.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("closing bracket") << "Unknown picture file extension (.xyz)"
                                     << "Unknown picture file extension (.xyz)";
    // What decides is how the last character sorts against the full stop, 0x2E. The quote is 0x27
    // and the bracket above 0x29, so both stay as they are.
    QTest::newRow("quote sorts before the full stop") << "'x'"
                                                      << "'x'";
    // The slash is 0x2F, just behind the full stop, and gets one although it is neither letter nor
    // digit.
    QTest::newRow("slash sorts after it") << "a/"
                                          << "a/.";
    // There is no last character to look at, so nothing may be added.
    QTest::newRow("empty") << ""
                           << "";
}

void TestFieldInteger::errorBoxAddsAFullStopAfterLettersAndDigits() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(errorBoxText(message), shown);
}

// No application object is created; these tests work on strings alone.
QTEST_APPLESS_MAIN(TestFieldInteger)
#include "test_field_integer.moc"
