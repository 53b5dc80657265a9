#include "kxPptApplication.h"

#include "kxPptPresentation.h"

#include <QFileInfo>

TkxPptApplication::TkxPptApplication() : Session(TkxOfficeSession::ForThisThread())
{
    // Creation fails when there is no office, so that the convertor takes its other routes.
    // The office is started when a file needs it, under that file's time limit.
    if (!QFileInfo(TkxOfficeWorkspace::OfficeBinary()).isExecutable())
        throw EKxError(
            KxEngineText::NoEngine(QStringLiteral("LibreOffice Impress is not installed")));
}

TkxVariant TkxPptApplication::Get(const QString& member)
{
    // The engine reads and writes the formats of the current generation of the application.
    if (KxIsMember(member, "Version"))
        return QStringLiteral("16.0");
    if (KxIsMember(member, "Path"))
        return TkxOfficeWorkspace::ProgramFolder();
    if (KxIsMember(member, "Presentations"))
        return TkxVariant::Object(std::make_shared<TkxPptPresentations>(Session));
    if (KxIsMember(member, "Visible"))
        return Visible;
    if (KxIsMember(member, "WindowState"))
        return WindowState;
    if (KxIsMember(member, "DisplayAlerts"))
        return DisplayAlerts;
    if (KxIsMember(member, "FileTimeout"))
        return int32_t(Session->FileTimeout());
    if (KxIsMember(member, "OfficeMemoryLimit"))
        return int32_t(Session->MemoryLimit());
    // How many starts of the office failed in a row: a convertor stops taking files from it.
    if (KxIsMember(member, "StartFailures"))
        return int32_t(Session->StartFailures());
    if (KxIsMember(member, "Name"))
        return QStringLiteral("LibreOffice Impress");
    Unknown(member);
}

void TkxPptApplication::Put(const QString& member, const TkxVariant& value)
{
    // There is no window to show: the values are kept and read back, nothing more.
    if (KxIsMember(member, "Visible"))
        Visible = value.ToBool();
    else if (KxIsMember(member, "WindowState"))
        WindowState = value.ToInt();
    else if (KxIsMember(member, "DisplayAlerts"))
        DisplayAlerts = value.ToInt();
    else if (KxIsMember(member, "FileTimeout"))
        Session->SetFileTimeout(value.ToInt());
    else if (KxIsMember(member, "OfficeMemoryLimit"))
        Session->SetMemoryLimit(value.ToInt());
    else
        Unknown(member);
}

TkxVariant TkxPptApplication::Call(const QString& member, const TkxVariantList&)
{
    // "Abort" is the one member another thread may call while the convertor's thread works.
    if (KxIsMember(member, "Abort")) {
        Session->Abort();
        return {};
    }
    // Starts the office ahead of the first file (while the source is still being searched), so
    // that the first file does not wait for it.
    if (KxIsMember(member, "StartOffice")) {
        Session->EnsureRunning();
        return {};
    }
    if (!KxIsMember(member, "Quit"))
        Unknown(member);
    Session->Quit();
    return {};
}

TkxVariant TkxPptPresentations::Call(const QString& member, const TkxVariantList& args)
{
    if (!KxIsMember(member, "Open"))
        Unknown(member);
    const QString file = Arg(args, 0, member).ToText();
    const bool readOnly = args.size() > 1 && args[1].ToBool();
    return TkxVariant::Object(
        std::make_shared<TkxPptPresentation>(KxOpenDeck(Session, file, readOnly)));
}
