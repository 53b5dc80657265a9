#include "kxRegistry.h"
#include "kxShell.h"
#include "kxUserFiles.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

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
    const QString key = "Word.Document.12\\shell\\Save As\\command";
    EXPECT_FALSE(KxRegistry::ReadClassesRootValue(appDir, key).has_value());
    Write(appDir + "registry", "junk line\r\n"
                               "HKEY_CLASSES_ROOT\\Word.Document.12\\shell\\Save As\\command="
                               "/opt/moc/Moc.exe -f \"%1\"\r\n");
    EXPECT_EQ(KxRegistry::ReadClassesRootValue(appDir, key).value_or("none"),
              "/opt/moc/Moc.exe -f \"%1\"");
    EXPECT_FALSE(KxRegistry::ReadClassesRootValue(appDir, "Other\\key").has_value());
}

TEST(UserFiles, BesideTheProgramOrInTheConfigFolderWhenNotWritable)
{
    QTemporaryDir program, config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    EXPECT_EQ(KxUserFiles::Folder(program.path()), program.path() + "/");
    // A folder nobody may write into (here: one that is gone) sends the files to the config folder.
    EXPECT_EQ(KxUserFiles::Locate(program.path() + "/gone", "/x/corvo.ext"),
              config.path() + "/corvo/corvo.ext");
    EXPECT_TRUE(QFileInfo(config.path() + "/corvo").isDir());
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(Shell, HandsTheTextToTheOpenerAsOneArgument)
{
    QTemporaryDir dir;
    const QString record = dir.path() + "/opened";
    const QString opener = dir.path() + "/opener";
    Write(opener, QString("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n").toUtf8());
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("CORVO_OPENER", opener.toUtf8());
    const QString link = "https://corvo.example.com/net/?a=err&e=Access denied; $(x)&p=corvo";
    KxShell::Open(link);
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(record) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), link + "\n");
    qunsetenv("CORVO_OPENER");
}
