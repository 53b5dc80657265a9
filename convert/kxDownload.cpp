/*
 * Fetches a presentation named by a network address into a private temporary folder and names the
 * local copy after what its content is. The constructor takes a first name from the address's
 * extension. Fetch then streams the reply into that file under a size limit and a deadline.
 * CheckPresentation reads the first bytes and renames the copy to the extension they show. Every
 * failure is raised as EKxError, and the folder, with the copy in it, goes away with the object.
 */
#include "kxDownload.h"

#include "kxError.h"
#include "kxPaths.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

const QByteArray CompoundFileMagic = QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
const QByteArray ZipMagic = QByteArrayLiteral("PK\x03\x04");
constexpr int MaxRedirects = 10;
constexpr qint64 ReadBuffer = 1024 * 1024;

QString ExtensionOf(const QString& address)
{
    const QString ext = KxPaths::ExtractFileExt(QUrl(address).path()).toLower();
    for (const char* known : {".ppt", ".pptx", ".pptm"})
        if (ext == QLatin1String(known))
            return ext;
    return QString();
}

// The outcome of a finished reply, as one of the messages; empty for a good download.
QString FailureOf(QNetworkReply& reply)
{
    // The status is 0 when no HTTP status arrived; a 404 is tested before the error switch, so it
    // always reads NotFound whatever error Qt reported.
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 404 || reply.error() == QNetworkReply::ContentNotFoundError)
        return KxDownloadText::NotFound;
    switch (reply.error()) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::ConnectionRefusedError:
        return KxDownloadText::Refused;
    case QNetworkReply::TimeoutError:
        return KxDownloadText::TimedOut;
    default:
        return KxDownloadText::Failed.arg(reply.errorString());
    }
    // A reply without a network error but with a status of 300 or more still fails, with the
    // status in the text.
    if (status >= 300)
        return KxDownloadText::Failed.arg(QStringLiteral("the server answered %1").arg(status));
    return QString();
}

} // namespace

TkxDownload::TkxDownload(const QString& address, int32_t timeoutSeconds)
{
    if (!Dir.isValid())
        throw EKxError(KxDownloadText::Failed.arg(Dir.errorString()));
    const QString ext = ExtensionOf(address);
    Path = Dir.path() + QStringLiteral("/source") + ext;
    Fetch(address, timeoutSeconds);
    CheckPresentation(address);
}

void TkxDownload::Fetch(const QString& address, int32_t timeoutSeconds)
{
    QFile file(Path);
    // NewOnly never writes over an existing file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw EKxError(KxDownloadText::Failed.arg(file.errorString()));
    const QUrl url(address);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    QNetworkAccessManager manager;
    QEventLoop loop;
    QNetworkReply* reply = manager.get(request);
    // The buffer limits unread data to ReadBuffer bytes; readyRead drains it as it fills.
    reply->setReadBufferSize(ReadBuffer);
    QString failure;
    qint64 written = 0;
    // Only the first reason is kept, so a later stop, such as the deadline after a size refusal,
    // does not replace why the download stopped.
    const auto stop = [&](const QString& why) {
        if (failure.isEmpty())
            failure = why;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        // A missing Content-Length reads as 0, so only an announced size above MaxBytes stops the
        // reply before any data arrives.
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > MaxBytes)
            stop(KxDownloadText::TooLarge);
    });
    QObject::connect(reply, &QIODevice::readyRead, &loop, [&] {
        const QByteArray chunk = reply->readAll();
        if (written + chunk.size() > MaxBytes)
            stop(KxDownloadText::TooLarge);
        else if (file.write(chunk) != chunk.size())
            stop(KxDownloadText::Failed.arg(file.errorString()));
        written += chunk.size();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { stop(KxDownloadText::TimedOut); });
    if (timeoutSeconds > 0)
        deadline.start(std::chrono::seconds(timeoutSeconds));
    // A reply that has already finished will not emit finished again, so the loop is entered only
    // while it is still running.
    if (!reply->isFinished())
        loop.exec();
    if (failure.isEmpty()) {
        // What arrived with the end of the reply, after the last readyRead.
        const QByteArray rest = reply->readAll();
        if (written + rest.size() > MaxBytes)
            failure = KxDownloadText::TooLarge;
        else
            file.write(rest);
    }
    // The network and HTTP outcome decides only when size, writing and the deadline have not
    // already failed.
    if (failure.isEmpty())
        failure = FailureOf(*reply);
    file.close();
    if (!failure.isEmpty())
        throw EKxError(failure);
}

void TkxDownload::CheckPresentation(const QString& address)
{
    QFile file(Path);
    // A file that cannot be opened or is shorter than either prefix matches neither, and so fails
    // as NotAPresentation.
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(8) : QByteArray();
    file.close();
    QString ext = ExtensionOf(address);
    // The content outranks the address: a CompoundFileMagic head is always ".ppt", and a ZipMagic
    // head becomes ".pptx" unless the address said ".pptm". For example, "deck.ppt" holding
    // ZipMagic content becomes "source.pptx".
    if (head.startsWith(CompoundFileMagic))
        ext = QStringLiteral(".ppt");
    else if (head.startsWith(ZipMagic) && ext != QStringLiteral(".pptm"))
        ext = QStringLiteral(".pptx");
    else if (!head.startsWith(ZipMagic))
        throw EKxError(KxDownloadText::NotAPresentation);
    // The office and the routes go by the name's extension: it says what the content is.
    const QString named = Dir.path() + QStringLiteral("/source") + ext;
    if (named != Path) {
        if (!QFile::rename(Path, named))
            throw EKxError(KxDownloadText::Failed.arg(QStringLiteral("the copy cannot be named")));
        Path = named;
    }
}
