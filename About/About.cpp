/*
 * Lays out a small fixed-size dialog by hand. The constructor creates labels and a credits box as
 * children at set pixel positions, centres the dialog on its screen and calls FormCreate, which
 * replaces two placeholder texts with the application name and the file version. From then on
 * events drive it: the event filter swallows clicks on the mail address, and the mouse handlers
 * drag the dialog, sharing m_dragging and m_grabOffset where the window system does not take over
 * the move. The application name must be set before construction, because the title is read there.
 */
#include "About/About.h"

#include "About/AboutLabel.h"
#include "About/DateLabel.h"
#include "About/HTMLCredit.h"
#include "platform/VersionInfo.h"
#include "resources/Resources.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace murivo {

// The lines go through creditsHtml, which turns the blanks outside tags into fixed spaces, so the
// padding after each caption is what lines up the values. An empty entry adds only a line feed,
// which HTML folds away; the visible breaks come from the BR tags. The constants are inserted as
// they are, so their text must be valid HTML.
QStringList aboutCredits() {
    const QString developer = QString::fromUtf16(aboutDeveloper);
    const QString tester = QString::fromUtf16(aboutTester);
    const QString email = QString::fromUtf16(aboutEmail);
    const QString web = QString::fromUtf16(aboutWeb);
    return {
        QStringLiteral("Developers:      %1<BR><BR>").arg(developer),
        QString(),
        QStringLiteral("Testers:            %1<BR><BR>").arg(tester),
        QString(),
        QStringLiteral("Description:      Murivo<BR>"),
        QStringLiteral("                         <BR><BR>"),
        QString(),
        QStringLiteral("Creation:          January 21, 2009<BR><BR>"),
        QString(),
        QStringLiteral("Version:           1.0<BR><BR>"),
        QString(),
        QStringLiteral("Email:               <a href=\"mailto:%1\">%1</a><BR><BR>").arg(email),
        QString(),
        QStringLiteral("Web:                <a href=\"%1\">%1</a>").arg(web),
    };
}

} // namespace murivo

