/*
 * Tests three platform helpers: KxRegistry reads values from a plain text file named registry
 * beside the program, KxUserFiles chooses whether per-user config and state files live beside the
 * program or in XDG folders, and KxShell hands a text to the opener program named by CORVO_OPENER.
 * The tests share the process environment, so each test that sets a variable unsets or restores it
 * before it ends.
 */
#include "kxRegistry.h"
#include "kxShell.h"
#include "kxUserFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {
void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

TEST(Registry, ServesTheValueOfTheRegistryFileOrNothing)
{
    QTemporaryDir dir;
    const QString appDir = dir.path() + "/";
    // A portable copy's folder, so that the registry file is read beside the program.
    Write(appDir + "libcorvo_engine.so", "");
    const QString key = "Word.Document.12\\shell\\Save As\\command";
    // With no registry file yet, the lookup gives no value rather than an error.
    EXPECT_FALSE(KxRegistry::ReadClassesRootValue(appDir, key).has_value());
    Write(appDir + "registry", "junk line\r\n"
                               "HKEY_CLASSES_ROOT\\Word.Document.12\\shell\\Save As\\command="
                               "/opt/moc/Moc.exe -f \"%1\"\r\n");
    EXPECT_EQ(KxRegistry::ReadClassesRootValue(appDir, key).value_or("none"),
              "/opt/moc/Moc.exe -f \"%1\"");
    // A key absent from the file also gives no value.
    EXPECT_FALSE(KxRegistry::ReadClassesRootValue(appDir, "Other\\key").has_value());
}

// Who keeps the per-user files beside the program: only a portable copy, a writable folder that
// is a build tree or holds the engine plugin. Everything else uses the XDG folders.
TEST(UserFiles, OnlyAPortableCopyKeepsThemBesideItself)
{
    QTemporaryDir root;
    const QString base = root.path() + "/";
    const QString config = base + "xdg-config/";
    const QString state = base + "xdg-state/";
    // Points both XDG roots inside the temporary folder, so the expected paths for a copy that is
    // not portable are known in advance.
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    qputenv("XDG_STATE_HOME", state.toUtf8());
    QDir().mkpath(base + "build/bin");
    // A CMakeCache.txt one level up marks build/bin as a build tree.
    Write(base + "build/CMakeCache.txt", "");
    QDir().mkpath(base + "unpacked");
    Write(base + "unpacked/libcorvo_engine.so", "");
    QDir().mkpath(base + "readonly");
    Write(base + "readonly/libcorvo_engine.so", "");
    // Without write permission the folder is not portable even though it holds the plugin, except
    // for root, who can still write there.
    QFile::setPermissions(base + "readonly", QFile::ReadOwner | QFile::ExeOwner);
    QDir().mkpath(base + "prefix/bin");
    const bool root_user = ::geteuid() == 0;
    const struct {
        QString AppDir;
        bool Portable;
    } cases[] = {
        {base + "build/bin/", true},
        {base + "unpacked/", true},
        // An installation, even one its user may write into (root may write everywhere).
        {base + "prefix/bin/", false},
        {base + "readonly/", root_user},
        {base + "gone/", false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.AppDir.toStdString());
        EXPECT_EQ(KxUserFiles::IsPortable(c.AppDir), c.Portable);
        // Each locate call keeps only the file name of the path it is given and puts it in the
        // chosen folder, so /x/corvo.ext becomes the folder plus corvo.ext.
        EXPECT_EQ(KxUserFiles::LocateConfig(c.AppDir, "/x/corvo.quade-corvo"),
                  (c.Portable ? c.AppDir : config + "corvo/") + "corvo.quade-corvo");
        EXPECT_EQ(KxUserFiles::LocateState(c.AppDir, "/x/corvo.ext"),
                  (c.Portable ? c.AppDir : state + "corvo/") + "corvo.ext");
    }
    // Locating files for the copies that are not portable has created a corvo subfolder under each
    // XDG root.
    EXPECT_TRUE(QFileInfo(config + "corvo").isDir());
    EXPECT_TRUE(QFileInfo(state + "corvo").isDir());
    // Gives write permission back so that QTemporaryDir can remove the folder.
    QFile::setPermissions(base + "readonly",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Unset or relative XDG variables fall back on the home folder.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", (base + "home").toUtf8());
    // A relative XDG_CONFIG_HOME is treated like an unset one, so both folders fall back under
    // HOME.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(KxUserFiles::ConfigFolder(base + "prefix/bin/"), base + "home/.config/corvo/");
    EXPECT_EQ(KxUserFiles::StateFolder(base + "prefix/bin/"), base + "home/.local/state/corvo/");
    qputenv("HOME", home);
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(Shell, HandsTheTextToTheOpenerAsOneArgument)
{
    QTemporaryDir dir;
    const QString record = dir.path() + "/opened";
    const QString opener = dir.path() + "/opener";
    // The opener script appends its first argument to the record file, one line per call.
    Write(opener, QString("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n").toUtf8());
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("CORVO_OPENER", opener.toUtf8());
    // Spaces, ampersands, a semicolon and $(x) would split the text or run a command under a
    // shell, so getting it back whole shows it went over as one argument.
    const QString link = "https://corvo.example.com/net/?a=err&e=Access denied; $(x)&p=corvo";
    KxShell::Open(link);
    // Open may return before the opener has run, so the file is polled for up to 10 seconds.
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(record) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), link + "\n");
    qunsetenv("CORVO_OPENER");
}
