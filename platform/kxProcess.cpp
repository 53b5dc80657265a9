/*
 * Helpers for starting external programs without a shell. SplitWindowsArgs turns one Windows-style
 * parameter text into a list of arguments, tracking quote state and runs of backslashes character
 * by character. RunAndWait encodes the program and arguments to bytes, starts the program with
 * posix_spawn, with standard input and output on /dev/null and an optional working folder, and
 * then blocks in waitpid. The child's end is reduced to one int.
 */
#include "kxProcess.h"

#include "kxNames.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

// The child is given this process's environment unchanged.
extern char** environ;

namespace KxProcess {
QStringList SplitWindowsArgs(const QString& parameters)
{
    QStringList args;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    const qsizetype n = parameters.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = parameters.at(i);
        if (c == u'\\') {
            qsizetype slashes = 0;
            // The whole run of backslashes is counted first, because its meaning depends on
            // whether a quote follows it.
            while (i < n && parameters.at(i) == u'\\') {
                ++slashes;
                ++i;
            }
            if (i < n && parameters.at(i) == u'"') {
                current.append(QString(slashes / 2, u'\\'));
                // Four backslashes and a quote give two backslashes and toggle quoting; three give
                // one backslash and a literal quote.
                if (slashes % 2 == 1) {
                    current.append(u'"');
                } else {
                    quoted = !quoted;
                }
            } else {
                current.append(QString(slashes, u'\\'));
                // The while loop already stepped onto the next character, and the for loop's ++i
                // would skip it; when a quote follows, i stays on it so that it is consumed.
                --i;
            }
            inArgument = true;
        } else if (c == u'"') {
            quoted = !quoted;
            // Setting inArgument here lets "" produce an empty argument instead of nothing.
            inArgument = true;
        } else if ((c == u' ' || c == u'\t') && !quoted) {
            // Runs of blanks add nothing extra, since inArgument is already false after the first
            // blank.
            if (inArgument)
                args.append(current);
            current.clear();
            inArgument = false;
        } else {
            current.append(c);
            inArgument = true;
        }
    }
    // The last argument has no blank after it, so it is appended here.
    if (inArgument)
        args.append(current);
    return args;
}

int RunAndWait(const QString& program, const QStringList& args, const QString& workingDir)
{
    // An empty program gives 1, the same result as a failed start.
    if (program.isEmpty())
        return 1;
    std::vector<QByteArray> storage;
    storage.push_back(KxNames::EncodeName(program));
    for (const QString& arg : args)
        storage.push_back(KxNames::EncodeName(arg));
    // argv is built only after storage is complete and points into its byte arrays, which live
    // until the function returns.
    std::vector<char*> argv;
    for (QByteArray& item : storage)
        argv.push_back(item.data());
    // posix_spawn needs the argument array to end with a null pointer.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The converters run hidden: no input, and nothing of theirs reaches our output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const QByteArray dir = KxNames::EncodeName(workingDir);
    // Without a working folder the child starts in this process's current folder.
    if (!workingDir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());

    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, storage.front().constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A failed start gives 1, which cannot be told apart from an exit code of 1.
    if (spawned != 0)
        return 1;

    int status = 0;
    // waitpid is retried when a signal interrupts it, so the child is still reaped; any other
    // error gives 1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}
} // namespace KxProcess
