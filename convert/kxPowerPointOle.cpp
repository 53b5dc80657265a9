/*
 * Drives the presentation application through automation and runs two external converters when it
 * is not used. StartApp creates the application object and sets its window, alerts and limits,
 * each step on its own. OpenPresentation opens one file per convertor and RetargetLinks rewrites
 * its link addresses slide by slide. ClosePresentation and QuitApp let the file and the
 * application go. SetApp keeps App and AbortTarget in step, so AbortWork on another thread always
 * reaches the current application. PrepareCompatibilityConverter fills MocPath once at start-up,
 * and RunMoc and RunTool write their output through a part file.
 */
#include "kxPowerPointOle.h"

#include "kxApp.h"
#include "kxAutoFactory.h"
#include "kxAutoObject.h"
#include "kxError.h"
#include "kxFileOps.h"
#include "kxFileUtils.h"
#include "kxInflight.h"
#include "kxPartFile.h"
#include "kxPaths.h"
#include "kxProject.h"
#include "kxRegistry.h"

#include <QFileInfo>

// Empty means no compatibility converter was found; RunMoc then throws instead of running
// anything.
QString MocPath;

namespace {

const QString ApplicationProgId = QStringLiteral("PowerPoint.Application");
const QString MocMissingMessage =
    QStringLiteral("Mocnv Failed! Have you installed the software completely?");
const QString MocFailedMessage = QStringLiteral("Convert Failed!");
const QString ToolFailedMessage = QStringLiteral("Cnv2x Failed! Did you install .NET 2.0?");
const QString MocRegistryKey = QStringLiteral("Word.Document.12\\shell\\Save As\\command");
const QString MocRegistryArguments = QStringLiteral(" -f \"%1\"");
const QString MocRegisteredName = QStringLiteral("Moc.exe");
const QString MocCopyName = QStringLiteral("Moc0.exe");
const QString AppFileName = QStringLiteral("/POWERPNT.EXE");

constexpr int32_t WindowMinimized = 2; // ppWindowMinimized
constexpr int32_t AlertsNone = 1;      // ppAlertsNone
constexpr int HiddenWindow = 0;
constexpr int NoPollPause = 0;

// Wraps one path in double quotes for the Windows splitting rules. An ordinary path gives
// exactly "path"; quotes and backslashes that would end or escape the group are escaped, so a
// name with a quote in it reaches the converter whole instead of as stray words.
QString QuoteArgument(const QString& text)
{
    // Backslashes are counted and held back, because whether they are doubled depends on what
    // comes next. For a\"b the output is "a\\\"b": one backslash before a quote becomes three,
    // plus the quote.
    QString quoted = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : text) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"')
            quoted += QString(backslashes * 2 + 1, u'\\') + c;
        else
            quoted += QString(backslashes, u'\\') + c;
        // Backslashes that are followed by an ordinary character stay literal, so the count starts
        // again.
        backslashes = 0;
    }
    quoted += QString(backslashes * 2, u'\\');
    quoted += u'"';
    return quoted;
}

// An external converter writes into a part file of its own; only a part that holds something
// takes the target's place, so a converter that fails, writes nothing or is killed leaves an
// earlier target exactly as it was.
void RunIntoPart(const QString& program, const QString& parameters, const QString& part,
                 const QString& target, const QString& failure)
{
    // A part file left over from an earlier run would otherwise count as this converter's output.
    KxPartFile::Discard(part);
    KxInflight::Add(part);
    try {
        TkxFileUtils::RunAndWait2(program, parameters, HiddenWindow, NoPollPause, QString());
    } catch (...) {
        // A converter that could not be run leaves no part file behind. The target is untouched
        // and the error goes on to the caller.
        KxPartFile::Discard(part);
        throw;
    }
    // An empty or missing part file becomes the failure message given by the caller.
    if (!KxPartFile::Complete(part, target))
        throw EKxError(failure);
}

QString ProgramFolder()
{
    // Without an application object the folder is empty, so tool paths become relative.
    return ::App ? ::App->AppDir : QString();
}

} // namespace

TkxPowerPointOle::TkxPowerPointOle(std::shared_ptr<TkxBatch> batch, int count,
                                   TkxNodeEvent onNodeDone)
    : TkxConvertor(std::move(batch), count, std::move(onNodeDone))
{
}

// A convertor whose thread never ran (or ran without reaching OnThreadEnd) still lets its
// application go.
TkxPowerPointOle::~TkxPowerPointOle()
{
    // Quit is only sent while App is an object, so this call does nothing after OnThreadEnd has
    // already quit.
    QuitApp();
}

