// The About box: the file version text of its own executable and of other files, the layout of its
// controls, the credits scroller, one box for every press of "About", and dragging the box by
// its surface with a real pointer on a private X server.
//
// This test program is itself stamped with file version 2.10.0.7, so the box it builds shows that.
#include "About/About.h"
#include "About/AboutLabel.h"
#include "About/DateLabel.h"
#include "About/HTMLCredit.h"
#include "frm_Main/frm_Main.h"
#include "platform/fake/FakeSystem.h"
#include "resources/Resources.h"
#include "tests/support/ElfFiles.h"
#include "tests/support/QtX11.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <QtTest>

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>

using namespace murivo::test;

namespace {

// The root position of an X window, as the server has it.
QPoint rootPosition(const murivo::test::XClient& client, xcb_window_t window) {
    // The server itself is asked where the window's own (0, 0) lies in root coordinates, so the
    // answer does not rest on what Qt believes and holds even if a window manager has put the
    // window inside a frame.
    xcb_connection_t* c = client.connection();
    // xcb allocates replies with malloc and leaves them to the caller, hence std::free as the
    // deleter.
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> reply(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, client.root(), 0, 0),
                                        nullptr),
        &std::free);
    // No reply comes back when the request fails, for instance for a window that is gone. The
    // position (-1, -1) then fails the caller's comparison instead of dereferencing null.
    return reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
}

// Lets the box take in everything the X server has sent it so far.
void settle() {
    // One round is not enough: handling an event can send new requests, whose answers arrive as
    // further events. Each round waits for the server, delivers what Qt has posted, then handles
    // events for at most about 20 ms.
    for (int i = 0; i < 5; ++i) {
        murivo::test::syncQtConnection();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Pixels of a picture that are not the background colour.
int inkIn(const QImage& image, QRgb background) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The mask drops the alpha byte, so a grabbed pixel and a palette colour compare by
            // red, green and blue alone.
            ink += (image.pixel(x, y) & 0xffffff) != (background & 0xffffff) ? 1 : 0;
        }
    }
    return ink;
}

// Pixels of a rectangle that are clearly of the given pure colour (red or blue), text edges aside.
int pixelsNear(const QImage& image, const QRect& rect, const QColor& colour) {
    int count = 0;
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence <=. The
    // rectangle must lie within the image, because QImage::pixel() has no valid result outside it;
    // an empty one counts 0.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            // Each channel may be off by up to 59. Against pure red, (200, 50, 50) counts, being
            // 55, 50 and 50 away, while (190, 0, 0) does not, being 65 away in red.
            if (std::abs(c.red() - colour.red()) < 60 && std::abs(c.green() - colour.green()) < 60 &&
                std::abs(c.blue() - colour.blue()) < 60) {
                ++count;
            }
        }
    }
    return count;
}

