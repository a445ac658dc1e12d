#include "frm_Main/BalloonWindow.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>

namespace murivo {

namespace {
constexpr int screenMargin = 12;
constexpr int textWidth = 260;
} // namespace

BalloonWindow::BalloonWindow(QWidget* parent)
    : QWidget(parent,
              Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_title(new QLabel(this))
    , m_text(new QLabel(this)) {
    setObjectName(QStringLiteral("Balloon"));
    setAttribute(Qt::WA_ShowWithoutActivating);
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
    m_text->setWordWrap(true);
    m_text->setMaximumWidth(textWidth);
    m_text->setTextFormat(Qt::PlainText);
    m_title->setTextFormat(Qt::PlainText);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 8, 12, 10);
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(m_title, 0, 1);
    grid->addWidget(m_text, 1, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &BalloonWindow::withdraw);
    m_nextFrame.setSingleShot(true);
    connect(&m_nextFrame, &QTimer::timeout, this, [this] {
        paintText();
        m_painted.start();
    });
    if (const QScreen* shownOn = screen(); shownOn != nullptr && shownOn->refreshRate() >= 20) {
        m_frameMs = qRound(1000 / shownOn->refreshRate());
    }
}

void BalloonWindow::showBalloon(const QString& title, const QString& text, int ms,
                                const std::function<QRect()>& anchor) {
    const bool sameSize = isVisible() && title == m_title->text() && text.size() == m_text->text().size();
    // A run changes only the digits of its progress, once per row: the text then keeps its room, so
    // the layout has nothing to redo, and the screen is repainted no more often than it refreshes.
    const bool sameRoom = sameSize && takesSameRoom(text);
    if (sameRoom) {
        m_text->setFixedSize(m_text->size()); // laid out for the text shown, which is as wide
        if (m_painted.isValid() && m_painted.elapsed() < m_frameMs) {
            m_text->setUpdatesEnabled(false);
            if (!m_nextFrame.isActive()) {
                m_nextFrame.start(int(m_frameMs - m_painted.elapsed()));
            }
        }
    } else {
        m_text->setMinimumSize(0, 0);
        m_text->setMaximumSize(textWidth, QWIDGETSIZE_MAX);
        paintText();
    }
    if (m_text->updatesEnabled()) {
        m_painted.start();
    }
    m_title->setText(title);
    m_text->setText(text);
    if (!sameSize) {
        adjustSize();
        place(anchor());
    } else if (!sameRoom) {
        const QSize before = size();
        layout()->activate(); // at once, so that a next text of this room finds the label laid out for it
        if (size() != before) {
            place(anchor()); // a wider text must not grow past the screen's edge
        }
    }
    if (!isVisible()) {
        show();
    }
    if (ms > 0) {
        m_expiry.start(ms);
    } else {
        m_expiry.stop();
    }
}

void BalloonWindow::withdraw() {
    m_expiry.stop();
    paintText();
    hide();
}

bool BalloonWindow::takesSameRoom(const QString& text) const {
    const QFontMetrics metrics = m_text->fontMetrics();
    const int width = metrics.horizontalAdvance(text);
    return !text.contains(QLatin1Char('\n')) && width <= m_text->contentsRect().width() &&
           width == metrics.horizontalAdvance(m_text->text());
}

void BalloonWindow::paintText() {
    m_nextFrame.stop();
    m_text->setUpdatesEnabled(true); // repaints the text when it was held back
}

QString BalloonWindow::title() const {
    return m_title->text();
}

QString BalloonWindow::text() const {
    return m_text->text();
}

void BalloonWindow::mousePressEvent(QMouseEvent* /*event*/) {
    withdraw();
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