void TkxPowerPointOle::QuitApp()
{
    try {
        if (App.IsObject())
            AutoCall(App, QStringLiteral("Quit"));
    } catch (const std::exception&) {
    }
    // Presentation is cleared before App, so no reference to a document outlives its application.
    Presentation = TkxVariant();
    SetApp(TkxVariant());
}

void TkxPowerPointOle::SetApp(TkxVariant app)
{
    App = std::move(app);
    // Only AbortTarget is locked; App is used on the convertor's thread alone.
    std::lock_guard guard(AbortMutex);
    AbortTarget = App;
}

void TkxPowerPointOle::AbortWork()
{
    TkxVariant app;
    {
        std::lock_guard guard(AbortMutex);
        // The copy is taken under the lock and the call is made after it. A slow Abort call
        // therefore never stalls SetApp on the convertor's thread.
        app = AbortTarget;
    }
    try {
        if (app.IsObject())
            AutoCall(app, QStringLiteral("Abort"));
    } catch (const std::exception&) {
        // An application that cannot be aborted finishes its call; the run ends after it.
    }
}

void TkxPowerPointOle::OnThreadEnd()
{
    // The application quits before the base end report goes out.
    QuitApp();
    TkxConvertor::OnThreadEnd();
}

void TkxPowerPointOle::StartApp()
{
    // A failed Create propagates to the caller. The property settings that follow are best effort,
    // each guarded on its own so that one failure does not skip the rest.
    SetApp(TkxVariant(TkxAutoFactory::Instance().Create(ApplicationProgId)));
    try {
        AppVersion = VersionNumber(AutoGet(App, QStringLiteral("Version")));
        AutoPut(App, QStringLiteral("Visible"), true);
        AutoPut(App, QStringLiteral("WindowState"), WindowMinimized);
    } catch (const std::exception&) {
    }
    try {
        AutoPut(App, QStringLiteral("DisplayAlerts"), AlertsNone);
    } catch (const std::exception&) {
    }
    // The engine's limits for one document; a provider that does not know them simply refuses.
    try {
        if (Project)
            AutoPut(App, QStringLiteral("FileTimeout"), Options().GetFileTimeout());
    } catch (const std::exception&) {
    }
    try {
        if (Project)
            AutoPut(App, QStringLiteral("OfficeMemoryLimit"), Options().GetOfficeMemoryLimit());
    } catch (const std::exception&) {
    }
}

int32_t TkxPowerPointOle::VersionNumber(const TkxVariant& value)
{
    // Takes the number directly, or else reads text such as "12.0": the first dot is removed,
    // giving 120, and 120 is above 77, so the result is 12. Text that is not a number gives 0.
    int32_t result = 0;
    try {
        result = value.ToInt();
    } catch (const EKxError&) {
        QString text = value.ToText();
        const qsizetype dot = text.indexOf(u'.');
        if (dot >= 0)
            text.remove(dot, 1);
        bool ok = false;
        result = text.toInt(&ok);
        if (!ok)
            result = 0;
    }
    if (result > 77)
        result /= 10;
    return result;
}

void TkxPowerPointOle::OpenPresentation(const QString& file)
{
    // At most one presentation is open. A later call returns without opening file until
    // ClosePresentation clears it.
    if (!App.IsObject())
        StartApp();
    if (Presentation.IsObject())
        return;
    const TkxVariant presentations = AutoGet(App, QStringLiteral("Presentations"));
    Presentation = AutoCall(presentations, QStringLiteral("Open"), {file, IsReadOnly()});
}

void TkxPowerPointOle::ClosePresentation()
{
    try {
        if (Presentation.IsObject())
            AutoCall(Presentation, QStringLiteral("Close"));
    } catch (const std::exception&) {
    }
    Presentation = TkxVariant();
}

void TkxPowerPointOle::RetargetLinks(const QString& sourceExt, const QString& targetExt)
{
    // Without a source extension every link without one would "match" and get the target's
    // extension appended, web addresses included.
    if (!Options().GetBoolOption(KxOpt::ConvertLinks) || sourceExt.isEmpty())
        return;
    try {
        // Any automation failure stops the retargeting quietly. Links already rewritten keep their
        // new addresses.
        const int32_t slideCount =
            AutoGet(AutoGet(Presentation, QStringLiteral("Slides")), QStringLiteral("Count"))
                .ToInt();
        // Automation collections count from 1.
        for (int32_t i = 1; i <= slideCount; ++i)
            RetargetSlideLinks(i, sourceExt, targetExt);
    } catch (const std::exception&) {
    }
}

