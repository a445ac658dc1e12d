#pragma once

#include "platform/Hotkeys.h"

#include <QDBusContext>
#include <QObject>
#include <QString>

#include <map>

namespace murivo::platform::dbus {

// Murivo's hotkeys also as a D-Bus method, for desktops whose system-wide keys do not reach an X11
// program while another program has the focus (Wayland without the GlobalShortcuts portal): a key
// binding of the desktop's own calls
//
//   dbus-send --session --type=method_call --dest=org.murivo.Murivo /org/murivo/Murivo
//             org.murivo.Murivo.Press string:F10      (one line)
//
// and the key's handler runs when the UI thread next processes events, as for a key. The keys are
// taken from the inner hotkeys (X11 grabs) as well, which still fire while an X11 window has the focus.
class DbusHotkeys final : public QObject, public Hotkeys, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.murivo.Murivo")
public:
    static constexpr const char* serviceName = "org.murivo.Murivo";
    static constexpr const char* objectPath = "/org/murivo/Murivo";

    // Offers the method on the session bus, when it can take the name there; inner is not owned.
    explicit DbusHotkeys(Hotkeys& inner);
    ~DbusHotkeys() override;

    // True when the method is offered (the session bus is there and no other Murivo has the name).
    bool offered() const { return m_offered; }

    // A key reaches Murivo when its grab succeeds or the method is offered.
    bool registerKey(int id, Shortcut shortcut) override;
    void unregisterKey(int id) override;
    void setPressedHandler(PressedHandler handler) override;

public slots:
    // Presses the key of that name ("F10", "F9", "F7", "F6", "F4", or one of them after "Ctrl+"), as the
    // keyboard would.
    Q_SCRIPTABLE void Press(const QString& key);

private:
    Hotkeys& m_inner;
    bool m_offered = false;
    std::map<int, Shortcut> m_keys;
    PressedHandler m_handler;
};

} // namespace murivo::platform::dbus
