#include "tests/support/XvfbServer.h"

namespace murivo::test {

XvfbServer::XvfbServer(int width, int height, LastClientGone lastClientGone)
    // Xvfb writes the display number it chose once it accepts connections.
    : m_server(
          [&] {
              QList<QByteArray> arguments{
                  "Xvfb",      "-displayfd",
                  "%fd",       "-screen",
                  "0",         QByteArray::number(width) + 'x' + QByteArray::number(height) + "x24",
                  "-nolisten", "tcp"};
              if (lastClientGone == LastClientGone::GoOn) {
                  arguments << "-noreset";
              }
              return arguments;
          }(),
          qEnvironmentVariableIsEmpty("MURIVO_XVFB_VERBOSE")) {
    if (!m_server.running()) {
        m_error = QStringLiteral("Xvfb did not start (is it installed?)");
        return;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(m_server.readyLine());
    qputenv("DISPLAY", m_display.toLatin1());
    // Nothing of the user's desktop may leak in: no Wayland.
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");
}

} // namespace murivo::test
