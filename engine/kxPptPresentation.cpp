#include "kxPptPresentation.h"

#include "kxCompoundFile.h"
#include "kxInteraction.h"
#include "kxLinkAddress.h"
#include "kxMacroProject.h"
#include "kxNames.h"
#include "kxOfficeTrims.h"
#include "kxPackageProbe.h"
#include "kxPackageProject.h"
#include "kxPptRecords.h"
#include "kxPptSlides.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/document/XTypeDetection.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/script/XLibraryContainer.hpp>
#include <com/sun/star/script/vba/XVBACompatibility.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <rtl/ref.hxx>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <thread>

#include <unistd.h>

using namespace css;
using KxUnoRuntime::ToQ;
using KxUnoRuntime::ToU;

namespace {
constexpr int UnexplainedRetryPauseMs = 100;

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

// The office takes names as addresses it reads as UTF-8: a name that is not UTF-8 would reach
// it as another name, and the file would seem not to exist.
bool IsUtf8Name(const QString& path)
{
    return KxNames::EncodeName(path) == path.toUtf8();
}

const QString NotUtf8 = QStringLiteral("the office cannot take a file name that is not UTF-8");

bool IsOfficeFailure(const QString& message, const TkxOfficeSession& session)
{
    return message == KxEngineText::ProcessEnded() ||
           message == KxEngineText::TimedOut(session.FileTimeout()) ||
           message == KxEngineText::MemoryExceeded(session.MemoryLimit()) ||
           message.startsWith(KxEngineText::CouldNotStart({}));
}

} // namespace

