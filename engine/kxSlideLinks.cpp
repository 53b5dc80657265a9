/*
 * Finds and edits the hyperlinks of one slide, through the office API for a loaded deck or through
 * the deck's package for a package deck. For a loaded deck, a walk over the page's shapes fills
 * Links once: each shape adds its document click action, then the URL fields of its text, with
 * groups descended into and table cells read in order. Count, Address, SubAddress and SetAddress
 * then reach that list by 1-based index. Office calls run inside Deck->Run. Replacing a field
 * clears Collected, so the next access walks the page again.
 */
#include "kxSlideLinks.h"

#include "kxEngineText.h"
#include "kxLinkAddress.h"
#include "kxPptPresentation.h"
#include "kxUnoRuntime.h"

#include <QFileInfo>

#include <com/sun/star/beans/UnknownPropertyException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/drawing/XShapes.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/presentation/ClickAction.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>

using namespace css;
using KxUnoRuntime::ToQ;
using KxUnoRuntime::ToU;

namespace {
// A field that supports either of these two service names counts as a URL field.
const rtl::OUString UrlField("com.sun.star.text.TextField.URL");
const rtl::OUString UrlFieldNew("com.sun.star.text.textfield.URL");
using TLinks = std::vector<TkxSlideLink>;
using TKind = TkxSlideLink::TKind;

// Returns the URL field of a text portion, or an empty reference when the portion is not a field
// or its field supports neither name.
uno::Reference<beans::XPropertySet> UrlFieldOf(const uno::Reference<beans::XPropertySet>& portion)
{
    rtl::OUString type;
    portion->getPropertyValue(rtl::OUString("TextPortionType")) >>= type;
    if (type != "TextField")
        return {};
    // A plain UNO_QUERY is used here, so a field without property access gives a null info below
    // and is skipped.
    uno::Reference<beans::XPropertySet> field(portion->getPropertyValue(rtl::OUString("TextField")),
                                              uno::UNO_QUERY);
    uno::Reference<lang::XServiceInfo> info(field, uno::UNO_QUERY);
    if (info.is() && (info->supportsService(UrlField) || info->supportsService(UrlFieldNew)))
        return field;
    return {};
}

// Adds a Field link for each URL field, walking paragraphs and then their portions. The portion's
// own range is kept so that SetAddress can later insert a new field over it. An object without a
// paragraph enumeration adds nothing.
void CollectText(const uno::Reference<uno::XInterface>& text, TLinks& out)
{
    uno::Reference<container::XEnumerationAccess> paragraphs(text, uno::UNO_QUERY);
    if (!paragraphs.is())
        return;
    const auto pe = paragraphs->createEnumeration();
    while (pe->hasMoreElements()) {
        uno::Reference<container::XEnumerationAccess> portions(pe->nextElement(), uno::UNO_QUERY);
        if (!portions.is())
            continue;
        const auto e = portions->createEnumeration();
        while (e->hasMoreElements()) {
            uno::Reference<beans::XPropertySet> portion(e->nextElement(), uno::UNO_QUERY);
            if (!portion.is())
                continue;
            if (auto field = UrlFieldOf(portion); field.is())
                out.push_back({TKind::Field, field,
                               uno::Reference<text::XTextRange>(portion, uno::UNO_QUERY)});
        }
    }
}

// A table shape exposes its table through its Model property. A shape without that property, or
// whose model lacks row and column or cell access, adds nothing.
void CollectTable(const uno::Reference<beans::XPropertySet>& props, TLinks& out)
{
    uno::Any model;
    try {
        model = props->getPropertyValue(rtl::OUString("Model"));
    } catch (const beans::UnknownPropertyException&) {
        return;
    }
    uno::Reference<table::XColumnRowRange> table(model, uno::UNO_QUERY);
    uno::Reference<table::XCellRange> range(table, uno::UNO_QUERY);
    if (!table.is() || !range.is())
        return;
    const sal_Int32 rows = table->getRows()->getCount();
    const sal_Int32 columns = table->getColumns()->getCount();
    // Cells are read row by row, while getCellByPosition takes the column first, so a 2-row,
    // 3-column table is read (0,0), (1,0), (2,0), (0,1), (1,1), (2,1).
    for (sal_Int32 r = 0; r < rows; ++r)
        for (sal_Int32 c = 0; c < columns; ++c)
            CollectText(range->getCellByPosition(c, r), out);
}

// Declared ahead because CollectShape and CollectShapes call each other for groups.
void CollectShapes(const uno::Reference<drawing::XShapes>& shapes, TLinks& out);

void CollectShape(const uno::Reference<drawing::XShape>& shape, TLinks& out)
{
    uno::Reference<beans::XPropertySet> props(shape, uno::UNO_QUERY);
    if (props.is()) {
        try {
            // The action starts at NONE, so a value that does not extract as a ClickAction leaves
            // it there and adds no link. Only ClickAction_DOCUMENT is kept.
            presentation::ClickAction action = presentation::ClickAction_NONE;
            props->getPropertyValue(rtl::OUString("OnClick")) >>= action;
            if (action == presentation::ClickAction_DOCUMENT)
                out.push_back({TKind::ClickAction, props, {}});
        } catch (const beans::UnknownPropertyException&) {
            // A shape that takes no click action.
        }
    }
    // A group's click action is already recorded ahead of its members. After the members are
    // collected, the group is not read as text or as a table.
    if (uno::Reference<drawing::XShapes> group{shape, uno::UNO_QUERY}; group.is()) {
        CollectShapes(group, out);
        return;
    }
    // A table has no text of its own: its cells have.
    if (uno::Reference<text::XText> text{shape, uno::UNO_QUERY}; text.is())
        CollectText(shape, out);
    else if (props.is())
        CollectTable(props, out);
}

void CollectShapes(const uno::Reference<drawing::XShapes>& shapes, TLinks& out)
{
    const sal_Int32 n = shapes->getCount();
    for (sal_Int32 i = 0; i < n; ++i) {
        uno::Reference<drawing::XShape> shape(shapes->getByIndex(i), uno::UNO_QUERY);
        if (shape.is())
            CollectShape(shape, out);
    }
}
} // namespace

