/*
 * Scripted automation objects stand in for a presentation server, forming the tree Application,
 * then Presentations, Presentation, Slides, Slide, Hyperlinks and Hyperlink, each answering only
 * the members it knows and raising NotSupported for any other. Install stores the script in one
 * mutex-guarded State and registers a factory that copies the current script into each new
 * FakeApplication, so a later Install changes only applications created after it. Each opened
 * presentation gets its own shared copy of the scripted deck, which its slide, collection and link
 * objects all point into. Every logged call lands in the shared journal, and open presentations
 * and live applications are counted there too, for tests to read back.
 */
#include "kxFakePowerPoint.h"

#include "kxAutoFactory.h"
#include "kxAutoObject.h"
#include "kxError.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <mutex>

namespace KxFake {
namespace {

// The single name under which Install registers the factory and Uninstall removes it.
const QString ProgId = QStringLiteral("PowerPoint.Application");

// All state shared across threads; every access in this file takes Lock first.
struct State {
    std::mutex Lock;
    PowerPointScript Script;
    QStringList Journal;
    int OpenCount = 0;
    int LiveApps = 0;
};

// A function-local static is built on first use, and C++ makes that construction thread-safe.
State& Shared()
{
    static State state;
    return state;
}

// Entries from concurrent threads land in the order in which they took the lock.
void Log(const QString& entry)
{
    std::lock_guard guard(Shared().Lock);
    Shared().Journal.append(entry);
}

void AdjustOpen(int delta)
{
    std::lock_guard guard(Shared().Lock);
    Shared().OpenCount += delta;
}

// Marked noreturn, so Get and Call bodies can end with it and need no return value.
[[noreturn]] void Unknown(const QString& member)
{
    throw EKxError(KxAutoError::NotSupported(member));
}

// Raises instead of indexing past the list. For example, SaveAs given only a target fails with
// "SaveAs: argument missing".
const TkxVariant& Arg(const TkxVariantList& args, size_t i, const QString& member)
{
    if (i >= args.size())
        throw EKxError(member + QStringLiteral(": argument missing"));
    return args[i];
}

using DeckPtr = std::shared_ptr<Deck>;

// Keeps slide and link indices into the shared deck rather than a copy of the Link, so a Put here
// is seen by any Hyperlink object later made for the same presentation.
class FakeHyperlink : public IKxAutoObject {
public:
    FakeHyperlink(DeckPtr deck, size_t slide, size_t link) : D(deck), S(slide), L(link) {}
    TkxVariant Get(const QString& member) override
    {
        if (member != QLatin1String("Address"))
            Unknown(member);
        const Link& link = D->Slides[S][L];
        // The check comes before logging, so a failing read leaves no "Get Address" entry in the
        // journal.
        if (link.ReadFails)
            throw EKxError(QStringLiteral("The hyperlink cannot be read"));
        Log(QStringLiteral("Get Address ") + link.Address);
        return link.Address;
    }
    void Put(const QString& member, const TkxVariant& value) override
    {
        if (member != QLatin1String("Address"))
            Unknown(member);
        Link& link = D->Slides[S][L];
        // Logs the old and the new address before the change is made.
        Log(QStringLiteral("Put Address %1 -> %2").arg(link.Address, value.ToText()));
        link.Address = value.ToText();
    }
    TkxVariant Call(const QString& member, const TkxVariantList&) override { Unknown(member); }

private:
    DeckPtr D;
    size_t S;
    size_t L;
};

// Index checks of the 1-based collections.
size_t ItemIndex(const TkxVariantList& args, size_t count)
{
    const int32_t i = Arg(args, 0, QStringLiteral("Item")).ToInt();
    // Turns the 1-based index into a 0-based one. With 3 items, Item(1) gives 0 and Item(3) gives
    // 2, while Item(0) or Item(4) raises.
    if (i < 1 || static_cast<size_t>(i) > count)
        throw EKxError(QStringLiteral("Index out of range"));
    return static_cast<size_t>(i - 1);
}

class FakeHyperlinks : public IKxAutoObject {
public:
    FakeHyperlinks(DeckPtr deck, size_t slide) : D(deck), S(slide) {}
    TkxVariant Get(const QString& member) override
    {
        if (member != QLatin1String("Count"))
            Unknown(member);
        // Reads the slide's current link count on each call.
        return static_cast<int32_t>(D->Slides[S].size());
    }
    void Put(const QString& member, const TkxVariant&) override { Unknown(member); }
    TkxVariant Call(const QString& member, const TkxVariantList& args) override
    {
        if (member != QLatin1String("Item"))
            Unknown(member);
        return TkxVariant::Object(
            std::make_shared<FakeHyperlink>(D, S, ItemIndex(args, D->Slides[S].size())));
    }

private:
    DeckPtr D;
    size_t S;
};

// Each Get of Hyperlinks builds a fresh collection object over the same deck and slide.
class FakeSlide : public IKxAutoObject {
public:
    FakeSlide(DeckPtr deck, size_t slide) : D(deck), S(slide) {}
    TkxVariant Get(const QString& member) override
    {
        if (member != QLatin1String("Hyperlinks"))
            Unknown(member);
        return TkxVariant::Object(std::make_shared<FakeHyperlinks>(D, S));
    }
    void Put(const QString& member, const TkxVariant&) override { Unknown(member); }
    TkxVariant Call(const QString& member, const TkxVariantList&) override { Unknown(member); }

private:
    DeckPtr D;
    size_t S;
};

class FakeSlides : public IKxAutoObject {
public:
    explicit FakeSlides(DeckPtr deck) : D(deck) {}
    TkxVariant Get(const QString& member) override
    {
        if (member != QLatin1String("Count"))
            Unknown(member);
        // Always the deck's current slide count; a deck that is not in the script has no slides,
        // so this is 0.
        return static_cast<int32_t>(D->Slides.size());
    }
    void Put(const QString& member, const TkxVariant&) override { Unknown(member); }
    TkxVariant Call(const QString& member, const TkxVariantList& args) override
    {
        if (member != QLatin1String("Item"))
            Unknown(member);
        return TkxVariant::Object(
            std::make_shared<FakeSlide>(D, ItemIndex(args, D->Slides.size())));
    }

private:
    DeckPtr D;
};

class FakePresentation : public IKxAutoObject {
public:
    // The deck arrives by value and moves into its own shared_ptr, so address changes never reach
    // the script or other opens of the same file.
    FakePresentation(QString file, Deck deck, QString saveAsError)
        : File(std::move(file)), D(std::make_shared<Deck>(std::move(deck))),
          SaveAsError(std::move(saveAsError))
    {
    }
    TkxVariant Get(const QString& member) override
    {
        if (member == QLatin1String("HasVBProject")) {
            // Logged before the failure check, so the journal shows the query even when it raises.
            Log(QStringLiteral("Get HasVBProject"));
            if (D->MacroQueryFails)
                throw EKxError(QStringLiteral("Access to the project is not trusted"));
            return D->HasMacros;
        }
        if (member == QLatin1String("Slides"))
            return TkxVariant::Object(std::make_shared<FakeSlides>(D));
        Unknown(member);
    }
    void Put(const QString& member, const TkxVariant&) override { Unknown(member); }
    TkxVariant Call(const QString& member, const TkxVariantList& args) override
    {
        if (member == QLatin1String("SaveAs")) {
            SaveAs(Arg(args, 0, member).ToText(), Arg(args, 1, member).ToInt());
            return {};
        }
        // The Closed flag lets a second Close still be logged without lowering the open count
        // again.
        if (member == QLatin1String("Close")) {
            Log(QStringLiteral("Close ") + File);
            if (!Closed)
                AdjustOpen(-1);
            Closed = true;
            return {};
        }
        Unknown(member);
    }

private:
    // The steps run in order: log, then the scripted error, then the format check, then the write.
    // A scripted error therefore wins over an unsupported format, and only formats 1, 24 and 25
    // produce a file.
    void SaveAs(const QString& target, int32_t format)
    {
        Log(QStringLiteral("SaveAs %1 %2").arg(target).arg(format));
        if (!SaveAsError.isEmpty())
            throw EKxError(SaveAsError);
        if (format != 1 && format != 24 && format != 25)
            throw EKxError(QStringLiteral("The file format is not supported"));
        QFile out(target);
        // Raises when the target cannot be opened for writing, for example if its folder does not
        // exist.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EKxError(QStringLiteral("The file could not be written"));
        // The content names the format and the source path, so a test can tell which presentation
        // wrote the target.
        out.write(QStringLiteral("fake presentation, format %1, from %2\n")
                      .arg(format)
                      .arg(File)
                      .toUtf8());
    }

