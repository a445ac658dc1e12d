#include "frm_Main/BalloonWindow.h"

#include "frm_Main/FrameGate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace murivo {

namespace {

constexpr int screenMargin = 12;

// Moves the longest start of line that fits the width into lines, as long as the line does not fit.
void breakWithinWord(QString& line, QStringList& lines, const QFontMetrics& metrics, int width) {
    while (line.size() > 1 && metrics.horizontalAdvance(line) > width) {
        qsizetype fits = 1;
        while (fits + 1 < line.size() && metrics.horizontalAdvance(line.left(fits + 1)) <= width) {
            ++fits;
        }
        lines << line.left(fits);
        line.remove(0, fits);
    }
}

} // namespace

BalloonWindow::BalloonWindow(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput)
    , m_title(new QLabel(this))
    , m_text(new QLabel(this)) {
    setObjectName(QStringLiteral("Balloon"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setAutoFillBackground(true);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    m_title->setObjectName(QStringLiteral("BalloonTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text->setObjectName(QStringLiteral("BalloonText"));
    m_text->setTextFormat(Qt::PlainText);
    m_title->setTextFormat(Qt::PlainText);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 8, 12, 10);
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(m_title, 0, 1);
    grid->addWidget(m_text, 1, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    m_expiry.setSingleShot(true);
    // At its time and not before: a coarse timer may fire up to a twentieth early.
    m_expiry.setTimerType(Qt::PreciseTimer);
    connect(&m_expiry, &QTimer::timeout, this, [this] {
        const qint64 left = m_shownFor - m_since.elapsed();
        if (left > 0) {
            m_expiry.start(int(left)); // early all the same: the rest of its time
            return;
        }
        withdraw();
    });
    connect(&FrameGate::shared(), &FrameGate::frameEnded, this, &BalloonWindow::showPending);
}

void BalloonWindow::showBalloon(const QString& title, const QString& text, int ms,
                                const std::function<QRect()>& anchor) {
    // A run changes its progress once per row, often many times within a frame: such a text waits for the
    // frame's end, replacing any text that waits already, and shows with the status panel's row. Another
    // balloon shows at once.
    if (isVisible() && title == m_shownTitle) {
        m_pendingText = text;
        m_pendingAnchor = anchor;
        m_pending = true;
        FrameGate::shared().request();
    } else {
        m_pending = false;
        showNow(title, text, anchor);
        FrameGate::shared().requestNow();
    }
    if (!isVisible()) {
        show();
    }
    if (ms > 0) {
        m_shownFor = ms;
        m_since.start();
        m_expiry.start(ms);
    } else {
        m_expiry.stop();
    }
}

void BalloonWindow::showNow(const QString& title, const QString& text, const std::function<QRect()>& anchor) {
    const bool sameRoom = isVisible() && title == m_shownTitle && takesSameRoom(text);
    m_shownTitle = title;
    m_shownText = text;
    if (sameRoom) {
        m_text->setText(text); // as wide as the text before: the balloon keeps its size and place
        return;
    }
    const QFontMetrics titleMetrics = m_title->fontMetrics();
    const QFontMetrics textMetrics = m_text->fontMetrics();
    const QStringList titleLines = wrapAtSpaces(title, titleMetrics, widestLine);
    const QStringList textLines = wrapAtSpaces(text, textMetrics, widestLine);
    // Labels that do not wrap by themselves are as wide as their widest line, the balloon as its wider label.
    m_title->setText(titleLines.join(QLatin1Char('\n')));
    m_text->setText(textLines.join(QLatin1Char('\n')));
    const QSize before = size();
    // At once, so that a next text of this room finds the labels laid out for it.
    layout()->invalidate();
    layout()->activate();
    if (!isVisible() || size() != before) {
        place(anchor()); // a wider balloon must not grow past the screen's edge
    }
}

void BalloonWindow::showPending() {
    if (!m_pending) {
        return;
    }
    m_pending = false;
    showNow(m_shownTitle, m_pendingText, m_pendingAnchor);
    if (isVisible()) {
        repaint(); // now, with the status panel
    }
}

void BalloonWindow::withdraw() {
    m_expiry.stop();
    showPending();
    hide();
}

bool BalloonWindow::takesSameRoom(const QString& text) const {
    if (m_text->text().contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\n'))) {
        return false;
    }
    const QFontMetrics metrics = m_text->fontMetrics();
    const int width = metrics.horizontalAdvance(text);
    return width <= widestLine && width == metrics.horizontalAdvance(m_text->text());
}

QString BalloonWindow::title() const {
    return m_shownTitle;
}

QString BalloonWindow::text() const {
    return m_pending ? m_pendingText : m_shownText;
}

QStringList BalloonWindow::wrapAtSpaces(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        // The paragraph as units that may stand at a line's start, each with the spaces before it. A
        // single space next to "=" binds, so that "X = 268" stays on one line.
        QStringList spacesBefore;
        QStringList units;
        qsizetype at = 0;
        while (at < paragraph.size()) {
            const qsizetype spaceStart = at;
            while (at < paragraph.size() && paragraph[at] == QLatin1Char(' ')) {
                ++at;
            }
            const qsizetype wordStart = at;
            while (at < paragraph.size() && paragraph[at] != QLatin1Char(' ')) {
                ++at;
            }
            const QString spaces = paragraph.mid(spaceStart, wordStart - spaceStart);
            const QString word = paragraph.mid(wordStart, at - wordStart);
            if (word.isEmpty()) {
                break; // spaces at the end
            }
            const bool binds =
                !units.isEmpty() && spaces.size() == 1 &&
                (units.constLast().endsWith(QLatin1Char('=')) || word.startsWith(QLatin1Char('=')));
            if (binds) {
                units.last() += spaces + word;
            } else {
                spacesBefore << spaces;
                units << word;
            }
        }
        QString line;
        for (qsizetype i = 0; i < units.size(); ++i) {
            const QString longer = line + spacesBefore[i] + units[i];
            if (i == 0 || metrics.horizontalAdvance(longer) <= width) {
                line = longer; // the paragraph's own leading spaces stay
            } else {
                lines << line;
                line = units[i];
            }
            breakWithinWord(line, lines, metrics, width);
        }
        lines << line;
    }
    return lines;
}

void BalloonWindow::place(const QRect& anchor) {
    QScreen* screen = anchor.isValid() ? QGuiApplication::screenAt(anchor.center()) : nullptr;
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    QPoint at;
    if (anchor.isValid()) {
        // Next to the tray icon, on the side of it that faces the middle of the screen.
        const bool below = anchor.center().y() < area.center().y();
        at = QPoint(anchor.center().x() - size.width() / 2,
                    below ? anchor.bottom() + 4 : anchor.top() - size.height() - 4);
    } else {
        at = QPoint(area.right() - size.width() - screenMargin, area.bottom() - size.height() - screenMargin);
    }
    at.setX(qBound(area.left(), at.x(), area.right() - size.width()));
    at.setY(qBound(area.top(), at.y(), area.bottom() - size.height()));
    move(at);
}

} // namespace murivo
