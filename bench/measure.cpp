// Runs one command and reports what it cost:
//
//   vistac_measure <program> [arguments...]
//
// prints "<wall seconds> <peak resident KiB> <write system calls>" on
// standard error. The command's own standard output goes to /dev/null.
// The write count comes from the kernel's accounting of the finished child,
// read before the child is reaped.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The "syscw" figure of /proc/<pid>/io, or -1 where it cannot be read.
long WriteCalls(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value;
    while (io >> key >> value)
        if (key == "syscw:") return value;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vistac_measure <program> [arguments...]\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    if (pid < 0) return 1;
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    auto stop = std::chrono::steady_clock::now();
    long writes = WriteCalls(pid);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(stop - start).count();
    std::fprintf(stderr, "%.4f %ld %ld\n", seconds, usage.ru_maxrss, writes);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
