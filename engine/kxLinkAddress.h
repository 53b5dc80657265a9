#pragma once

#include <QString>

// How a link's URL in the office is shown to the convertor and back. The office holds every
// link as an absolute URL; the convertor, like a user, thinks of a file beside the deck as
// "other.pptx". A file in the deck's folder or below it is shown as a relative path, another
// local file as its path, anything else as its URL. The part after '#' is not part of the
// address.
namespace KxLinkAddress {
// url without its '#' part, as shown for a deck in folder.
QString Display(const QString& url, const QString& folder);
// The '#' part of url, without the '#'; empty when there is none.
QString SubAddress(const QString& url);
// The URL that address stands for in a deck in folder, with subAddress appended after '#'.
QString ToUrl(const QString& address, const QString& subAddress, const QString& folder);
// A relationship target of a package as shown (relative paths percent-decoded), and back.
QString DisplayTarget(const QString& target, const QString& folder);
QString ToTarget(const QString& address, const QString& subAddress);
// Whether a relationship target names a file (a relative path or a file URL).
bool IsFileTarget(const QString& target);
// A file URL as the office wrote it into a package, made relative again: to the first of
// folders that holds the file; other targets are returned unchanged.
QString RelativeTarget(const QString& target, const QStringList& folders);
} // namespace KxLinkAddress
