#include "kxPptPresentation.h"

#include "kxCompoundFile.h"
#include "kxInflight.h"
#include "kxInteraction.h"
#include "kxLinkAddress.h"
#include "kxMacroProject.h"
#include "kxNames.h"
#include "kxOfficeTrims.h"
#include "kxPackageProbe.h"
#include "kxPackageProject.h"
#include "kxPartFile.h"
#include "kxPaths.h"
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

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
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
    return KxEngineText::OfficeReadFailure(message);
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
    struct stat info {};
    ::stat(KxNames::EncodeName(path).constData(), &info);
    return path + u'|' + QString::number(info.st_size) + u'|' +
           QString::number(info.st_mtim.tv_sec) + u'.' + QString::number(info.st_mtim.tv_nsec);
}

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

// A name in the office's private folder: what the office writes (and the temporary files it
// puts beside it) never lands in the user's folders.
QString PrivateName(TkxOfficeSession& session, const QString& stem, const QString& suffix)
{
    static std::atomic<unsigned> counter = 0;
    return session.WorkFolder() + QStringLiteral("/%1-%2.%3").arg(stem).arg(++counter).arg(suffix);
}

// Copies from to a new file to and makes it durable; returns 0 or the system's error number.
int CopyDurably(const QByteArray& from, const QByteArray& to)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    char buffer[1 << 16];
    while (error == 0) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            error = errno == EINTR ? 0 : errno;
            continue;
        }
        for (ssize_t done = 0; done < n && error == 0;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0)
                error = errno == EINTR ? 0 : errno;
            else
                done += w;
        }
    }
    if (error == 0 && ::fsync(out) != 0)
        error = errno;
    ::close(in);
    if (::close(out) != 0 && error == 0)
        error = errno;
    return error;
}

// Part files that runs ended without removing, in a target folder this process writes into;
// each folder is looked at once.
void SweepOnce(const QString& folder)
{
    static std::mutex mutex;
    static std::set<QString> swept;
    {
        std::lock_guard lock(mutex);
        if (!swept.insert(folder).second)
            return;
    }
    KxInflight::SweepFolder(folder, KxInflight::StaleAge);
}

// Puts the finished file at target. On the same file system it is moved there in one step;
// otherwise it is copied to a part file beside the target, recorded while in flight, and
// renamed: a half-written file never carries the target's name.
void Deliver(const QString& finished, const QString& target)
{
    SweepOnce(KxPaths::ExtractFilePath(target));
    const QByteArray from = QFile::encodeName(finished);
    const QByteArray to = KxNames::EncodeName(target);
    if (::rename(from.constData(), to.constData()) == 0)
        return;
    if (errno != EXDEV)
        throw EKxError(KxEngineText::WriteFailure(errno));
    const QString part = KxPartFile::PlainNameFor(target);
    const QByteArray partBytes = KxNames::EncodeName(part);
    KxInflight::Add(part);
    int error = CopyDurably(from, partBytes);
    if (error == 0 && ::rename(partBytes.constData(), to.constData()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(partBytes.constData());
    KxInflight::Remove(part);
    if (error != 0)
        throw EKxError(KxEngineText::WriteFailure(error));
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
    if (!Link.isEmpty())
        QFile::remove(Link);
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
    return KxEngineText::OfficeCallFailure(message);
}

TkxTargetChanges TkxPptDeck::ChangesFrom(const QString& folder)
{
    TkxTargetChanges changes = Changes;
    PackageLinks(1);
    for (const auto& slide : Links)
        for (const TkxPackageLink& link : slide) {
            const qsizetype hash = link.Target.indexOf(u'#');
            const QString base = hash < 0 ? link.Target : link.Target.left(hash);
            if (!KxLinkAddress::IsFileTarget(base) ||
                base.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
                continue;
            const QString path = base.startsWith(u'/')
                                     ? base
                                     : folder + u'/' + QUrl::fromPercentEncoding(base.toUtf8());
            changes[link.RelsPart][link.RelId] =
                FileUrl(QDir::cleanPath(path)) + (hash < 0 ? QString() : link.Target.mid(hash));
        }
    return changes;
}

namespace {
// A name the office, its addresses and this engine's text handling all take as it is: valid
// UTF-8 without control characters, and short enough to leave room for what is added to it.
bool SafeName(const QString& path)
{
    constexpr qsizetype MaxNameBytes = 200;
    if (KxNames::EncodeName(KxPaths::ExtractFileName(path)).size() > MaxNameBytes)
        return false;
    return std::none_of(path.begin(), path.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || c.isSurrogate();
    });
}

QString SafeSuffix(const QString& name)
{
    const QString suffix = KxPaths::ExtractFileExt(name).mid(1);
    const bool plain = !suffix.isEmpty() && suffix.size() <= 8 &&
                       std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
                           return c.unicode() < 128 && c.isLetterOrNumber();
                       });
    return plain ? suffix : QStringLiteral("pptx");
}

// The path the office reads a deck from: the file itself, or, when its name could not pass
// through the office whole (bytes that are not UTF-8, a line break, a very long name), a safely
// named link to it in the office's private folder.
QString OfficeSidePath(TkxOfficeSession& session, const QString& origin)
{
    if (SafeName(origin))
        return origin;
    const QString link = PrivateName(session, QStringLiteral("source"), SafeSuffix(origin));
    if (::symlink(KxNames::EncodeName(origin).constData(), QFile::encodeName(link).constData()) !=
        0)
        throw EKxError(KxEngineText::CouldNotRead(QString::fromLocal8Bit(strerror(errno))));
    return link;
}
} // namespace

