#pragma once

#include "engine/RunSeam.h"
#include "platform/Notifications.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace murivo {

class BalloonWindow;

// The tray icon with its menu, and every balloon of the program. Balloons go to the desktop's
// notification service when the icon lives in a StatusNotifier host, else to Murivo's own balloon
// window, beside the icon or, with no tray at all, at the screen's corner.
class TrayIcon : public QObject, public Notifier {
    Q_OBJECT
public:
    // Balloons go to the desktop's notifications, when there are any and they take the tray's balloons.
    TrayIcon(const QIcon& icon, QMenu* menu, platform::Notifications* notifications, QObject* parent);
    ~TrayIcon() override;

    // Titles are cut to 63 characters and texts to 255; the balloon before is withdrawn.
    void notify(const QString& title, const QString& text, int ms) override;
    // Kept until the next balloon or the frame's end, whichever comes first; the latest of them is shown.
    void notifyBetweenEmptyRows(const QString& title, const QString& text, int ms) override;

    // True while the desktop has a tray that shows the icon.
    bool trayAvailable() const;
    // The icon; null where the tray does not answer.
    QSystemTrayIcon* icon() const { return m_icon; }
    BalloonWindow* balloon() const { return m_balloon; }
    bool usesDesktopNotifications() const { return m_desktop != nullptr; }

signals:
    // Each balloon as it is asked for, after cutting.
    void notified(const QString& title, const QString& text, int ms);

private:
    void show(const QString& title, const QString& text, int ms);
    void showOwnBalloon(const QString& title, const QString& text, int ms);
    void showHeldBack();

    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu;
    BalloonWindow* m_balloon;
    platform::Notifications* m_desktop = nullptr;
    // A balloon held back between empty rows, shown at the frame's end unless another comes first.
    struct HeldBack {
        QString title;
        QString text;
        int ms = 0;
    };
    std::optional<HeldBack> m_heldBack;
};

} // namespace murivo