    // The path exactly as given to Open; it is used in the Close entry and in the saved content.
    QString File;
    DeckPtr D;
    QString SaveAsError;
    bool Closed = false;
};

class FakePresentations : public IKxAutoObject {
public:
    // Holds the script as it was when its application was created.
    explicit FakePresentations(PowerPointScript script) : S(std::move(script)) {}
    TkxVariant Get(const QString& member) override { Unknown(member); }
    void Put(const QString& member, const TkxVariant&) override { Unknown(member); }
    TkxVariant Call(const QString& member, const TkxVariantList& args) override
    {
        if (member != QLatin1String("Open"))
            Unknown(member);
        const QString file = Arg(args, 0, member).ToText();
        const bool readOnly = Arg(args, 1, member).ToBool();
        // Logged before any check, so even a failing open appears in the journal.
        Log(QStringLiteral("Open %1 ro=%2").arg(file, readOnly ? "True" : "False"));
        if (!S.OpenError.isEmpty())
            throw EKxError(S.OpenError);
        // The file must exist on disk, but its content is never read.
        if (!QFileInfo(file).isFile())
            throw EKxError(QStringLiteral("The file could not be found"));
        // The lookup uses only the file name, so the same name in different folders gets the same
        // scripted deck. A miss gives an empty Deck, with no slides and no macros.
        const auto found = S.Decks.find(QFileInfo(file).fileName());
        // The count rises only after every check has passed, so a failed Open leaves it unchanged.
        AdjustOpen(+1);
        return TkxVariant::Object(std::make_shared<FakePresentation>(
            file, found == S.Decks.end() ? Deck() : found->second, S.SaveAsError));
    }

private:
    PowerPointScript S;
};

// Counts itself in LiveApps from construction to destruction, and logs "Create" once per object.
class FakeApplication : public IKxAutoObject {
public:
    explicit FakeApplication(PowerPointScript script) : S(std::move(script))
    {
        {
            std::lock_guard guard(Shared().Lock);
            ++Shared().LiveApps;
        }
        Log(QStringLiteral("Create"));
    }
    ~FakeApplication() override
    {
        std::lock_guard guard(Shared().Lock);
        --Shared().LiveApps;
    }
    TkxVariant Get(const QString& member) override
    {
        if (member == QLatin1String("Version")) {
            Log(QStringLiteral("Get Version"));
            if (S.VersionFails)
                throw EKxError(QStringLiteral("The version cannot be read"));
            return S.Version;
        }
        if (member == QLatin1String("Presentations"))
            return TkxVariant::Object(std::make_shared<FakePresentations>(S));
        if (member == QLatin1String("Path"))
            return S.Path;
        Unknown(member);
    }
    void Put(const QString& member, const TkxVariant& value) override
    {
        // FileTimeout is accepted only when the script knows it; ScriptForVersion allows it from
        // version 16 on.
        const bool known = member == QLatin1String("Visible") ||
                           member == QLatin1String("WindowState") ||
                           member == QLatin1String("DisplayAlerts") ||
                           (member == QLatin1String("FileTimeout") && S.KnowsFileTimeout);
        if (!known)
            Unknown(member);
        Log(QStringLiteral("Put %1=%2").arg(member, value.ToText()));
    }
    TkxVariant Call(const QString& member, const TkxVariantList&) override
    {
        if (member != QLatin1String("Quit"))
            Unknown(member);
        // Quit only logs; LiveApps falls only when the object itself is destroyed.
        Log(QStringLiteral("Quit"));
        return {};
    }

private:
    PowerPointScript S;
};

} // namespace

PowerPointScript ScriptForVersion(int version)
{
    PowerPointScript script;
    // For example, 11 gives Version "11.0" without FileTimeout, and 16 gives "16.0" with it; every
    // other field keeps its default.
    script.Version = QStringLiteral("%1.0").arg(version);
    script.KnowsFileTimeout = version >= 16;
    return script;
}

// Clears the journal and the open count but not LiveApps, which only the application objects
// change.
void FakePowerPoint::Install(const PowerPointScript& script)
{
    {
        std::lock_guard guard(Shared().Lock);
        Shared().Script = script;
        Shared().Journal.clear();
        Shared().OpenCount = 0;
    }
    // The lambda copies the script and releases the lock before constructing the application,
    // because the FakeApplication constructor takes the same non-recursive mutex.
    TkxAutoFactory::Instance().Register(ProgId, [] {
        PowerPointScript current;
        {
            std::lock_guard guard(Shared().Lock);
            current = Shared().Script;
        }
        if (!current.CreateError.isEmpty())
            throw EKxError(current.CreateError);
        return std::make_shared<FakeApplication>(current);
    });
}

void FakePowerPoint::Uninstall()
{
    // Clears the journal and open count as Install does, so a following test starts empty.
    TkxAutoFactory::Instance().Unregister(ProgId);
    std::lock_guard guard(Shared().Lock);
    Shared().Journal.clear();
    Shared().OpenCount = 0;
}

QStringList FakePowerPoint::Journal()
{
    std::lock_guard guard(Shared().Lock);
    return Shared().Journal;
}

bool FakePowerPoint::JournalHas(const QString& prefix)
{
    // Both helpers filter a copy taken by Journal(), so the matching runs without holding the
    // lock.
    return !JournalWith(prefix).isEmpty();
}

QStringList FakePowerPoint::JournalWith(const QString& prefix)
{
    QStringList found;
    for (const QString& entry : Journal())
        if (entry.startsWith(prefix))
            found.append(entry);
    return found;
}

int FakePowerPoint::OpenPresentations()
{
    std::lock_guard guard(Shared().Lock);
    return Shared().OpenCount;
}

int FakePowerPoint::LiveApplications()
{
    std::lock_guard guard(Shared().Lock);
    return Shared().LiveApps;
}

} // namespace KxFake