std::shared_ptr<TkxPptDeck> KxOpenDeck(const std::shared_ptr<TkxOfficeSession>& session,
                                       const QString& file, bool readOnly)
{
    const QString origin =
        QDir::isAbsolutePath(file) ? QDir::cleanPath(file) : QFileInfo(file).absoluteFilePath();
    const QString key = FileKey(origin);
    if (!LastFailedOpen.Key.isEmpty() && LastFailedOpen.Key == key) {
        const QString message = LastFailedOpen.Message;
        LastFailedOpen = {};
        throw EKxError(message);
    }
    LastFailedOpen = {};
    const QString path = OfficeSidePath(*session, origin);
    std::shared_ptr<TkxPptDeck> deck;
    try {
        const TkxDeckFacts facts = KxPackageProbe::Probe(path);
        deck = std::make_shared<TkxPptDeck>(session, path, facts, readOnly);
    } catch (...) {
        if (path != origin)
            QFile::remove(path);
        throw;
    }
    if (path != origin)
        deck->SetOrigin(origin, path);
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
        return Deck->Origin();
    if (KxIsMember(member, "Name"))
        return KxPaths::ExtractFileName(Deck->Origin());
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
                               const QString& stored, const QString& target, const char* filter)
{
    rtl::Reference<TkxInteraction> asked(new TkxInteraction);
    // Written in the private folder, but with links relative to where the file will be.
    const QString base = QStringLiteral("file://") +
                         QString::fromLatin1(KxNames::EncodeName(target).toPercentEncoding("/"));
    const auto props =
        Props({Prop("FilterName", uno::Any(rtl::OUString::createFromAscii(filter))),
               Prop("Overwrite", uno::Any(true)), Prop("DocumentBaseURL", uno::Any(ToU(base))),
               Prop("InteractionHandler",
                    uno::Any(uno::Reference<task::XInteractionHandler>(asked.get())))});
    Deck->Session().Run(
        [&] {
            uno::Reference<frame::XStorable> storable(document, uno::UNO_QUERY_THROW);
            storable->storeToURL(ToU(FileUrl(stored)), props);
        },
        &KxEngineText::OfficeWriteFailure);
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
    const QString target =
        QDir::isAbsolutePath(file) ? QDir::cleanPath(file) : QFileInfo(file).absoluteFilePath();
    const QString targetFolder =
        KxPaths::ExcludeTrailingDelimiter(KxPaths::ExtractFilePath(target));
    const QString sourceFolder =
        KxPaths::ExcludeTrailingDelimiter(KxPaths::ExtractFilePath(Deck->Origin()));
    if (!KxPaths::DirectoryExists(targetFolder))
        throw EKxError(KxEngineText::TargetFolderMissing());
    Deck->CheckAlive();
    // The office writes into its private folder; only the finished file reaches the target.
    const QString stored =
        PrivateName(Deck->Session(), QStringLiteral("saved"), SafeSuffix(target));
    QString copy;
    try {
        if (Deck->IsPackage() && (!Deck->TargetChanges().isEmpty() || Deck->HasFileLinks())) {
            // The deck's links as they now stand, with links to files made absolute against the
            // target's folder: the office resolves a relative link against the folder it loads
            // from, and this copy lies in its private folder.
            copy = PrivateName(Deck->Session(), QStringLiteral("links"), SafeSuffix(Deck->Path()));
            KxPackageLinks::WriteCopy(Deck->Path(), copy, Deck->ChangesFrom(targetFolder));
            TkxPptDeck patched(Deck->SessionPointer(), copy, KxPackageProbe::Probe(copy), true);
            Store(patched.Document(), stored, target, filter);
            patched.Close();
        } else
            Store(Deck->Document(), stored, target, filter);
        if (QFileInfo(stored).size() <= 0)
            throw EKxError(KxEngineText::CouldNotWrite(QStringLiteral("nothing was written")));
        CarryMacroProject(stored, format);
        // The office writes file links of Open XML decks as absolute URLs.
        if (format != 1)
            KxPackageLinks::MapTargets(stored, [&](const QString& t) {
                return KxLinkAddress::RelativeTarget(t, {targetFolder, sourceFolder});
            });
        Deliver(stored, target);
    } catch (...) {
        QFile::remove(stored);
        if (!copy.isEmpty())
            QFile::remove(copy);
        throw;
    }
    if (!copy.isEmpty())
        QFile::remove(copy);
}
