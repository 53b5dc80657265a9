/*
 * Declares the automation objects for slides and their hyperlinks, each dispatching members by
 * name through its TkxAutoBase overrides. TkxPptSlides holds the deck. A slide, its Hyperlinks
 * collection and each Hyperlink all hold the same shared TkxSlideLinks, so they see one collected
 * list and one cache state.
 */
#pragma once

#include "kxAutoMembers.h"
#include "kxPptPresentation.h"
#include "kxSlideLinks.h"

#include <memory>

// "Slides": the deck's slides, 1-based.
class TkxPptSlides : public TkxAutoBase {
public:
    explicit TkxPptSlides(std::shared_ptr<TkxPptDeck> deck) : Deck(std::move(deck)) {}
    TkxVariant Get(const QString& member) override;
    TkxVariant Call(const QString& member, const TkxVariantList& args) override;

private:
    int Count();
    // Shared with each TkxSlideLinks built by Item, which needs the deck for Run, Origin and
    // package access.
    std::shared_ptr<TkxPptDeck> Deck;
};

// "Slide": one slide; it keeps its hyperlinks once read.
class TkxPptSlide : public TkxAutoBase {
public:
    TkxPptSlide(int index, std::shared_ptr<TkxSlideLinks> links)
        : Index(index), Links(std::move(links))
    {
    }
    TkxVariant Get(const QString& member) override;

private:
    // The 1-based slide position given to Item, returned unchanged as SlideIndex.
    int Index;
    std::shared_ptr<TkxSlideLinks> Links;
};

// "Hyperlinks" of a slide, 1-based.
class TkxPptHyperlinks : public TkxAutoBase {
public:
    explicit TkxPptHyperlinks(std::shared_ptr<TkxSlideLinks> links) : Links(std::move(links)) {}
    TkxVariant Get(const QString& member) override;
    TkxVariant Call(const QString& member, const TkxVariantList& args) override;

private:
    std::shared_ptr<TkxSlideLinks> Links;
};

// "Hyperlink": its "Address" read and written, its "SubAddress" read.
class TkxPptHyperlink : public TkxAutoBase {
public:
    TkxPptHyperlink(std::shared_ptr<TkxSlideLinks> links, int index)
        : Links(std::move(links)), Index(index)
    {
    }
    TkxVariant Get(const QString& member) override;
    void Put(const QString& member, const TkxVariant& value) override;

private:
    std::shared_ptr<TkxSlideLinks> Links;
    // 1-based position in the shared links, checked when the Hyperlink was made and resolved again
    // on every Get or Put.
    int Index;
};