namespace {
const char* const PresentationService = "com.sun.star.presentation.PresentationDocument";

rtl::OUString TextProperty(const uno::Sequence<beans::PropertyValue>& props, const char* name)
{
    for (const beans::PropertyValue& p : props)
        if (p.Name.equalsAscii(name)) {
            rtl::OUString text;
            p.Value >>= text;
            return text;
        }
    return {};
}

// Loads a presentation into a document model of its own, without the frame, controller and
// view that the desktop would make for it: a conversion only reads the model and stores it, and
// laying out and drawing the first slide for a window nobody sees costs time on every deck.
// Returns an empty reference when the file is not a presentation the office knows, so that the
// desktop's own load gives the usual answer.
uno::Reference<lang::XComponent> LoadWithoutView(TkxOfficeSession& session,
                                                 const rtl::OUString& url,
                                                 uno::Sequence<beans::PropertyValue> props)
{
    const auto context = session.Context();
    const auto factory = context->getServiceManager();
    uno::Reference<document::XTypeDetection> detection(
        factory->createInstanceWithContext(rtl::OUString("com.sun.star.document.TypeDetection"),
                                           context),
        uno::UNO_QUERY_THROW);
    props.realloc(props.getLength() + 1);
    props.getArray()[props.getLength() - 1] = Prop("URL", uno::Any(url));
    const rtl::OUString type = detection->queryTypeByDescriptor(props, true);
    if (type.isEmpty())
        return {};
    rtl::OUString filter = TextProperty(props, "FilterName");
    if (filter.isEmpty()) {
        uno::Reference<container::XNameAccess> types(detection, uno::UNO_QUERY_THROW);
        uno::Sequence<beans::PropertyValue> typeProps;
        types->getByName(type) >>= typeProps;
        filter = TextProperty(typeProps, "PreferredFilter");
    }
    if (filter.isEmpty())
        return {};
    uno::Reference<container::XNameAccess> filters(
        factory->createInstanceWithContext(rtl::OUString("com.sun.star.document.FilterFactory"),
                                           context),
        uno::UNO_QUERY_THROW);
    uno::Sequence<beans::PropertyValue> filterProps;
    filters->getByName(filter) >>= filterProps;
    if (!TextProperty(filterProps, "DocumentService").equalsAscii(PresentationService))
        return {};
    if (TextProperty(props, "FilterName").isEmpty()) {
        props.realloc(props.getLength() + 1);
        props.getArray()[props.getLength() - 1] = Prop("FilterName", uno::Any(filter));
    }
    uno::Reference<frame::XLoadable> model(
        factory->createInstanceWithContext(rtl::OUString::createFromAscii(PresentationService),
                                           context),
        uno::UNO_QUERY_THROW);
    model->load(props);
    return uno::Reference<lang::XComponent>(model, uno::UNO_QUERY_THROW);
}

uno::Reference<lang::XComponent> LoadOnce(TkxOfficeSession& session, const QString& path,
                                          bool readOnly)
{
    rtl::Reference<TkxInteraction> asked(new TkxInteraction);
    // Opened for editing, the office wants to write the file it reads (to lock it) and fails
    // to detect the type of a file the user may only read: a deck from a read-only share or
    // another user's archive. The office never writes the source (saving goes elsewhere), so
    // such a file is opened read-only.
    readOnly = readOnly || ::access(QFile::encodeName(path).constData(), W_OK) != 0;
    const auto props =
        Props({Prop("Hidden", uno::Any(true)), Prop("ReadOnly", uno::Any(readOnly)),
               Prop("InteractionHandler",
                    uno::Any(uno::Reference<task::XInteractionHandler>(asked.get()))),
               Prop("MacroExecutionMode", uno::Any(document::MacroExecMode::NEVER_EXECUTE)),
               Prop("UpdateDocMode", uno::Any(document::UpdateDocMode::NO_UPDATE)),
               Prop("RepairPackage", uno::Any(false))});
    const rtl::OUString url = ToU(FileUrl(path));
    auto failure = [&asked](const QString& message) { return LoadFailure(*asked, message); };
    auto doc = session.Run(
        [&] {
            if (TkxOfficeTrims::FromEnvironment().View())
                if (auto model = LoadWithoutView(session, url, props); model.is())
                    return model;
            return session.Desktop()->loadComponentFromURL(url, rtl::OUString("_blank"), 0, props);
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
        // noticed only by the first call; the file deserves a process of its own. A load that
        // fails without any reason (seen now and then on a process under heavy load) is tried
        // once more. A file that fails the same way twice fails.
        if (e.message() == KxEngineText::CouldNotRead())
            std::this_thread::sleep_for(std::chrono::milliseconds(UnexplainedRetryPauseMs));
        else if (e.message() != KxEngineText::ProcessEnded())
            throw;
    }
    return LoadOnce(session, path, readOnly);
}

namespace {
// What was loaded must be a presentation with every slide the package lists: the office
// quietly drops slides it cannot read, and a deck short of slides must not pass as converted.
void CheckLoaded(TkxOfficeSession& session, const uno::Reference<lang::XComponent>& doc,
                 const TkxDeckFacts& facts)
{
    auto failure = [](const QString& message) { return KxEngineText::CouldNotRead(message); };
    const int loaded = session.Run(
        [&] {
            uno::Reference<lang::XServiceInfo> info(doc, uno::UNO_QUERY);
            if (!info.is() || !info->supportsService(
                                  rtl::OUString("com.sun.star.presentation.PresentationDocument")))
                return -1;
            uno::Reference<drawing::XDrawPagesSupplier> pages(doc, uno::UNO_QUERY_THROW);
            return int(pages->getDrawPages()->getCount());
        },
        failure);
    if (loaded < 0)
        throw EKxError(KxEngineText::NotPresentation());
    if (facts.ExpectedSlides > loaded)
        throw EKxError(
            KxEngineText::CouldNotRead(QStringLiteral("only %1 of its %2 slides could be loaded")
                                           .arg(loaded)
                                           .arg(facts.ExpectedSlides)));
}

void CloseQuietly(TkxOfficeSession& session, const uno::Reference<lang::XComponent>& doc)
{
    try {
        session.Run(
            [&] {
                if (uno::Reference<util::XCloseable> closeable{doc, uno::UNO_QUERY}; closeable.is())
                    closeable->close(true);
                else
                    doc->dispose();
            },
            [](const QString& message) { return message; });
    } catch (const EKxError&) {
        // The load already failed; that is what the caller reports.
    }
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

TkxPptDeck::TkxPptDeck(std::shared_ptr<TkxOfficeSession> session, QString path, TkxDeckFacts facts,
                       bool readOnly)
    : SessionRef(std::move(session)), SourcePath(std::move(path)), Facts(facts), ReadOnly(readOnly)
{
}

TkxPptDeck::~TkxPptDeck()
{
    try {
        Close();
    } catch (const EKxError&) {
        // A deck let go without "Close" is closed on the way out; nobody waits for the result.
    }
}

void TkxPptDeck::Load()
{
    CheckAlive();
    if (Doc.is())
        return;
    SessionRef->PrepareForDocument();
    const auto doc = KxLoadDocument(*SessionRef, SourcePath, ReadOnly);
    const unsigned generation = SessionRef->Generation();
    SessionRef->DocumentOpened();
    try {
        CheckLoaded(*SessionRef, doc, Facts);
    } catch (const EKxError&) {
        SessionRef->DocumentClosed();
        CloseQuietly(*SessionRef, doc);
        throw;
    }
    Doc = doc;
    Generation = generation;
}

void TkxPptDeck::CheckAlive() const
{
    if (Closed)
        throw EKxError(KxEngineText::NoPresentationOpen());
    if (Doc.is() && Generation != SessionRef->Generation())
        throw EKxError(KxEngineText::ProcessEnded());
}

uno::Reference<lang::XComponent> TkxPptDeck::Document()
{
    Load();
    CheckAlive();
    return Doc;
}

int TkxPptDeck::SlideCount()
{
    CheckAlive();
    if (IsPackage() && !Doc.is())
        return Facts.ExpectedSlides;
    return Run([&] {
        uno::Reference<drawing::XDrawPagesSupplier> pages(Document(), uno::UNO_QUERY_THROW);
        return int(pages->getDrawPages()->getCount());
    });
}

void TkxPptDeck::Close()
{
    if (Closed)
        return;
    Closed = true;
    if (!Doc.is() || !SessionRef->Holds(Generation))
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
    if (!IsPackage())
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
    if (!IsUtf8Name(file))
        throw EKxError(KxEngineText::CouldNotRead(NotUtf8));
    const QString key = FileKey(path);
    if (!LastFailedOpen.Key.isEmpty() && LastFailedOpen.Key == key) {
        const QString message = LastFailedOpen.Message;
        LastFailedOpen = {};
        throw EKxError(message);
    }
    LastFailedOpen = {};
    const TkxDeckFacts facts = KxPackageProbe::Probe(path);
    auto deck = std::make_shared<TkxPptDeck>(session, path, facts, readOnly);
    // An Open XML deck waits until it is needed; a 97-2003 deck is read by the office alone.
    if (deck->IsPackage())
        return deck;
    try {
        deck->Load();
        return deck;
    } catch (const EKxError& e) {
        if (IsOfficeFailure(e.message(), *session))
            LastFailedOpen = {key, e.message()};
        throw;
    }
}

TkxVariant TkxPptPresentation::Get(const QString& member)
{
    // A closed presentation, or one whose office ended, answers nothing.
    Deck->CheckAlive();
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
    // The office keeps the project of a 97-2003 deck only as an opaque block that would be no
    // macro project in an Open XML file; the engine carries such a project itself.
    if (Deck->IsCompound() || (Deck->IsPackage() && !Deck->IsLoaded()))
        return Deck->HasMacros();
    // Only a project the office loaded as code is one it can write again.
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
    const auto props =
        Props({Prop("FilterName", uno::Any(rtl::OUString::createFromAscii(filter))),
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

// The office carries a macro project in neither direction between the formats: the engine
// moves it itself, byte for byte, into the file the office has just written.
void TkxPptPresentation::CarryMacroProject(const QString& part, int format)
{
    if (!Deck->HasMacros())
        return;
    if (Deck->IsCompound() && format == 25) {
        const TkxCompoundFile source(Deck->Path());
        const auto project = KxMacroProject::FromPpt(TkxPptDocument::Read(source));
        if (project)
            KxPackageProject::Put(part, *project);
    } else if (Deck->IsPackage() && format == 1) {
        const auto project = KxPackageProject::Read(Deck->Path());
        if (!project)
            throw EKxError(
                KxEngineText::CouldNotWrite(QStringLiteral("the macro project cannot be read")));
        const QString withProject = part + QStringLiteral(".vba");
        try {
            KxMacroProject::AddToPpt(part, *project, withProject);
        } catch (...) {
            QFile::remove(withProject);
            throw;
        }
        if (std::rename(QFile::encodeName(withProject).constData(),
                        QFile::encodeName(part).constData()) != 0) {
            QFile::remove(withProject);
            throw EKxError(KxEngineText::CouldNotWrite(QString::fromLocal8Bit(strerror(errno))));
        }
    }
}

void TkxPptPresentation::SaveAs(const QString& file, int format)
{
    const char* filter = FilterFor(format);
    if (!filter)
        throw EKxError(KxEngineText::UnknownFormat(format));
    if (!IsUtf8Name(file))
        throw EKxError(KxEngineText::CouldNotWrite(NotUtf8));
    const QString target = QFileInfo(file).absoluteFilePath();
    const QString targetFolder = QFileInfo(target).absolutePath();
    const QString sourceFolder = QFileInfo(Deck->Path()).absolutePath();
    if (!QFileInfo(targetFolder).isDir())
        throw EKxError(KxEngineText::CouldNotWrite(QStringLiteral("the folder does not exist")));
    Deck->CheckAlive();
    const QString part = TemporaryName(target);
    QString copy;
    try {
        if (Deck->IsPackage() && (!Deck->TargetChanges().isEmpty() || Deck->HasFileLinks())) {
            // The deck's links as they now stand, loaded from beside the target: the office
            // resolves relative links against the folder it loads from and writes them
            // relative to the folder it saves to.
            copy = TemporaryName(target) + u'.' + QFileInfo(Deck->Path()).suffix();
            KxPackageLinks::WriteCopy(Deck->Path(), copy, Deck->TargetChanges());
            TkxPptDeck patched(Deck->SessionPointer(), copy, KxPackageProbe::Probe(copy), true);
            Store(patched.Document(), part, filter);
            patched.Close();
        } else
            Store(Deck->Document(), part, filter);
        if (QFileInfo(part).size() <= 0)
            throw EKxError(KxEngineText::CouldNotWrite(QStringLiteral("nothing was written")));
        CarryMacroProject(part, format);
        // The office writes file links of Open XML decks as absolute URLs.
        if (format != 1)
            KxPackageLinks::MapTargets(part, [&](const QString& t) {
                return KxLinkAddress::RelativeTarget(t, {targetFolder, sourceFolder});
            });
        if (std::rename(QFile::encodeName(part).constData(),
                        QFile::encodeName(target).constData()) != 0)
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
