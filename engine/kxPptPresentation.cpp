#include "kxPptPresentation.h"

#include "kxInteraction.h"
#include "kxLinkAddress.h"
#include "kxPackageProbe.h"
#include "kxPptSlides.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/script/XLibraryContainer.hpp>
#include <com/sun/star/script/vba/XVBACompatibility.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <rtl/ref.hxx>

#include <atomic>
#include <initializer_list>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

using namespace css;
using KxUnoRuntime::ToQ;
using KxUnoRuntime::ToU;

namespace {
QString FileUrl(const QString& path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

uno::Sequence<beans::PropertyValue> Props(std::initializer_list<beans::PropertyValue> list)
{
    return uno::Sequence<beans::PropertyValue>(list.begin(), sal_Int32(list.size()));
}

beans::PropertyValue Prop(const char* name, const uno::Any& value)
{
    beans::PropertyValue p;
    p.Name = rtl::OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

// The save formats the convertor asks for, by their automation codes.
const char* FilterFor(int format)
{
    switch (format) {
    case 1:
        return "MS PowerPoint 97";
    case 24:
        return "Impress MS PowerPoint 2007 XML";
    case 25:
        return "Impress MS PowerPoint 2007 XML VBA";
    default:
        return nullptr;
    }
}

QString LoadFailure(const TkxInteraction& asked, const QString& message)
{
    if (asked.PasswordAsked())
        return KxEngineText::PasswordProtected();
    if (asked.RepairAsked())
        return KxEngineText::CouldNotRead(QStringLiteral("the file is damaged"));
    return KxEngineText::CouldNotRead(message);
}

// A file whose open ended the office process or ran out of time is not tried again right away:
// the convertor opens a file a second time after a failed first attempt, and a file that hangs
// the office would cost the time limit twice.
struct TFailedOpen {
    QString Key;
    QString Message;
};
thread_local TFailedOpen LastFailedOpen;

QString FileKey(const QString& path)
{
    const QFileInfo info(path);
    return path + u'|' + QString::number(info.size()) + u'|' +
           QString::number(info.lastModified().toMSecsSinceEpoch());
}

bool IsOfficeFailure(const QString& message, int timeoutSeconds)
{
    return message == KxEngineText::ProcessEnded() ||
           message == KxEngineText::TimedOut(timeoutSeconds);
}

} // namespace

namespace {
uno::Reference<lang::XComponent> LoadOnce(TkxOfficeSession& session, const QString& path,
                                          bool readOnly)
{
    rtl::Reference<TkxInteraction> asked(new TkxInteraction);
    const auto props = Props({
        Prop("Hidden", uno::Any(true)),
        Prop("ReadOnly", uno::Any(readOnly)),
        Prop("InteractionHandler",
             uno::Any(uno::Reference<task::XInteractionHandler>(asked.get()))),
        Prop("MacroExecutionMode", uno::Any(document::MacroExecMode::NEVER_EXECUTE)),
        Prop("UpdateDocMode", uno::Any(document::UpdateDocMode::NO_UPDATE)),
        Prop("RepairPackage", uno::Any(false))});
    const rtl::OUString url = ToU(FileUrl(path));
    auto failure = [&asked](const QString& message) { return LoadFailure(*asked, message); };
    auto doc = session.Run(
        [&] {
            return session.Desktop()->loadComponentFromURL(url, rtl::OUString("_blank"), 0,
                                                           props);
        },
        failure);
    if (!doc.is())
        throw EKxError(failure(QString()));
    return doc;
}

} // namespace

uno::Reference<lang::XComponent> KxLoadDocument(TkxOfficeSession& session, const QString& path,
                                                bool readOnly)
{
    try {
        return LoadOnce(session, path, readOnly);
    } catch (const EKxError& e) {
        // A process that ended before this file reached it (killed between two files) is
        // noticed only by the first call; the file deserves a process of its own. One that
        // ends again on the same file fails it.
        if (e.message() != KxEngineText::ProcessEnded())
            throw;
    }
    return LoadOnce(session, path, readOnly);
}

namespace {
int SlideCount(TkxPptDeck& deck)
{
    return deck.Run([&] {
        uno::Reference<drawing::XDrawPagesSupplier> pages(deck.Document(), uno::UNO_QUERY_THROW);
        return int(pages->getDrawPages()->getCount());
    });
}

// What was loaded must be a presentation with every slide the package lists: the office
// quietly drops slides it cannot read, and a deck short of slides must not pass as converted.
void CheckLoaded(TkxPptDeck& deck, const TkxDeckFacts& facts)
{
    const bool isPresentation = deck.Run([&] {
        uno::Reference<lang::XServiceInfo> info(deck.Document(), uno::UNO_QUERY);
        return info.is() &&
               info->supportsService(rtl::OUString("com.sun.star.presentation.PresentationDocument"));
    });
    if (!isPresentation)
        throw EKxError(KxEngineText::NotPresentation());
    const int loaded = SlideCount(deck);
    if (facts.ExpectedSlides > loaded)
        throw EKxError(KxEngineText::CouldNotRead(
            QStringLiteral("only %1 of its %2 slides could be loaded")
                .arg(loaded)
                .arg(facts.ExpectedSlides)));
}

// Beside the target, hidden, and unique: a save that fails or is cut short never leaves a file
// under the target's name.
QString TemporaryName(const QString& target)
{
    static std::atomic<unsigned> counter = 0;
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.%1.%2-%3.corvo-part")
                                     .arg(info.fileName())
                                     .arg(getpid())
                                     .arg(++counter);
}
} // namespace

TkxPptDeck::TkxPptDeck(std::shared_ptr<TkxOfficeSession> session,
                       uno::Reference<lang::XComponent> document, QString path)
    : SessionRef(std::move(session)), Doc(std::move(document)), SourcePath(std::move(path)),
      Generation(SessionRef->Generation())
{
    SessionRef->DocumentOpened();
}

TkxPptDeck::~TkxPptDeck()
{
    try {
        Close();
    } catch (const EKxError&) {
        // A deck let go without "Close" is closed on the way out; nobody waits for the result.
    }
}

uno::Reference<lang::XComponent> TkxPptDeck::Document() const
{
    if (Closed)
        throw EKxError(KxEngineText::NoPresentationOpen());
    if (Generation != SessionRef->Generation())
        throw EKxError(KxEngineText::ProcessEnded());
    return Doc;
}

void TkxPptDeck::Close()
{
    if (Closed)
        return;
    const bool alive = SessionRef->Holds(Generation);
    Closed = true;
    if (!alive)
        return;
    SessionRef->DocumentClosed();
    const auto doc = Doc;
    Doc.clear();
    SessionRef->Run(
        [&] {
            if (uno::Reference<util::XCloseable> closeable{doc, uno::UNO_QUERY}; closeable.is())
                closeable->close(true);
            else
                doc->dispose();
        },
        &CallFailure);
}

QList<TkxPackageLink>& TkxPptDeck::PackageLinks(int slide)
{
    if (!LinksRead) {
        Links = KxPackageLinks::Read(SourcePath);
        LinksRead = true;
    }
    while (Links.size() < slide)
        Links.append(QList<TkxPackageLink>());
    return Links[slide - 1];
}

void TkxPptDeck::SetPackageTarget(int slide, int index, const QString& target)
{
    TkxPackageLink& link = PackageLinks(slide)[index - 1];
    link.Target = target;
    Changes[link.RelsPart][link.RelId] = target;
}

bool TkxPptDeck::HasFileLinks()
{
    if (!Package)
        return false;
    PackageLinks(1);
    for (const auto& slide : Links)
        for (const TkxPackageLink& link : slide)
            if (KxLinkAddress::IsFileTarget(link.Target))
                return true;
    return false;
}

QString TkxPptDeck::CallFailure(const QString& message)
{
    return message.isEmpty() ? QStringLiteral("The office call failed") : message;
}

std::shared_ptr<TkxPptDeck> KxOpenDeck(const std::shared_ptr<TkxOfficeSession>& session,
                                       const QString& file, bool readOnly)
{
    const QString path = QFileInfo(file).absoluteFilePath();
    const QString key = FileKey(path);
    if (!LastFailedOpen.Key.isEmpty() && LastFailedOpen.Key == key) {
        const QString message = LastFailedOpen.Message;
        LastFailedOpen = {};
        throw EKxError(message);
    }
    LastFailedOpen = {};
    const TkxDeckFacts facts = KxPackageProbe::Probe(path);
    try {
        session->PrepareForDocument();
        auto deck = std::make_shared<TkxPptDeck>(session, KxLoadDocument(*session, path, readOnly), path);
        deck->SetPackage(facts.ExpectedSlides >= 0);
        try {
            CheckLoaded(*deck, facts);
        } catch (const EKxError&) {
            try {
                deck->Close();
            } catch (const EKxError&) {
            }
            throw;
        }
        return deck;
    } catch (const EKxError& e) {
        if (IsOfficeFailure(e.message(), session->FileTimeout()))
            LastFailedOpen = {key, e.message()};
        throw;
    }
}

TkxVariant TkxPptPresentation::Get(const QString& member)
{
    // A closed presentation, or one whose office ended, answers nothing.
    Deck->Document();
    if (KxIsMember(member, "HasVBProject"))
        return HasVBProject();
    if (KxIsMember(member, "Slides"))
        return TkxVariant::Object(std::make_shared<TkxPptSlides>(Deck));
    if (KxIsMember(member, "FullName"))
        return Deck->Path();
    if (KxIsMember(member, "Name"))
        return QFileInfo(Deck->Path()).fileName();
    Unknown(member);
}

TkxVariant TkxPptPresentation::Call(const QString& member, const TkxVariantList& args)
{
    if (KxIsMember(member, "SaveAs")) {
        const int format = args.size() > 1 ? args[1].ToInt() : 1;
        SaveAs(Arg(args, 0, member).ToText(), format);
        return {};
    }
    if (KxIsMember(member, "Close")) {
        Deck->Close();
        return {};
    }
    Unknown(member);
}

bool TkxPptPresentation::HasVBProject()
{
    // Only a project the office loaded as code is one it can write again. The project of a
    // 97-2003 deck is kept as an opaque block that is no macro project in an Open XML file,
    // so such a deck answers false and is converted without its macros.
    return Deck->Run([&] {
        uno::Reference<beans::XPropertySet> props(Deck->Document(), uno::UNO_QUERY_THROW);
        uno::Reference<script::XLibraryContainer> libraries(
            props->getPropertyValue(rtl::OUString("BasicLibraries")), uno::UNO_QUERY);
        uno::Reference<script::vba::XVBACompatibility> vba(libraries, uno::UNO_QUERY);
        // The office keeps an imported macro project in a library of its own, in VBA mode.
        return vba.is() && vba->getVBACompatibilityMode();
    });
}

void TkxPptPresentation::Store(const uno::Reference<lang::XComponent>& document,
                               const QString& part, const char* filter)
{
    rtl::Reference<TkxInteraction> asked(new TkxInteraction);
    const auto props = Props({
        Prop("FilterName", uno::Any(rtl::OUString::createFromAscii(filter))),
        Prop("Overwrite", uno::Any(true)),
        Prop("InteractionHandler",
             uno::Any(uno::Reference<task::XInteractionHandler>(asked.get())))});
    Deck->Session().Run(
        [&] {
            uno::Reference<frame::XStorable> storable(document, uno::UNO_QUERY_THROW);
            storable->storeToURL(ToU(FileUrl(part)), props);
        },
        [](const QString& message) { return KxEngineText::CouldNotWrite(message); });
}

void TkxPptPresentation::SaveAs(const QString& file, int format)
{
    const char* filter = FilterFor(format);
    if (!filter)
        throw EKxError(KxEngineText::UnknownFormat(format));
    const QString target = QFileInfo(file).absoluteFilePath();
    const QString targetFolder = QFileInfo(target).absolutePath();
    const QString sourceFolder = QFileInfo(Deck->Path()).absolutePath();
    if (!QFileInfo(targetFolder).isDir())
        throw EKxError(KxEngineText::CouldNotWrite(QStringLiteral("the folder does not exist")));
    Deck->Session().EnsureRunning();
    const auto document = Deck->Document();
    const QString part = TemporaryName(target);
    QString copy;
    try {
        if (Deck->IsPackage() && (!Deck->TargetChanges().isEmpty() || Deck->HasFileLinks())) {
            // The deck's links as they now stand, loaded from beside the target: the office
            // resolves relative links against the folder it loads from and writes them
            // relative to the folder it saves to.
            copy = TemporaryName(target) + u'.' + QFileInfo(Deck->Path()).suffix();
            KxPackageLinks::WriteCopy(Deck->Path(), copy, Deck->TargetChanges());
            const auto patched = KxLoadDocument(Deck->Session(), copy, true);
            TkxPptDeck patchedDeck(Deck->SessionPointer(), patched, copy);
            Store(patched, part, filter);
            patchedDeck.Close();
        } else
            Store(document, part, filter);
        if (QFileInfo(part).size() <= 0)
            throw EKxError(KxEngineText::CouldNotWrite(QStringLiteral("nothing was written")));
        // The office writes file links of Open XML decks as absolute URLs.
        if (format != 1)
            KxPackageLinks::MapTargets(part, [&](const QString& t) {
                return KxLinkAddress::RelativeTarget(t, {targetFolder, sourceFolder});
            });
        if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0)
            throw EKxError(KxEngineText::CouldNotWrite(QString::fromLocal8Bit(strerror(errno))));
    } catch (...) {
        QFile::remove(part);
        if (!copy.isEmpty())
            QFile::remove(copy);
        throw;
    }
    if (!copy.isEmpty())
        QFile::remove(copy);
}
