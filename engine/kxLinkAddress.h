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
} // namespace KxLinkAddress
