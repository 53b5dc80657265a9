#pragma once

#include <QString>
#include <QTemporaryDir>

#include <cstdint>

// Messages of a source given as an address, written once.
namespace KxDownloadText {
inline const QString NotFound = QStringLiteral("The address was not found (404)");
inline const QString Refused = QStringLiteral("The server refused the connection");
inline const QString TimedOut = QStringLiteral("The download timed out");
inline const QString TooLarge = QStringLiteral("The download is larger than 256 MB");
inline const QString NotAPresentation = QStringLiteral("The file is not a presentation");
// %1: what the network or the server said.
inline const QString Failed = QStringLiteral("The download failed: %1");
} // namespace KxDownloadText

// A source given as an address, fetched by corvo itself (the office never touches the
// network) into a private folder of its own, and removed with it.
class TkxDownload {
public:
    static constexpr int64_t MaxBytes = 256LL * 1024 * 1024;

    // Fetches address (http or https; redirects only to places as safe) within timeoutSeconds
    // (0: no limit) and at most MaxBytes. Raises EKxError with one of KxDownloadText's
    // messages. Needs a Qt application object; runs its own event loop on the calling thread.
    TkxDownload(const QString& address, int32_t timeoutSeconds);
    ~TkxDownload() = default;
    TkxDownload(const TkxDownload&) = delete;
    TkxDownload& operator=(const TkxDownload&) = delete;

    // The local copy: its name ends in the address's presentation extension, or in the one its
    // content shows.
    const QString& FilePath() const { return Path; }

private:
    void Fetch(const QString& address, int32_t timeoutSeconds);
    void CheckPresentation(const QString& address);

    QTemporaryDir Dir;
    QString Path;
};
