#pragma once

#include <QString>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/text/XTextRange.hpp>

#include <memory>
#include <vector>

class TkxPptDeck;

// Where a hyperlink lives: a link field in a text (with the text range that holds it) or a
// shape's click action.
struct TkxSlideLink {
    enum class TKind { Field, ClickAction };
    TKind Kind;
    css::uno::Reference<css::beans::XPropertySet> Props;
    css::uno::Reference<css::text::XTextRange> Range;
};

// The hyperlinks of one slide in a stable order: shape by shape (groups and table cells
// included), a click action that opens a document first, then the link fields of the shape's
// text. Addresses are shown and taken in the form of KxLinkAddress. The links of an Open XML
// deck are those of its package.
class TkxSlideLinks {
public:
    TkxSlideLinks(std::shared_ptr<TkxPptDeck> deck,
                  css::uno::Reference<css::drawing::XDrawPage> page, int slide);

    int Count();
    QString Address(int index);
    QString SubAddress(int index);
    // Persists: a link field is replaced by a new one over the same text, because the office
    // does not save a changed address of an existing field.
    void SetAddress(int index, const QString& address);

private:
    void Collect();
    const TkxSlideLink& At(int index);
    QString RawUrl(const TkxSlideLink& link);
    QString PackageTarget(int index);

    std::shared_ptr<TkxPptDeck> Deck;
    css::uno::Reference<css::drawing::XDrawPage> Page;
    int Slide;
    std::vector<TkxSlideLink> Links;
    bool Collected = false;
};