TkxSlideLinks::TkxSlideLinks(std::shared_ptr<TkxPptDeck> deck,
                             uno::Reference<drawing::XDrawPage> page, int slide)
    : Deck(std::move(deck)), Page(std::move(page)), Slide(slide)
{
}

// Links is cleared before the walk, so a walk after SetAddress does not duplicate entries.
// Collected is set only after Run returns, so a walk that throws is tried again on the next
// access.
void TkxSlideLinks::Collect()
{
    if (Collected)
        return;
    Deck->Run([&] {
        Links.clear();
        CollectShapes(uno::Reference<drawing::XShapes>(Page, uno::UNO_QUERY_THROW), Links);
    });
    Collected = true;
}

int TkxSlideLinks::Count()
{
    // Package decks count the package's links for this slide and never walk Page.
    if (Deck->IsPackage())
        return int(Deck->PackageLinks(Slide).size());
    Collect();
    return int(Links.size());
}

// Collects first, so the index is checked against the current list.
const TkxSlideLink& TkxSlideLinks::At(int index)
{
    Collect();
    if (index < 1 || index > int(Links.size()))
        throw EKxError(KxEngineText::IndexOutOfRange(index, int(Links.size())));
    return Links[size_t(index - 1)];
}

QString TkxSlideLinks::RawUrl(const TkxSlideLink& link)
{
    return Deck->Run([&] {
        rtl::OUString url;
        // A field keeps its address under URL, a click action under Bookmark.
        link.Props->getPropertyValue(
            rtl::OUString::createFromAscii(link.Kind == TKind::Field ? "URL" : "Bookmark")) >>= url;
        return ToQ(url);
    });
}

QString TkxSlideLinks::Address(int index)
{
    if (Deck->IsPackage())
        return KxLinkAddress::DisplayTarget(PackageTarget(index),
                                            QFileInfo(Deck->Origin()).absolutePath());
    // Relative addresses are shown against the folder holding the deck's Origin.
    return KxLinkAddress::Display(RawUrl(At(index)), QFileInfo(Deck->Origin()).absolutePath());
}

QString TkxSlideLinks::SubAddress(int index)
{
    if (Deck->IsPackage())
        return KxLinkAddress::SubAddress(PackageTarget(index));
    return KxLinkAddress::SubAddress(RawUrl(At(index)));
}

QString TkxSlideLinks::PackageTarget(int index)
{
    Deck->CheckAlive();
    const auto& links = Deck->PackageLinks(Slide);
    if (index < 1 || index > int(links.size()))
        throw EKxError(KxEngineText::IndexOutOfRange(index, int(links.size())));
    return links[index - 1].Target;
}

void TkxSlideLinks::SetAddress(int index, const QString& address)
{
    if (Deck->IsPackage()) {
        // The current sub-address is kept and joined to the new address to form the stored target.
        const QString sub = KxLinkAddress::SubAddress(PackageTarget(index));
        Deck->SetPackageTarget(Slide, index, KxLinkAddress::ToTarget(address, sub));
        return;
    }
    // Taken by value, so the link does not depend on Links staying unchanged.
    const TkxSlideLink link = At(index);
    // The new URL keeps the old link's sub-address and is resolved against the deck's folder.
    const QString url = KxLinkAddress::ToUrl(address, KxLinkAddress::SubAddress(RawUrl(link)),
                                             QFileInfo(Deck->Origin()).absolutePath());
    Deck->Run([&] {
        // A click action is updated in place through its Bookmark property.
        if (link.Kind == TKind::ClickAction) {
            link.Props->setPropertyValue(rtl::OUString("Bookmark"), uno::Any(ToU(url)));
            return;
        }
        uno::Reference<lang::XMultiServiceFactory> factory(Deck->Document(), uno::UNO_QUERY_THROW);
        uno::Reference<beans::XPropertySet> field(factory->createInstance(UrlField),
                                                  uno::UNO_QUERY_THROW);
        field->setPropertyValue(rtl::OUString("URL"), uno::Any(ToU(url)));
        // Representation and TargetFrame are copied from the old field, so the new field shows the
        // same text and opens in the same frame.
        for (const char* name : {"Representation", "TargetFrame"})
            field->setPropertyValue(
                rtl::OUString::createFromAscii(name),
                link.Props->getPropertyValue(rtl::OUString::createFromAscii(name)));
        uno::Reference<text::XTextContent> content(field, uno::UNO_QUERY_THROW);
        // Inserting with absorb set to true replaces the portion's range, and with it the old
        // field.
        link.Range->getText()->insertTextContent(link.Range, content, true);
    });
    // The replaced field is a new object: read the slide again before the next link.
    Collected = false;
}
