#include "kxDisplay.h"

#include <QRegularExpression>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The platform Qt is told to use: the first entry of QT_QPA_PLATFORM, without its options.
QString RequestedPlatform()
{
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").trimmed().toLower();
    platform = platform.section(u';', 0, 0);
    return platform.section(u':', 0, 0);
}

// True when a local stream socket accepts a connection; an abstract name begins with '\0'.
bool SocketAnswers(const QByteArray& path)
{
    sockaddr_un address{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(path.size()));
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return answers;
}

// An X display on this machine (":0", "unix:1.0") is checked through its socket, under both the
// file name and the abstract name a server listens on. A display on another host (forwarded
// over ssh, "localhost:10.0") is left to the toolkit.
bool XDisplayAnswers(const QString& display)
{
    static const QRegularExpression local(QStringLiteral("^(?:unix)?:(\\d+)(?:\\.\\d+)?$"));
    const QRegularExpressionMatch match = local.match(display);
    if (!match.hasMatch())
        return !display.isEmpty();
    const QByteArray socket = "/tmp/.X11-unix/X" + match.captured(1).toLatin1();
    return SocketAnswers(socket) || SocketAnswers('\0' + socket);
}

bool WaylandAnswers(const QString& display)
{
    if (display.isEmpty())
        return false;
    QString path = display;
    if (!path.startsWith(u'/')) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + u'/' + display;
    }
    return SocketAnswers(path.toLocal8Bit());
}

} // namespace

namespace KxDisplay {
QString Missing()
{
    const QString platform = RequestedPlatform();
    const bool x = platform.isEmpty() || platform == QLatin1String("xcb");
    const bool wayland = platform.isEmpty() || platform.startsWith(QLatin1String("wayland"));
    // offscreen, minimal, vnc, eglfs, linuxfb: drawn without a display server.
    if (!x && !wayland)
        return QString();
    const QString xDisplay = qEnvironmentVariable("DISPLAY");
    const QString waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    if ((x && XDisplayAnswers(xDisplay)) || (wayland && WaylandAnswers(waylandDisplay)))
        return QString();
    if (x && !xDisplay.isEmpty())
        return QStringLiteral("cannot reach DISPLAY %1").arg(xDisplay);
    if (wayland && !waylandDisplay.isEmpty())
        return QStringLiteral("cannot reach WAYLAND_DISPLAY %1").arg(waylandDisplay);
    if (x && wayland)
        return QStringLiteral("DISPLAY and WAYLAND_DISPLAY are not set");
    return x ? QStringLiteral("DISPLAY is not set") : QStringLiteral("WAYLAND_DISPLAY is not set");
}
} // namespace KxDisplay
