/*
 * Exposes a deck's slides and their hyperlinks as automation objects. Slides answers Count and
 * Item. An Item yields a Slide that holds its 1-based index and one TkxSlideLinks, and that same
 * TkxSlideLinks is shared by the slide's Hyperlinks collection and by each Hyperlink made from it.
 * Members are matched by name through KxIsMember, and any name no branch matches goes to Unknown.
 * Indexes are checked against the count at the time of the call, so an out-of-range Item raises
 * IndexOutOfRange before any object is built.
 */
#include "kxPptSlides.h"

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>

using namespace css;

namespace {
// Both queries use UNO_QUERY_THROW, so a document that supplies no draw pages, or whose pages lack
// index access, raises a UNO exception instead of yielding an empty reference.
uno::Reference<container::XIndexAccess> Pages(TkxPptDeck& deck)
{
    uno::Reference<drawing::XDrawPagesSupplier> supplier(deck.Document(), uno::UNO_QUERY_THROW);
    return uno::Reference<container::XIndexAccess>(supplier->getDrawPages(), uno::UNO_QUERY_THROW);
}
} // namespace

int TkxPptSlides::Count()
{
    return Deck->SlideCount();
}

TkxVariant TkxPptSlides::Get(const QString& member)
{
    if (KxIsMember(member, "Count"))
        return int32_t(Count());
    Unknown(member);
}

TkxVariant TkxPptSlides::Call(const QString& member, const TkxVariantList& args)
{
    if (!KxIsMember(member, "Item"))
        Unknown(member);
    // The first argument, taken as an int, is a 1-based slide number.
    const int index = Arg(args, 0, member).ToInt();
    // For a package deck the links object gets a null page, because its package branches never
    // read Page.
    if (Deck->IsPackage()) {
        // The links of an Open XML deck come from its package: no need to load it for them.
        const int count = Deck->SlideCount();
        if (index < 1 || index > count)
            throw EKxError(KxEngineText::IndexOutOfRange(index, count));
        return TkxVariant::Object(std::make_shared<TkxPptSlide>(
            index, std::make_shared<TkxSlideLinks>(Deck, nullptr, index)));
    }
    // The count and the page are read inside Deck->Run. getByIndex is 0-based, so Item(3) fetches
    // page index 2.
    auto page = Deck->Run([&] {
        const auto pages = Pages(*Deck);
        const int count = int(pages->getCount());
        if (index < 1 || index > count)
            throw EKxError(KxEngineText::IndexOutOfRange(index, count));
        return uno::Reference<drawing::XDrawPage>(pages->getByIndex(index - 1),
                                                  uno::UNO_QUERY_THROW);
    });
    return TkxVariant::Object(
        std::make_shared<TkxPptSlide>(index, std::make_shared<TkxSlideLinks>(Deck, page, index)));
}

TkxVariant TkxPptSlide::Get(const QString& member)
{
    if (KxIsMember(member, "Hyperlinks"))
        return TkxVariant::Object(std::make_shared<TkxPptHyperlinks>(Links));
    if (KxIsMember(member, "SlideIndex"))
        return int32_t(Index);
    Unknown(member);
}

TkxVariant TkxPptHyperlinks::Get(const QString& member)
{
    if (KxIsMember(member, "Count"))
        return int32_t(Links->Count());
    Unknown(member);
}

TkxVariant TkxPptHyperlinks::Call(const QString& member, const TkxVariantList& args)
{
    if (!KxIsMember(member, "Item"))
        Unknown(member);
    const int index = Arg(args, 0, member).ToInt();
    const int count = Links->Count();
    if (index < 1 || index > count)
        throw EKxError(KxEngineText::IndexOutOfRange(index, count));
    // The Hyperlink stores the position, not the link, so each later read or write looks the link
    // up again in the shared list.
    return TkxVariant::Object(std::make_shared<TkxPptHyperlink>(Links, index));
}

TkxVariant TkxPptHyperlink::Get(const QString& member)
{
    if (KxIsMember(member, "Address"))
        return Links->Address(Index);
    if (KxIsMember(member, "SubAddress"))
        return Links->SubAddress(Index);
    Unknown(member);
}

void TkxPptHyperlink::Put(const QString& member, const TkxVariant& value)
{
    if (!KxIsMember(member, "Address"))
        Unknown(member);
    // Only Address can be written, and the value is passed on as text.
    Links->SetAddress(Index, value.ToText());
}
