// A stand-in for the external converters, installed under their names ("Moc0.exe",
// "tovex/tovex.exe"). It understands both command lines:
//   -f <source> <target>                 (the compatibility converter)
//   <source> -v 0 -o <target>            (the tool)
// and reads its behaviour from the environment, keyed by its own file name without extension
// in capitals (CORVO_FAKE_MOC0, CORVO_FAKE_TOVEX): a comma list of
//   write      write a small target (the default)
//   none       write nothing
//   empty      create an empty target
//   sleep=N    wait N milliseconds first
//   exit=N     end with exit code N
// A source that cannot be read, or that is empty, gives no target: there is nothing to convert.
// When CORVO_FAKE_RECORD names a file, each run appends "start<TAB>name<TAB>arg..." before its
// work and "end<TAB>name" after it, so that a test can see the arguments and overlapping runs.

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string ProgramName(const char* argv0)
{
    std::string name = argv0;
    const auto slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name = name.substr(0, dot);
    return name;
}

void Record(const std::string& line)
{
    const char* file = std::getenv("CORVO_FAKE_RECORD");
    if (!file || !*file)
        return;
    const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    // One write per line: appends from concurrent runs never interleave within a line.
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

struct Behaviour {
    bool Write = true;
    bool Empty = false;
    int SleepMs = 0;
    int ExitCode = 0;
};

Behaviour ReadBehaviour(const std::string& name)
{
    std::string key = "CORVO_FAKE_";
    for (const char c : name)
        key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Behaviour behaviour;
    const char* value = std::getenv(key.c_str());
    std::stringstream items(value ? value : "");
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item == "none") {
            behaviour.Write = false;
        } else if (item == "empty") {
            behaviour.Empty = true;
        } else if (item == "write") {
            behaviour.Write = true;
        } else if (item.rfind("sleep=", 0) == 0) {
            behaviour.SleepMs = std::atoi(item.c_str() + 6);
        } else if (item.rfind("exit=", 0) == 0) {
            behaviour.ExitCode = std::atoi(item.c_str() + 5);
        }
    }
    return behaviour;
}

bool ReadSource(const std::string& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !content.empty();
}

int Convert(const std::string& name, const std::string& source, const std::string& target,
            const Behaviour& behaviour)
{
    if (behaviour.Empty) {
        std::ofstream(target, std::ios::binary | std::ios::trunc);
        return behaviour.ExitCode;
    }
    std::string content;
    if (!ReadSource(source, content))
        return 2;
    if (behaviour.Write) {
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out << "converted by " << name << " from " << source << "\n" << content;
    }
    return behaviour.ExitCode;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string name = ProgramName(argv[0]);
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string start = "start\t" + name;
    for (const std::string& arg : args)
        start += "\t" + arg;
    Record(start);

    const Behaviour behaviour = ReadBehaviour(name);
    if (behaviour.SleepMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(behaviour.SleepMs));

    std::string source;
    std::string target;
    if (args.size() == 3 && args[0] == "-f") {
        source = args[1];
        target = args[2];
    } else if (args.size() == 5 && args[1] == "-v" && args[3] == "-o") {
        source = args[0];
        target = args[4];
    }
    const int code = source.empty() ? 64 : Convert(name, source, target, behaviour);
    Record("end\t" + name);
    return code;
}
