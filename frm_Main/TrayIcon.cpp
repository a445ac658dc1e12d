#include "frm_Main/TrayIcon.h"

#include "frm_Main/BalloonWindow.h"
#include "frm_Main/FrameGate.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

namespace murivo {

namespace {

constexpr int maxTitle = 63;
constexpr int maxText = 255;
// The system withdraws balloons of 10000 ms or more; Murivo's own window keeps them this long.
constexpr int longestOwnBalloon = 30000;

} // namespace

TrayIcon::TrayIcon(const QIcon& icon, QMenu* menu, platform::Notifications* notifications, QObject* parent)
    : QObject(parent)
    , m_menu(menu)
    , m_balloon(new BalloonWindow()) {
    setObjectName(QStringLiteral("JvTrayIcon1"));
    connect(&FrameGate::shared(), &FrameGate::frameEnded, this, &TrayIcon::showHeldBack);
    // A StatusNotifier host that does not answer would hold a new tray icon (and every question Qt asks
    // about the tray) without end: then there is no icon, as with no tray at all.
    if (notifications != nullptr && notifications->trayHostSilent()) {
        return;
    }
    m_icon = new QSystemTrayIcon(icon, this);
    m_icon->setObjectName(QStringLiteral("JvTrayIcon1Icon"));
    m_icon->setContextMenu(menu); // the right click
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_menu != nullptr) {
            m_menu->popup(QCursor::pos()); // the left click opens the same menu
        }
    });
    // In a StatusNotifier host Qt's own balloons would become new desktop notifications each time, so
    // Murivo sends them itself, each replacing the one before.
    if (notifications != nullptr && notifications->takesTrayBalloons()) {
        m_desktop = notifications;
        m_desktop->setFailedHandler([this](const platform::Notifications::Note& note) {
            showOwnBalloon(QString::fromStdString(note.title), QString::fromStdString(note.text), note.ms);
        });
    }
    m_icon->show();
}

TrayIcon::~TrayIcon() {
    if (m_desktop != nullptr) {
        m_desktop->setFailedHandler({});
    }
    delete m_balloon; // a top-level window of its own
}

bool TrayIcon::trayAvailable() const {
    return m_icon != nullptr && QSystemTrayIcon::isSystemTrayAvailable() && m_icon->isVisible();
}

void TrayIcon::notify(const QString& title, const QString& text, int ms) {
    const QString shortTitle = title.left(maxTitle);
    const QString shortText = text.left(maxText);
    emit notified(shortTitle, shortText, ms);
    m_heldBack.reset(); // this one is later
    show(shortTitle, shortText, ms);
}

void TrayIcon::notifyBetweenEmptyRows(const QString& title, const QString& text, int ms) {
    const QString shortTitle = title.left(maxTitle);
    const QString shortText = text.left(maxText);
    emit notified(shortTitle, shortText, ms);
    m_heldBack = HeldBack{shortTitle, shortText, ms};
    FrameGate::shared().request(); // shown at the frame's end, with the status panel's row
}

void TrayIcon::showHeldBack() {
    if (m_heldBack) {
        const HeldBack note = std::move(*m_heldBack);
        m_heldBack.reset();
        show(note.title, note.text, note.ms);
        m_balloon->showPending(); // this frame's end, with the status panel's row
    }
}

void TrayIcon::show(const QString& shortTitle, const QString& shortText, int ms) {
    if (m_desktop != nullptr) {
        m_desktop->show({shortTitle.toStdString(), shortText.toStdString(), ms});
        FrameGate::shared().requestNow(); // the status panel shows its newest with it
        return;
    }
    showOwnBalloon(shortTitle, shortText, ms);
}

void TrayIcon::showOwnBalloon(const QString& title, const QString& text, int ms) {
    // Where the icon is takes a round trip to the display; the balloon asks only when it moves.
    m_balloon->showBalloon(title, text, qBound(1, ms, longestOwnBalloon),
                           [this] { return trayAvailable() ? m_icon->geometry() : QRect(); });
}

} // namespace murivo