void TkxPowerPointOle::RetargetSlideLinks(int32_t slideIndex, const QString& sourceExt,
                                          const QString& targetExt)
{
    const QString hyperlinks = QStringLiteral("Hyperlinks");
    const TkxVariant slide = AutoCall(AutoGet(Presentation, QStringLiteral("Slides")),
                                      QStringLiteral("Item"), {slideIndex});
    const int32_t linkCount = AutoGet(AutoGet(slide, hyperlinks), QStringLiteral("Count")).ToInt();
    for (int32_t j = 1; j <= linkCount; ++j) {
        // The Hyperlinks collection is fetched again for each item, by index.
        const TkxVariant link = AutoCall(AutoGet(slide, hyperlinks), QStringLiteral("Item"), {j});
        const QString address = AutoGet(link, QStringLiteral("Address")).ToText();
        if (KxPaths::ExtractFileExt(address) == sourceExt)
            AutoPut(link, QStringLiteral("Address"), KxPaths::ChangeFileExt(address, targetExt));
    }
}

bool TkxPowerPointOle::IsReadOnly() const
{
    return Options().GetBoolOption(KxOpt::ReadOnly);
}

bool TkxPowerPointOle::HasMacros()
{
    // Versions below 12, including 0 when the version was unreadable, are reported as having
    // macros. The same holds when the property cannot be read.
    if (AppVersion < 12)
        return true;
    try {
        return AutoGet(Presentation, QStringLiteral("HasVBProject")).ToBool();
    } catch (const std::exception&) {
        return true;
    }
}

QString TkxPowerPointOle::GetAppPath()
{
    // The application's Path plus "/POWERPNT.EXE".
    return AutoGet(App, QStringLiteral("Path")).ToText() + AppFileName;
}

void TkxPowerPointOle::RunMoc(const QString& source, const QString& target)
{
    if (MocPath.isEmpty())
        throw EKxError(MocMissingMessage);
    const QString part = KxPartFile::NameFor(target);
    // The converter is called as -f "source" "part", so its output only reaches the target through
    // Complete.
    RunIntoPart(MocPath, QStringLiteral("-f ") + QuoteArgument(source) + u' ' + QuoteArgument(part),
                part, target, MocFailedMessage);
}

bool TkxPowerPointOle::MocConfigured()
{
    return !MocPath.isEmpty();
}

QString TkxPowerPointOle::ToolPath(const QString& toolName)
{
    // Joined as it stands: folder X and tool tovex give Xtovex/tovex.exe. The folder must
    // therefore end with a separator for the path to fall inside it.
    return ProgramFolder() + toolName + u'/' + toolName + QStringLiteral(".exe");
}

bool TkxPowerPointOle::ToolInstalled(const QString& toolName)
{
    return QFileInfo(ToolPath(toolName)).isFile();
}

void TkxPowerPointOle::RunTool(const QString& source, const QString& target,
                               const QString& toolName)
{
    const QString part = KxPartFile::NameFor(target);
    // The tool is called as "source" -v 0 -o "part".
    RunIntoPart(ToolPath(toolName),
                QuoteArgument(source) + QStringLiteral(" -v 0 -o ") + QuoteArgument(part), part,
                target, ToolFailedMessage);
}

void PrepareCompatibilityConverter(const QString& appDir)
{
    // Cleared first, so when the registry value is missing MocPath stays empty.
    MocPath.clear();
    const std::optional<QString> value = KxRegistry::ReadClassesRootValue(appDir, MocRegistryKey);
    if (!value)
        return;
    QString path = *value;
    // Strips the -f "%1" template from the registered command. For example, C:\P\Moc.exe -f "%1"
    // becomes C:\P\Moc.exe.
    const qsizetype arguments = path.indexOf(MocRegistryArguments);
    if (arguments >= 0)
        path.remove(arguments, MocRegistryArguments.size());
    const qsizetype name = path.indexOf(MocRegisteredName);
    // The first Moc.exe is replaced by Moc0.exe, so the copy is what runs, not the registered
    // program.
    if (name >= 0)
        path.replace(name, MocRegisteredName.size(), MocCopyName);
    MocPath = path;
    // Never over an existing copy; a failed copy shows later as the converter's own failure.
    KxFileOps::CopyFileNoReplace(appDir + MocCopyName, MocPath);
}
