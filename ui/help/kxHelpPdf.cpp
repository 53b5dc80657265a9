// Build tool: renders the help document (HTML) into the PDF that Help opens.
// Usage: corvo_helpdoc <help.html> <corvo.pdf> [preview folder]
// With a preview folder each page is also written as page-N.png, for a person to look at.

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

namespace {

// The PDF and the preview images both use this resolution; one point becomes Dpi / 72 device dots.
constexpr int Dpi = 150;

void LayOut(QTextDocument& document, const QSizeF& pagePoints)
{
    // The document is laid out in points; the painters scale it to their devices.
    document.setPageSize(pagePoints);
    document.setDocumentMargin(0);
}

// The painter is shifted up by whole page heights, so that document y = page × height lands at the
// top, and the drawing is clipped to that page's rectangle. Then, in a fresh state, the page
// number is drawn 14 pt below the bottom of the body.
void DrawPage(QTextDocument& document, QPainter& painter, int page, const QSizeF& pagePoints,
              double scale)
{
    // Each half is wrapped in save and restore, so the number is drawn without the translation
    // used for the body.
    painter.save();
    painter.scale(scale, scale);
    painter.translate(0, -page * pagePoints.height());
    const QRectF visible(0, page * pagePoints.height(), pagePoints.width(), pagePoints.height());
    document.drawContents(&painter, visible);
    painter.restore();
    painter.save();
    painter.scale(scale, scale);
    QFont small = document.defaultFont();
    small.setPointSizeF(8);
    painter.setFont(small);
    painter.setPen(QColor(120, 120, 120));
    painter.drawText(QRectF(0, pagePoints.height() + 14, pagePoints.width(), 12), Qt::AlignHCenter,
                     QString::number(page + 1));
    painter.restore();
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is used unless one is already set, so the tool runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: corvo_helpdoc <help.html> <out.pdf> [preview folder]\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument document;
    // Lay the text out in points: a device of 72 dots per inch makes one unit one point.
    QImage pointDevice(1, 1, QImage::Format_RGB32);
    // Dots per metre must be a whole number: 72 / 0.0254 ≈ 2834.6, which rounds to 2835.
    pointDevice.setDotsPerMeterX(2835);
    pointDevice.setDotsPerMeterY(2835);
    document.documentLayout()->setPaintDevice(&pointDevice);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9.5);
    document.setDefaultFont(font);
    document.setHtml(QString::fromUtf8(source.readAll()));

    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setTitle(QStringLiteral("Quade PPT & PPTX Converter - Help"));
    pdf.setCreator(QStringLiteral("corvo"));
    pdf.setResolution(Dpi);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(50, 50, 50, 60), QPageLayout::Point));
    const QSizeF pagePoints = pdf.pageLayout().paintRect(QPageLayout::Point).size();
    // The document is laid out 20 pt shorter than the paint rectangle, which leaves the strip
    // where DrawPage puts the page number. pageCount then counts pages of that shorter height.
    LayOut(document, QSizeF(pagePoints.width(), pagePoints.height() - 20));
    const QSizeF body(pagePoints.width(), pagePoints.height() - 20);
    const double scale = Dpi / 72.0;

    QPainter painter(&pdf);
    const int pages = document.pageCount();
    for (int page = 0; page < pages; ++page) {
        // The writer already has a page open, so a new page is started only before the second page
        // and each one after it.
        if (page > 0)
            pdf.newPage();
        DrawPage(document, painter, page, body, scale);
    }
    painter.end();

    if (argc > 3) {
        const QString folder = QString::fromLocal8Bit(argv[3]);
        for (int page = 0; page < pages; ++page) {
            // The preview covers the whole paint rectangle, not just the body, so the page number
            // shows in it too.
            QImage image((pagePoints * scale).toSize(), QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter preview(&image);
            DrawPage(document, preview, page, body, scale);
            preview.end();
            // Files are numbered from 1 to match the printed page numbers.
            image.save(QStringLiteral("%1/page-%2.png").arg(folder).arg(page + 1));
        }
    }
    std::printf("%s: %d pages\n", argv[2], pages);
    return 0;
}
