#pragma once

#include "kxAutoMembers.h"
#include "kxOfficeSession.h"
#include "kxPackageLinks.h"
#include "kxPackageProbe.h"

#include <com/sun/star/lang/XComponent.hpp>

#include <memory>

// An open deck as every object reached from it shares it. An Open XML deck is loaded into the
// office only when something needs the office (its slides, links and macro project are read from
// the package): so it is loaded once, from where it must be loaded to be saved. A deck is gone
// once closed, and with the office process that held it.
class TkxPptDeck {
public:
    TkxPptDeck(std::shared_ptr<TkxOfficeSession> session, QString path, TkxDeckFacts facts,
               bool readOnly);
    ~TkxPptDeck();

    // Loads the document when it is not loaded yet. Raises EKxError with the engine's texts.
    void Load();
    bool IsLoaded() const { return Doc.is(); }
    // Raises EKxError when the deck was closed or its office process is gone.
    void CheckAlive() const;
    int SlideCount();
    // The file carries a macro project, as its probe found it.
    bool HasMacros() const { return Facts.HasMacros; }
    // A 97-2003 deck (not a package of any kind).
    bool IsCompound() const { return !Facts.IsPackage; }

    TkxOfficeSession& Session() const { return *SessionRef; }
    std::shared_ptr<TkxOfficeSession> SessionPointer() const { return SessionRef; }
    // Where the office reads the deck: the file, or a safely named link to it.
    const QString& Path() const { return SourcePath; }
    // The file as the caller named it, for names and for links relative to its folder.
    const QString& Origin() const { return OriginPath.isEmpty() ? SourcePath : OriginPath; }
    // The deck is read through link (removed with the deck), standing for origin.
    void SetOrigin(const QString& origin, const QString& link)
    {
        OriginPath = origin;
        Link = link;
    }
    // An Open XML deck: its links are read and changed in the package (see KxPackageLinks).
    bool IsPackage() const { return Facts.IsPackage && Facts.ExpectedSlides >= 0; }
    QList<TkxPackageLink>& PackageLinks(int slide);
    void SetPackageTarget(int slide, int index, const QString& target);
    const TkxTargetChanges& TargetChanges() const { return Changes; }
    // The changed targets, and every link to a file given by a relative path made absolute
    // against folder: what a copy of the package loaded from elsewhere needs.
    TkxTargetChanges ChangesFrom(const QString& folder);
    // Whether a link of the package names a file: such a deck is loaded again from a copy whose
    // links to files are absolute before it is saved (see ChangesFrom).
    bool HasFileLinks();
    // The document, loaded if need be; raises EKxError when it was closed or its office
    // process is gone.
    css::uno::Reference<css::lang::XComponent> Document();
    void Close();

    // Runs a call on the document under the session's time limit.
    template <class F> auto Run(F&& call) -> std::invoke_result_t<F>
    {
        // A process that died since the last call is replaced first, and the document is
        // then known to be gone.
        SessionRef->EnsureRunning();
        Document();
        return SessionRef->Run(std::forward<F>(call), &CallFailure);
    }

private:
    static QString CallFailure(const QString& message);

    std::shared_ptr<TkxOfficeSession> SessionRef;
    css::uno::Reference<css::lang::XComponent> Doc;
    QString SourcePath;
    QString OriginPath;
    QString Link;
    TkxDeckFacts Facts;
    bool ReadOnly;
    unsigned Generation = 0;
    bool LinksRead = false;
    QList<QList<TkxPackageLink>> Links;
    TkxTargetChanges Changes;
    bool Closed = false;
};

// "Presentation": an open deck.
class TkxPptPresentation : public TkxAutoBase {
public:
    explicit TkxPptPresentation(std::shared_ptr<TkxPptDeck> deck) : Deck(std::move(deck)) {}

    TkxVariant Get(const QString& member) override;
    TkxVariant Call(const QString& member, const TkxVariantList& args) override;

private:
    bool HasVBProject();
    void SaveAs(const QString& file, int format);
    void CarryMacroProject(const QString& part, int format);
    // Stores into the private file stored, with links relative to target.
    void Store(const css::uno::Reference<css::lang::XComponent>& document, const QString& stored,
               const QString& target, const char* filter);

    std::shared_ptr<TkxPptDeck> Deck;
};

// Loads a file into the session's office; raises EKxError(CouldNotRead) and the like.
css::uno::Reference<css::lang::XComponent> KxLoadDocument(TkxOfficeSession& session,
                                                          const QString& path, bool readOnly);

// Loads a deck into the session's office; raises EKxError with the engine's texts.
std::shared_ptr<TkxPptDeck> KxOpenDeck(const std::shared_ptr<TkxOfficeSession>& session,
                                       const QString& file, bool readOnly);