namespace {

const QColor headingColour(255, 0, 0);
const QColor valueColour(0, 0, 255);

// Changes only the WindowText role of the widget's own palette. The labels draw with their
// foreground role, which is WindowText for a QLabel by default, so the colour reaches the text.
void paintText(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QFont boxFont(bool bold = false) {
    QFont font = murivo::resources::msSansSerif8();
    font.setBold(bold);
    return font;
}

// A label that sizes itself to its text, as the box's labels do.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QPoint at, const QFont& font,
                  const QColor& colour) {
    auto* label = new murivo::AboutLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    paintText(label, colour);
    // The size comes from sizeHint, which depends on text and font, so both must be set before
    // this call.
    label->adjustSize();
    label->move(at);
    return label;
}

QLabel* makeHeading(QWidget* parent, const char* name, const QString& text, QPoint at) {
    return makeLabel(parent, name, text, at, boxFont(true), headingColour);
}

QLabel* makeValue(QWidget* parent, const char* name, const QString& text, QPoint at) {
    return makeLabel(parent, name, text, at, boxFont(), valueColour);
}

// The title: bold, 17 pixels high. The bitmap stand-in for MS Sans Serif has only its 8 point size, so
// where it cannot be drawn that large the title takes Tahoma, the outline face that followed MS Sans
// Serif in dialogs.
QFont titleFont() {
    // QFontInfo tells which font was really matched, not which was asked for: a face that exists
    // only in another size reports that size and fails the test for 17. The second test turns down
    // a face whose bold is no wider than its regular.
    QFont font = boxFont(true);
    font.setPixelSize(17);
    if (QFontInfo(font).pixelSize() == 17 && !murivo::boldLooksRegular(font)) {
        return font;
    }
    QFont outline = murivo::resources::tahoma8();
    outline.setBold(true);
    outline.setPixelSize(17);
    return outline;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setModal(false);
    // Set before the children exist. HTMLCredit1 gets no font of its own and inherits this one for
    // its layout.
    setFont(boxFont());
    setFixedSize(535, 343);
    setSizeGripEnabled(false);

    ProgramIcon = new QLabel(this);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setPixmap(murivo::resources::programPicture());
    ProgramIcon->adjustSize(); // the picture's own size
    ProgramIcon->move(40, 16);

    ProductName = new murivo::AboutLabel(QStringLiteral("Product Name"), this);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    // The title wraps its words, and AboutLabel does not draw wrapped text twice. Its bold must
    // therefore come from the font itself, which is what titleFont looks for.
    ProductName->setFont(titleFont());
    paintText(ProductName, valueColour);
    ProductName->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ProductName->setWordWrap(true);
    ProductName->setGeometry(200, 8, 313, 43);

    lbldeveloped = makeHeading(this, "lbldeveloped", QStringLiteral("Developed By:"), {200, 57});
    Label2 = makeValue(this, "Label2", QString::fromUtf16(murivo::aboutDeveloper), {290, 57});

    lblcontact = makeHeading(this, "lblcontact", QStringLiteral("Contact:"), {200, 89});
    QFont link = murivo::resources::tahoma8();
    link.setUnderline(true);
    txt_Email =
        makeLabel(this, "txt_Email", QString::fromUtf16(murivo::aboutEmail), {290, 89}, link, valueColour);
    txt_Email->setCursor(Qt::PointingHandCursor);
    txt_Email->setToolTip(QStringLiteral("Click here to email"));
    // The box sees the label's events before the label does; eventFilter relies on this.
    txt_Email->installEventFilter(this);

    Label4 = makeHeading(this, "Label4", QStringLiteral("Version:"), {200, 121});
    Version = makeValue(this, "Version", QStringLiteral("Version"), {290, 121});

    Label1 = makeHeading(this, "Label1", QStringLiteral("Vestrel Last Modified:"), {200, 150});
    DateLabel1 = new murivo::DateLabel(QStringLiteral("21 January 2009 @ 05:20 pm"), this);
    DateLabel1->setObjectName(QStringLiteral("DateLabel1"));
    DateLabel1->setFont(boxFont());
    paintText(DateLabel1, valueColour);
    // Unlike the other values this label keeps a fixed width, so a text wider than 154 pixels is
    // cut with dots by DateLabel instead of widening the label.
    DateLabel1->setGeometry(340, 150, 154, 13);

    Comments = makeHeading(this, "Comments", QStringLiteral("Comments"), {200, 180});

    HTMLCredit1 = new murivo::HTMLCredit(this);
    HTMLCredit1->setObjectName(QStringLiteral("HTMLCredit1"));
    // The geometry comes before the lines so that setLines wraps the text at the final width of
    // 313 pixels.
    HTMLCredit1->setGeometry(200, 208, 313, 114);
    HTMLCredit1->setLines(murivo::aboutCredits());

    // Needs the fixed size set above, since it centres by width() and height().
    placeAtScreenCentre();
    FormCreate();
}

// The title has a fixed geometry and needs no new size, but the version label was sized for its
// placeholder and would cut a longer number without adjustSize.
void TAboutBox::FormCreate() {
    ProductName->setText(QCoreApplication::applicationName());
    Version->setText(FileVersionText());
    Version->adjustSize();
}

QString TAboutBox::FileVersionText() {
    return fileVersionTextOf(QCoreApplication::applicationFilePath());
}

QString TAboutBox::fileVersionTextOf(const QString& executablePath) {
#ifdef Q_OS_WIN
    const std::string path = executablePath.toStdString(); // the Windows reader takes UTF-8
#else
    const std::string path = QFile::encodeName(executablePath).toStdString(); // the file system's own bytes
#endif
    const auto version = murivo::platform::readFileVersion(path);
    if (!version) {
        return QStringLiteral("unknown");
    }
    const auto& n = version->fileVersion;
    return QStringLiteral("%1.%2.%3.%4").arg(n[0]).arg(n[1]).arg(n[2]).arg(n[3]);
}

// Centres on the whole screen, including any part taken by task bars. The screen's own origin is
// added so that the box lands on the right monitor: on a 1920 x 1080 screen starting at x = 1920
// the box goes to 1920 + (1920 - 535) / 2 = 2612 and (1080 - 343) / 2 = 368. Without any screen it
// stays where it is.
void TAboutBox::placeAtScreenCentre() {
    const QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (where != nullptr) {
        const QRect screen = where->geometry();
        move(screen.x() + (screen.width() - width()) / 2, screen.y() + (screen.height() - height()) / 2);
    }
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    // A plain text QLabel ignores mouse presses, so they would travel up to the box and start a
    // drag in mousePressEvent. Returning true ends them here, while other events, such as the one
    // for the tooltip, go on to the label.
    if (watched == txt_Email) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return true; // the address takes its clicks, and a click does nothing
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    event->accept();
    // The window manager moves the box as it would by its title bar; without one we move it ourselves.
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        return;
    }
    // Reached only when the system move did not start; after a system move m_dragging stays false
    // and the two handlers below pass their events on.
    m_dragging = true;
    // The offset keeps the grabbed point under the pointer. With the box at (700, 400) and a press
    // at (760, 420) it is (60, 20), so a pointer at (800, 450) puts the box at (740, 430).
    m_grabOffset = event->globalPosition().toPoint() - pos();
}

void TAboutBox::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_grabOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void TAboutBox::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        event->accept();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}
