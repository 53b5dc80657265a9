/*
 * Turns image-list indices into pictures held as SVG resources and draws them at a requested
 * square size, keeping each drawn size for later calls. Image maps an index to a resource name
 * through ResourceOf and passes it to Render, which registers the resource on its first call and
 * then draws or reuses the picture. Icon and ProgramIcon gather several sizes of the same picture
 * into one icon.
 */
#include "kxImages.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

static void InitPictureResources()
{
    // The pictures live in a static library; naming the resource keeps the linker from dropping it.
    Q_INIT_RESOURCE(icons);
}

namespace {

QString ResourceOf(int index)
{
    switch (index) {
    case KxImages::Running:
        return QStringLiteral("state-running");
    case KxImages::Waiting:
        return QStringLiteral("state-waiting");
    case KxImages::Success:
        return QStringLiteral("state-success");
    case KxImages::Failure:
        return QStringLiteral("state-failure");
    case KxImages::Open:
        return QStringLiteral("open");
    case KxImages::New:
        return QStringLiteral("new");
    case KxImages::Save:
        return QStringLiteral("save");
    case KxImages::SaveAs:
        return QStringLiteral("saveas");
    case KxImages::Update:
        return QStringLiteral("update");
    case KxImages::Help:
        return QStringLiteral("help");
    case KxImages::Home:
        return QStringLiteral("home");
    case KxImages::Mail:
        return QStringLiteral("mail");
    case KxImages::About:
        return QStringLiteral("about");
    case KxImages::Config:
        return QStringLiteral("config");
    default:
        return QString();
    }
}

// Pictures are cached per name and side, so "open" at 16 and at 32 are drawn separately, once
// each.
QPixmap Render(const QString& name, int side)
{
    static bool initialised = false;
    if (!initialised) {
        InitPictureResources();
        initialised = true;
    }
    static QHash<QString, QPixmap> cache;
    // The key joins name and side, for example "open@16".
    const QString key = name + u'@' + QString::number(side);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    QSvgRenderer renderer(QStringLiteral(":/corvo/") + name + QStringLiteral(".svg"));
    QPixmap pixmap;
    if (renderer.isValid()) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, side, side));
        painter.end();
        pixmap = QPixmap::fromImage(image);
    }
    // A picture that failed to draw is cached as a null pixmap too, so it is not tried again.
    cache.insert(key, pixmap);
    return pixmap;
}

} // namespace

namespace KxImages {

QPixmap Image(int index, int side)
{
    const QString name = ResourceOf(index);
    // An index with no resource name, such as 12 or 13, gives a null pixmap without drawing.
    return name.isEmpty() ? QPixmap() : Render(name, side);
}

QIcon Icon(int index)
{
    QIcon icon;
    for (int side : {16, 32}) {
        const QPixmap pixmap = Image(index, side);
        // Null pixmaps are left out, so an index with no picture gives an empty icon.
        if (!pixmap.isNull())
            icon.addPixmap(pixmap);
    }
    return icon;
}

QPixmap ProgramPicture(int side)
{
    return Render(QStringLiteral("corvo"), side);
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int side : {16, 32, 48, 64, 128})
        icon.addPixmap(ProgramPicture(side));
    return icon;
}

} // namespace KxImages
