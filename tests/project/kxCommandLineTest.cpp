// The first argument read on its own: switches, options, and paths that begin like switches.

#include "kxCommandLine.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using TKind = TkxCommandLine::TKind;

TEST(CommandLine, TheFirstArgumentSaysWhatItAsksFor)
{
    const struct {
        QString Argument;
        TKind Kind;
        QString Text;
    } cases[] = {
        {"", TKind::Default, ""},
        {"-", TKind::Default, ""},
        {"-X", TKind::Default, ""},
        {"/Zzz", TKind::Default, ""},
        {"-PSource=/in/*.pptx,Subdir=True;Target=/out", TKind::Options,
         "Source=/in/*.pptx\r\nSubdir=True\r\nTarget=/out"},
        {"/p:ThreadsCount=2", TKind::Options, "ThreadsCount=2"},
        {"-P", TKind::Options, ""},
        {"-Ifrom-setup", TKind::Install, "from-setup"},
        {"/i", TKind::Install, ""},
        {"-U", TKind::Uninstall, ""},
        // A path whose first level exists, or that names a deck or a project, is no switch.
        {"/usr/share/corvo-none/a.ppt", TKind::File, "/usr/share/corvo-none/a.ppt"},
        {"/Users/x.pptx", TKind::File, "/Users/x.pptx"},
        {"/Uninstall.PPT", TKind::File, "/Uninstall.PPT"},
        {"/Pfoo.quade-corvo", TKind::File, "/Pfoo.quade-corvo"},
        {"rel/b c.ppt", TKind::File, QDir::currentPath() + "/rel/b c.ppt"},
    };
    for (const auto& c : cases) {
        const TkxCommandLine line = TkxCommandLine::Read(c.Argument);
        EXPECT_EQ(line.Kind, c.Kind) << c.Argument.toStdString();
        EXPECT_EQ(line.Text, c.Text) << c.Argument.toStdString();
    }
}

} // namespace