// These two serve both as the exact palette colours expected of the labels and as the targets of
// the tolerant pixel counts.
const QColor red(255, 0, 0);
const QColor blue(0, 0, 255);

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row; the counting helpers at the
// end are not slots, so they are not taken for tests.
class TestAbout : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. The tests that count boxes expect exactly
    // 1, so a box left over from an earlier test has to be noticed here.
    void init() { QCOMPARE(aboutBoxes(), 0); }

    // ---- The file version ----

    void theBoxShowsTheVersionOfItsOwnExecutable() {
        // This test program was built with 2.10.0.7: the box reads the running executable's file.
        QCOMPARE(TAboutBox::FileVersionText(), QStringLiteral("2.10.0.7"));
        TAboutBox box;
        QCOMPARE(box.Version->text(), QStringLiteral("2.10.0.7"));
        QCOMPARE(box.ProductName->text(), QStringLiteral("Murivo"));
        // The label's width must belong to the version text itself, so it has to be sized after
        // that text is set, not from a placeholder.
        QCOMPARE(box.Version->width(), box.Version->sizeHint().width());
    }

    // The version text of other files: the four numbers dotted, or "unknown" for a file that carries
    // none (what the reader finds in which file is checked beside it, in test_elf_version).
    void versionTextsOfFiles_data() {
        // The first column is a key that versionTextsOfFiles() turns into a real path; it also
        // names the file made in the temporary folder.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the built program") << "program" << MURIVO_FILE_VERSION;
        // 65535 is the largest value of a 16-bit number, so this row would show a part being cut
        // short or read as signed (-1).
        QTest::newRow("largest numbers") << "largest"
                                         << "65535.65535.65535.65535";
        QTest::newRow("a damaged version record") << "damaged"
                                                  << "unknown";
        QTest::newRow("no executable") << "text"
                                       << "unknown";
        QTest::newRow("a folder") << "folder"
                                  << "unknown";
        QTest::newRow("no such file") << "missing"
                                      << "unknown";
    }
    void versionTextsOfFiles() {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // The path starts out as a file that does not exist yet. The branches below write it or
        // point the path elsewhere; "missing" matches none of them, and so stays a path with
        // nothing behind it.
        QString path = dir.filePath(file);
        if (file == u"program") {
            path = QStringLiteral(MURIVO_EXECUTABLE);
        } else if (file == u"largest") {
            QVERIFY(writeWhole(path, makeElf({.numbers = {65535, 65535, 65535, 65535}})));
        } else if (file == u"damaged") {
            QVERIFY(writeWhole(path, makeElf({.damage = ElfDamage::BadRecordMagic})));
        } else if (file == u"text") {
            QVERIFY(writeWhole(path, "just some text, not a program\n"));
        } else if (file == u"folder") {
            path = dir.path();
        }
        QCOMPARE(TAboutBox::fileVersionTextOf(path), expected);
    }

    // ---- The box ----

    void theWindow() {
        TAboutBox box;
        QCOMPARE(box.objectName(), QStringLiteral("AboutBox"));
        QCOMPARE(box.windowTitle(), QStringLiteral("About"));
        QCOMPARE(box.size(), QSize(535, 343));
        // With the minimum and the maximum both equal to the size, the window cannot be resized by
        // the user or by a window manager.
        QCOMPARE(box.minimumSize(), QSize(535, 343));
        QCOMPARE(box.maximumSize(), QSize(535, 343));
        QVERIFY(!box.isModal());
        const Qt::WindowFlags flags = box.windowFlags();
        QVERIFY(flags & Qt::WindowTitleHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!box.isSizeGripEnabled());
        QCOMPARE(box.font().family(), murivo::resources::msSansSerif8().family());
        QCOMPARE(box.font().pixelSize(), 11);
        QCOMPARE(box.windowOpacity(), 1.0);

        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QRect screen = box.screen()->geometry();
        // On the default 1600 by 1000 screen this is (532, 328): (1600 - 535) / 2 is 532.5 and
        // (1000 - 343) / 2 is 328.5, both rounded down by integer division. The box is placed when
        // shown, so the check has to follow show().
        QCOMPARE(box.pos(),
                 screen.topLeft() + QPoint((screen.width() - 535) / 2, (screen.height() - 343) / 2));
        // Asked a second time because showing a dialog in another way, as exec() does, would make
        // it modal.
        QVERIFY(!box.isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry"); // an empty size: sized to its content
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        QTest::newRow("ProductName") << "ProductName" << QRect(200, 8, 313, 43) << "Murivo"
                                     << "title";
        QTest::newRow("lbldeveloped") << "lbldeveloped" << QRect(200, 57, 0, 0) << "Developed By:"
                                      << "heading";
        QTest::newRow("Label2") << "Label2" << QRect(290, 57, 0, 0) << "Murivo developers"
                                << "value";
        QTest::newRow("lblcontact") << "lblcontact" << QRect(200, 89, 0, 0) << "Contact:"
                                    << "heading";
        QTest::newRow("txt_Email") << "txt_Email" << QRect(290, 89, 0, 0) << "murivo@example.org"
                                   << "link";
        QTest::newRow("Label4") << "Label4" << QRect(200, 121, 0, 0) << "Version:"
                                << "heading";
        QTest::newRow("Version") << "Version" << QRect(290, 121, 0, 0) << "2.10.0.7"
                                 << "value";
        QTest::newRow("Label1") << "Label1" << QRect(200, 150, 0, 0) << "Vestrel Last Modified:"
                                << "heading";
        // Unlike the other values this label has a fixed size, which is what makes it shorten a
        // text that is too long; see dateLabel().
        QTest::newRow("DateLabel1") << "DateLabel1" << QRect(340, 150, 154, 13)
                                    << "21 January 2009 @ 05:20 pm"
                                    << "value";
        QTest::newRow("Comments") << "Comments" << QRect(200, 180, 0, 0) << "Comments"
                                  << "heading";
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(QString, kind);
        TAboutBox box;
        auto* label = box.findChild<QLabel*>(name);
        QVERIFY(label != nullptr);
        // A direct child has its position in the box's own coordinates, which the geometry checks
        // here and the pixel checks in theBoxOnTheScreen() rely on.
        QCOMPARE(label->parentWidget(), &box);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->pos(), geometry.topLeft());
        // A rectangle such as QRect(290, 57, 0, 0) is empty but still has its top left corner, so
        // the position is checked for every row and the fixed size just for those that give one.
        if (!geometry.isEmpty()) {
            QCOMPARE(label->size(), geometry.size());
        } else {
            QCOMPARE(label->size(), label->sizeHint()); // sized to its text
            QVERIFY(label->height() >= QFontMetrics(label->font()).height());
        }
        const QColor colour = label->palette().color(QPalette::WindowText);
        const QFont font = label->font();
        if (kind == u"heading") {
            QCOMPARE(font.family(), murivo::resources::msSansSerif8().family());
            QCOMPARE(font.pixelSize(), 11);
            QVERIFY(font.bold());
            QCOMPARE(colour, red);
        } else if (kind == u"value") {
            QCOMPARE(font.family(), murivo::resources::msSansSerif8().family());
            QCOMPARE(font.pixelSize(), 11);
            QVERIFY(!font.bold());
            QCOMPARE(colour, blue);
        } else if (kind == u"link") {
            QCOMPARE(font.family(), murivo::resources::tahoma8().family());
            QCOMPARE(font.pixelSize(), 11);
            QVERIFY(font.underline());
            QVERIFY(!font.bold());
            QCOMPARE(colour, blue);
            QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
            QCOMPARE(label->toolTip(), QStringLiteral("Click here to email"));
        } else {
            QVERIFY(font.bold());
            // QFontInfo tells the pixel size the font resolves to. QFont::pixelSize() would give
            // -1 for a font whose size was set in points.
            QCOMPARE(QFontInfo(font).pixelSize(), 17);
            QCOMPARE(colour, blue);
            QVERIFY(label->wordWrap());
            QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        }
        // Nothing sticks out of the box or into the column of values.
        QVERIFY(QRect(0, 0, 535, 343).contains(label->geometry()));
        if (kind == u"heading") {
            // right() is the last column inside the label. A heading at 200 beside the column at
            // 290 may thus be at most 90 pixels wide: its right edge is then 289. The longer
            // heading of Label1 has its value further right, at 340.
            const int valueColumn = name == u"Label1" ? 340 : 290;
            QVERIFY2(label->geometry().right() < valueColumn, qPrintable(QString::number(label->width())));
        }
    }

    void picturesAndCredits() {
        TAboutBox box;
        QCOMPARE(box.ProgramIcon->objectName(), QStringLiteral("ProgramIcon"));
        QCOMPARE(box.ProgramIcon->geometry(), QRect(40, 16, 128, 128));
        const QImage picture = box.ProgramIcon->pixmap().toImage();
        QCOMPARE(picture.size(), QSize(128, 128));
        QVERIFY(picture.hasAlphaChannel());
        QCOMPARE(qAlpha(picture.pixel(0, 0)), 0); // the corners are see-through
        QCOMPARE(box.HTMLCredit1->objectName(), QStringLiteral("HTMLCredit1"));
        QCOMPARE(box.HTMLCredit1->geometry(), QRect(200, 208, 313, 114));
    }

    void headingsAreDrawnBold() {
        // Whatever the font engine can do, a heading carries more ink than the same text in regular.
        TAboutBox box;
        for (QLabel* heading : {box.lbldeveloped, box.lblcontact, box.Label4, box.Label1, box.Comments}) {
            // The copy has the same text, size and font apart from the weight, so a difference in
            // ink comes from the bold. Its colour does not matter, since inkIn() counts whatever
            // differs from the background.
            murivo::AboutLabel regular(heading->text());
            QFont font = heading->font();
            font.setBold(false);
            regular.setFont(font);
            regular.resize(heading->size());
            const QRgb background = box.palette().color(QPalette::Window).rgb();
            QVERIFY2(inkIn(heading->grab().toImage(), background) >
                         inkIn(regular.grab().toImage(), background),
                     qPrintable(heading->objectName()));
        }
    }

    void emailAddress() {
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QLabel* email = box.txt_Email;
        // Sending the help event directly spares the test a real pointer and the delay before a
        // tooltip opens. The event needs the same point twice, in the label's coordinates and in
        // the screen's.
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), email->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(email, &help);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Click here to email"));
        // The tooltip is shared by the whole application, so it is taken down before the test goes
        // on.
        QToolTip::hideText();
        // A click does nothing: the text stays, the box stays where it is and open.
        const QPoint where = box.pos();
        QTest::mouseClick(email, Qt::LeftButton);
        QCOMPARE(email->text(), QStringLiteral("murivo@example.org"));
        QCOMPARE(box.pos(), where);
        QVERIFY(box.isVisible());
    }

    void dateLabel() {
        TAboutBox box;
        murivo::DateLabel* date = box.DateLabel1;
        QCOMPARE(date->shownText(), QStringLiteral("21 January 2009 @ 05:20 pm"));
        QCOMPARE(date->alignment() & Qt::AlignVertical_Mask, Qt::AlignVCenter);
        QVERIFY(date->findChildren<QTimer*>().isEmpty()); // no clock behind it
        QVERIFY(!date->wordWrap());

        murivo::DateLabel longer(QStringLiteral("21 January 2009 @ 05:20 pm, and then some more words"));
        longer.setFont(date->font());
        // The longer text gets the font and the 154 pixels of the real label, so it is shortened
        // under the same conditions.
        longer.resize(date->size());
        const QString shown = longer.shownText();
        QVERIFY2(shown.endsWith(QStringLiteral("...")), qPrintable(shown));
        QVERIFY(shown.startsWith(QStringLiteral("21 January 2009")));
        QVERIFY(QFontMetrics(longer.font()).horizontalAdvance(shown) <= longer.width());
        // and as much of the text as fits: one more character would not.
        const QString start = shown.chopped(3);
        // With the three dots chopped off, the length of what is left is also the index of the
        // first character dropped. Adding that character back, dots included, must exceed the
        // width; otherwise the label has cut more than it had to.
        QVERIFY(QFontMetrics(longer.font())
                    .horizontalAdvance(start + longer.text().at(start.size()) + QStringLiteral("...")) >
                longer.width());
    }

    // ---- The credits ----

    void creditLines() {
        TAboutBox box;
        const QStringList lines = box.HTMLCredit1->lines();
        // A failed QCOMPARE returns from the test, so the loop below can index lines up to 13
        // without a check of its own.
        QCOMPARE(lines.size(), 14);
        // The anchors make each pattern cover the whole line. Where " +" stands any number of
        // blanks will do; where blanks are written out, their exact number counts.
        const QString expected[14] = {
            QStringLiteral("^Developers: +Murivo developers<BR><BR>$"),
            QStringLiteral("^$"),
            QStringLiteral("^Testers: +Murivo developers<BR><BR>$"),
            QStringLiteral("^$"),
            QStringLiteral("^Description:      Murivo<BR>$"),
            QStringLiteral("^                         <BR><BR>$"),
            QStringLiteral("^$"),
            QStringLiteral("^Creation:          January 21, 2009<BR><BR>$"),
            QStringLiteral("^$"),
            QStringLiteral("^Version:           1\\.0<BR><BR>$"),
            QStringLiteral("^$"),
            QStringLiteral(
                "^Email: +<a href=\"mailto:murivo@example\\.org\">murivo@example\\.org</a><BR><BR>$"),
            QStringLiteral("^$"),
            QStringLiteral(
                "^Web: +<a href=\"https://murivo\\.example\\.org\">https://murivo\\.example\\.org</a>$"),
        };
        for (int i = 0; i < 14; ++i) {
            QVERIFY2(QRegularExpression(expected[i]).match(lines[i]).hasMatch(),
                     qPrintable(QStringLiteral("line %1: '%2'").arg(i + 1).arg(lines[i])));
        }
        // Each "<BR>" breaks the line; the line ends of the list do not.
        const QString plain = box.HTMLCredit1->document().toPlainText();
        // The 14 lines hold 13 "<BR>" in all. Were the line ends between the entries to count as
        // well, there would be 13 breaks more, 26 in total. Three kinds of separator are added up
        // so that the form a break takes in the plain text does not matter.
        QCOMPARE(plain.count(QChar::LineSeparator) + plain.count(u'\n') +
                     plain.count(QChar::ParagraphSeparator),
                 lines.join(QString()).count(QStringLiteral("<BR>")));
        QVERIFY(plain.contains(QStringLiteral("Description:      Murivo"))); // blanks are kept
    }

    void creditsStepOnePixelAndLoop() {
        // This scroller is not shown, so its timer does not run and tick() is the one thing that
        // moves the offset.
        murivo::HTMLCredit credits;
        credits.setLines(murivo::aboutCredits());
        credits.resize(313, 114);
        QCOMPARE(credits.offset(), 0);
        const int cycle = credits.cycleLength();
        QVERIFY(cycle > 114 + 100); // the box's height and the whole text
        credits.tick();
        QCOMPARE(credits.offset(), 1);
        // One step was made above, so 41 more lead to 42.
        for (int i = 0; i < 41; ++i) {
            credits.tick();
        }
        QCOMPARE(credits.offset(), 42);
        // Offsets run from 0 to cycle - 1; the step from the last one wraps to 0 instead of
        // reaching cycle.
        credits.setOffset(cycle - 1);
        credits.tick();
        QCOMPARE(credits.offset(), 0);
        // A whole pass of steps ends where it started.
        for (int i = 0; i < cycle; ++i) {
            credits.tick();
        }
        QCOMPARE(credits.offset(), 0);
    }

    void creditsAreDrawnOnePixelHigherEachStep() {
        TAboutBox box;
        murivo::HTMLCredit* credits = box.HTMLCredit1;
        const QRgb background = box.palette().color(QPalette::Window).rgb();
        // Three stages of a pass: at 20 the text is just coming in at the bottom, at 114 it has
        // climbed by the full height of the box, and at 200 its first lines have left at the top.
        for (const int offset : {20, 114, 200}) {
            credits->setOffset(offset);
            const QImage before = credits->grab().toImage();
            credits->tick();
            const QImage after = credits->grab().toImage();
            QVERIFY(inkIn(before, background) > 0);
            // Row y after the step must equal row y + 1 before it, byte for byte. The last row is
            // left out because its content has newly come in from below and has nothing to be
            // compared with.
            for (int y = 0; y + 1 < before.height(); ++y) {
                QVERIFY2(std::equal(after.constScanLine(y), after.constScanLine(y) + after.bytesPerLine(),
                                    before.constScanLine(y + 1)),
                         qPrintable(QStringLiteral("offset %1, row %2").arg(offset).arg(y)));
            }
        }
        // Once the text has left at the top the box is empty until it comes in again from below.
        credits->setOffset(0);
        QCOMPARE(inkIn(credits->grab().toImage(), background), 0);
        credits->setOffset(credits->cycleLength() - 1);
        QCOMPARE(inkIn(credits->grab().toImage(), background), 0);
        // but the pass ends soon after the last line, underline included, has gone.
        credits->setOffset(credits->cycleLength() - 5);
        // Ink at five before the end and none at one before it means that the last line leaves
        // within those few steps, so the pass has no long blank stretch.
        QVERIFY(inkIn(credits->grab().toImage(), background) > 0);
        credits->setOffset(credits->cycleLength() - 1);
        credits->tick();
        QCOMPARE(credits->offset(), 0);
    }

    void creditsScrollByThemselvesWhileShown() {
        TAboutBox box;
        const QTimer& timer = box.HTMLCredit1->scrollTimer();
        QCOMPARE(timer.interval(), 75);
        QVERIFY(!timer.isActive());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(timer.isActive());
        const int start = box.HTMLCredit1->offset();
        // Two steps are asked for, about 150 ms at this interval. A single one could also come
        // from a timer that fires just once.
        QTRY_VERIFY(box.HTMLCredit1->offset() > start + 1);
        box.hide();
        QVERIFY(!timer.isActive());
    }

    void creditLinks_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("e-mail") << "mailto:murivo@example.org";
        QTest::newRow("web") << "https://murivo.example.org";
    }
    void creditLinks() {
        QFETCH(QString, target);
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        murivo::HTMLCredit* credits = box.HTMLCredit1;
        // Find the link somewhere along one pass.
        std::optional<QPoint> found;
        // Steps of 40 are well below the box's height of 114, so a line cannot pass between two
        // looks. Once the link is found all three loops end with the offset left where it is,
        // which the tooltip and the colour check below need.
        for (int offset = 0; offset < credits->cycleLength() && !found; offset += 40) {
            credits->setOffset(offset);
            for (int y = 0; y < credits->height() && !found; y += 2) {
                for (int x = 0; x < credits->width() && !found; x += 2) {
                    if (credits->anchorAt({x, y}) == target) {
                        found = QPoint(x, y);
                    }
                }
            }
        }
        QVERIFY(found.has_value());
        QHelpEvent help(QEvent::ToolTip, *found, credits->mapToGlobal(*found));
        QApplication::sendEvent(credits, &help);
        QTRY_COMPARE(QToolTip::text(), target);
        QToolTip::hideText();
        // Drawn blue.
        const QImage drawn = credits->grab().toImage();
        // The band reaches 6 rows above and below the point found, as the credits go on scrolling
        // while the tooltip is awaited. For y = 2 it starts at row 0 rather than -4, and the
        // intersection below cuts what would pass the bottom of the image.
        const QRect around(0, std::max(0, found->y() - 6), credits->width(), 13);
        QVERIFY(pixelsNear(drawn, around.intersected(drawn.rect()), blue) > 10);
        // No tooltip where there is no link.
        QCOMPARE(credits->anchorAt({credits->width() - 2, 1}), QString());
    }

    // ---- One box for every press of "About" ----

    void theAboutButtonShowsOneBox() {
        murivo::platform::fake::FakeSystem system;
        TMain main(system);
        TAboutBox aboutBox;
        main.setAboutBox(&aboutBox);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // A QPointer turns null when its object is destroyed, so the checks on it below tell a
        // hidden box from a deleted one.
        QPointer<TAboutBox> box(&aboutBox);
        QTest::mouseClick(main.btn_About, Qt::LeftButton);
        // The second press comes while the box is already open; the count must stay at 1, hidden
        // boxes included.
        QTest::mouseClick(main.btn_About, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(&aboutBox));
        QCOMPARE(aboutBoxes(), 1);
        QCOMPARE(visibleAboutBoxes(), 1);
        QVERIFY(!aboutBox.isModal());
        // The main window still takes clicks while the box is open.
        QVERIFY(main.isEnabled());

        // Closing hides the same box; "About" shows it again.
        QVERIFY(aboutBox.close());
        QApplication::processEvents();
        QVERIFY(box);
        QVERIFY(!aboutBox.isVisible());
        QCOMPARE(visibleAboutBoxes(), 0);
        QTest::mouseClick(main.btn_About, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(&aboutBox));
        QCOMPARE(aboutBoxes(), 1);
        QCOMPARE(visibleAboutBoxes(), 1);
        // QDialog answers Escape with reject(), a different way out than close(), and the box has
        // to survive this one too.
        QTest::keyClick(&aboutBox, Qt::Key_Escape);
        QApplication::processEvents();
        QVERIFY(box);
        QVERIFY(!aboutBox.isVisible());
    }

    // ---- Minimised, with a window manager that offers it: "About" brings it back ----

    void aMinimisedBoxComesBackNormalAndRaised() {
        QProcess windowManager;
        windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY2(windowManager.waitForStarted(), "openbox is not installed");
        // The guard also runs when a failed check leaves the test early. Without it the window
        // manager would go on into the later tests, which compare exact positions on a screen
        // without one. It is declared before the windows, so they are gone before it stops the
        // manager.
        const auto stop = qScopeGuard([&windowManager] {
            windowManager.terminate();
            windowManager.waitForFinished();
        });
        QTest::qWait(500); // the manager takes the screen
        murivo::platform::fake::FakeSystem system;
        TMain main(system);
        TAboutBox aboutBox;
        main.setAboutBox(&aboutBox);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.btn_AboutClick();
        QVERIFY(QTest::qWaitForWindowExposed(&aboutBox));
        aboutBox.showMinimized();
        // Qt sets the minimised state as soon as it is asked for. That the window is no longer
        // exposed shows that the window manager has really acted.
        QTRY_VERIFY_WITH_TIMEOUT(aboutBox.isMinimized() && !aboutBox.windowHandle()->isExposed(), 5000);
        main.btn_AboutClick();
        QTRY_VERIFY_WITH_TIMEOUT(!aboutBox.isMinimized() && aboutBox.windowHandle()->isExposed(), 5000);
        QVERIFY(aboutBox.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(aboutBox.isActiveWindow(), 5000); // raised and given the focus
        QCOMPARE(aboutBoxes(), 1);
        aboutBox.hide();
    }

    // ---- Dragging by the surface, with a real pointer ----

    void dragByTheSurface_data() {
        QTest::addColumn<QPoint>("grip");     // in the box
        QTest::addColumn<QString>("control"); // what lies there
        QTest::addColumn<bool>("moves");
        QTest::newRow("empty surface, left") << QPoint(20, 300) << "" << true;
        QTest::newRow("empty surface, right") << QPoint(525, 100) << "" << true;
        QTest::newRow("program picture") << QPoint(100, 80) << "ProgramIcon" << true;
        QTest::newRow("heading") << QPoint(205, 126) << "Label4" << true;
        QTest::newRow("title") << QPoint(356, 20) << "ProductName" << true;
        QTest::newRow("e-mail address") << QPoint(300, 95) << "txt_Email" << false;
        QTest::newRow("credits") << QPoint(350, 260) << "HTMLCredit1" << false;
    }
    void dragByTheSurface() {
        QFETCH(QPoint, grip);
        QFETCH(QString, control);
        QFETCH(bool, moves);
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        murivo::test::XClient pointer;
        QVERIFY(pointer.connected());
        settle();
        const QPoint start = rootPosition(pointer, xcb_window_t(box.winId()));
        // Qt and the server must agree on the start before the drag, or the expected end would be
        // wrong from the outset.
        QCOMPARE(start, box.geometry().topLeft());
        // childAt() gives null where no control lies, which the table writes as an empty name.
        // This proves that the grip really meets the control its row is about.
        QWidget* under = box.childAt(grip);
        QCOMPARE(under != nullptr ? under->objectName() : QString(), control);

        const QPoint distance(150, -90);
        const QPoint from = start + grip;
        pointer.movePointer(from.x(), from.y());
        settle();
        pointer.pressButton(1);
        settle();
        for (int step = 1; step <= 5; ++step) {
            // Each of the five steps adds (30, -18), which divides evenly, so the last one ends
            // exactly at the full distance. Settling after each lets the box follow before the
            // pointer goes on.
            const QPoint at = from + distance * step / 5;
            pointer.movePointer(at.x(), at.y());
            settle();
        }
        pointer.releaseButton(1);
        settle();

        const QPoint expected = moves ? start + distance : start;
        // For a box that starts at (532, 328) the drag ends at (682, 238). The server's view is
        // awaited first; then Qt's own idea of the position must match it.
        QTRY_COMPARE(rootPosition(pointer, xcb_window_t(box.winId())), expected);
        QCOMPARE(box.pos(), expected);
        // And the box stays where it was put once the pointer goes on moving.
        pointer.movePointer(from.x() + 300, from.y() + 200);
        settle();
        QCOMPARE(rootPosition(pointer, xcb_window_t(box.winId())), expected);
    }

    // ---- What the screen shows ----

    void theBoxOnTheScreen() {
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        murivo::test::XClient reader;
        QVERIFY(reader.connected());
        QImage shot;
        // Tried again by QTRY_VERIFY until it succeeds, because an exposed window need not have
        // its content on the screen yet. Red ink in a heading serves as the sign that the box has
        // been painted.
        const auto takeShot = [&] {
            settle();
            const QRect where = box.geometry();
            const std::vector<std::uint32_t> pixels = reader.readRoot(where.x(), where.y(), 535, 343);
            // The rows below are copied without further checks, so a read of any other size must
            // be turned away here.
            if (pixels.size() != std::size_t(535) * 343) {
                return false;
            }
            shot = QImage(535, 343, QImage::Format_RGB32);
            for (int y = 0; y < 343; ++y) {
                std::copy_n(pixels.data() + std::ptrdiff_t(y) * 535, 535,
                            reinterpret_cast<std::uint32_t*>(shot.scanLine(y)));
            }
            return pixelsNear(shot, box.lbldeveloped->geometry(), red) > 20;
        };
        QTRY_VERIFY(takeShot());
        // Saving the picture is optional and happens when the variable names a file; the checks
        // run either way.
        if (const QByteArray path = qgetenv("MURIVO_ABOUT_SCREENSHOT"); !path.isEmpty()) {
            QVERIFY(shot.save(QString::fromLocal8Bit(path)));
        }
        // Headings red, values blue, the picture's red heart, the title in blue.
        for (QLabel* heading : {box.lbldeveloped, box.lblcontact, box.Label4, box.Label1, box.Comments}) {
            QVERIFY2(pixelsNear(shot, heading->geometry(), red) > 15, qPrintable(heading->objectName()));
            QCOMPARE(pixelsNear(shot, heading->geometry(), blue), 0);
        }
        // A braced list in a range-based for needs one element type, so the DateLabel pointer is
        // converted to its base.
        for (QLabel* value : {box.Label2, box.txt_Email, box.Version, static_cast<QLabel*>(box.DateLabel1)}) {
            QVERIFY2(pixelsNear(shot, value->geometry(), blue) > 15, qPrintable(value->objectName()));
            QCOMPARE(pixelsNear(shot, value->geometry(), red), 0);
        }
        // The area has 128 * 128 = 16384 pixels, so somewhat more than 6 percent of it must be
        // near this red.
        QVERIFY(pixelsNear(shot, QRect(40, 16, 128, 128), QColor(0xd9, 0x1e, 0x2a)) > 1000);
        QVERIFY(pixelsNear(shot, QRect(200, 8, 313, 43), blue) > 30);
        // The underline of the address: a row of blue across the label.
        const QRect email = box.txt_Email->geometry();
        int longestRow = 0;
        for (int y = email.top(); y <= email.bottom(); ++y) {
            // Each row is measured as a rectangle one pixel high. Letters leave gaps between their
            // strokes, so a row that is blue over nearly the whole width can only be the
            // underline; 4 pixels are allowed for its ends.
            longestRow =
                std::max(longestRow, pixelsNear(shot, QRect(email.left(), y, email.width(), 1), blue));
        }
        QVERIFY(longestRow >= email.width() - 4);
    }

private:
    // Hidden top-level widgets are listed too, so a box that was closed but still exists is
    // counted. visibleAboutBoxes() leaves such a box out, and the pair tells "hidden" from "gone".
    static int aboutBoxes() {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            count += qobject_cast<TAboutBox*>(widget) != nullptr ? 1 : 0;
        }
        return count;
    }
    static int visibleAboutBoxes() {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            count += qobject_cast<TAboutBox*>(widget) != nullptr && widget->isVisible() ? 1 : 0;
        }
        return count;
    }
};

// In the main() made here the X server is declared before the application and the test object, so
// it is destroyed after both. Quitting on the last closed window is turned off there, since these
// tests close and hide their windows.
MURIVO_X11_TEST_MAIN(TestAbout)

#include "test_about.moc"
