/*
 * Runs a program as a child with a chosen environment, input, directory and time limit, and
 * collects its output and status. startProcess opens temporary files for the streams and passes
 * them to spawnProcess; finishProcess waits, then reads the files back, and runProcess does one
 * after the other. As output goes to files, a child cannot stall on a full pipe while nobody
 * reads. A started process must go to finishProcess, which reaps the child and closes the files.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "tests/support/files.h"

extern char** environ;

// Seconds on the monotonic clock, so a change of the system's time does not move a deadline.
static double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// An empty value removes a variable. With PATH=/bin and HOME=/root inherited, changes of HOME to
// empty and LANG to C give PATH=/bin and LANG=C.
static std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; entry++) {
        std::string text = *entry;
        std::string name = text.substr(0, text.find('='));
        if (changes.count(name) == 0)
            result.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty())
            result.push_back(name + "=" + value);
    return result;
}

// Death by a signal becomes 128 plus its number, as in a shell: SIGKILL (9) gives 137. A program
// may also exit with 137 itself; the separate signal result tells the two apart.
static int decodeStatus(int raw) {
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

// Returns -1 for an empty argv or a failed fork. Later failures show only as the child's exit
// status: 126 when the directory cannot be entered, 127 when execve fails. argv[0] must be a path,
// as PATH is not searched.
pid_t spawnProcess(const std::vector<std::string>& argv,
                   const std::map<std::string, std::string>& environment,
                   const ProcessStreams& streams, const std::string& directory) {
    if (argv.empty())
        return -1;
    // Everything the child needs is made before fork: it only calls what
    // is safe there.
    std::vector<std::string> env = environmentWith(environment);
    // These hold pointers into argv and env, which must not change before execve has read them.
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // Puts the parent's pending output ahead of the child's where they share a stream.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        int devnull = open("/dev/null", O_RDWR);
        // Without an input the child reads end of file from /dev/null instead of the caller's
        // standard input.
        dup2(streams.inputFd >= 0 ? streams.inputFd : devnull, 0);
        if (streams.outputFd >= 0)
            dup2(streams.outputFd, 1);
        if (streams.errorsFd >= 0)
            dup2(streams.errorsFd, 2);
        if (!directory.empty() && chdir(directory.c_str()) != 0)
            _exit(126);
        // Keeps the child from holding the caller's other files and pipes open. It has to follow
        // the dup2 calls, which still need the original descriptors.
        for (int fd = 3; fd < 1024; fd++)
            if (fd != streams.keepFd)
                close(fd);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    // Parent and child both set the group, so it exists whichever runs first; the kill on timeout
    // depends on it.
    if (pid > 0)
        setpgid(pid, pid);
    return pid;
}

int waitForProcess(pid_t pid, double seconds, bool* timedOut) {
    return waitForProcessAndSignal(pid, seconds, timedOut, nullptr);
}

// Zero or negative seconds wait without a limit. The result is -1 when pid is not positive or
// waitpid fails.
int waitForProcessAndSignal(pid_t pid, double seconds, bool* timedOut, int* signal) {
    if (timedOut != nullptr)
        *timedOut = false;
    if (signal != nullptr)
        *signal = 0;
    if (pid <= 0)
        return -1;
    int raw = 0;
    if (seconds <= 0) {
        pid_t done = waitpid(pid, &raw, 0);
        if (done == pid && signal != nullptr && WIFSIGNALED(raw))
            *signal = WTERMSIG(raw);
        return done == pid ? decodeStatus(raw) : -1;
    }
    double deadline = now() + seconds;
    for (;;) {
        pid_t done = waitpid(pid, &raw, WNOHANG);
        if (done == pid) {
            if (signal != nullptr && WIFSIGNALED(raw))
                *signal = WTERMSIG(raw);
            return decodeStatus(raw);
        }
        if (done < 0)
            return -1;
        // The check comes after the poll, so a child that has already ended is reported with its
        // own status even past the deadline.
        if (now() > deadline) {
            if (timedOut != nullptr)
                *timedOut = true;
            // The negative pid reaches the whole process group, including the child's own children
            // that stayed in it. The waitpid that follows reaps the child.
            kill(-pid, SIGKILL);
            done = waitpid(pid, &raw, 0);
            if (done == pid && signal != nullptr && WIFSIGNALED(raw))
                *signal = WTERMSIG(raw);
            return done == pid ? decodeStatus(raw) : -1;
        }
        usleep(2000);
    }
}

RunningProcess startProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    RunningProcess process;
    FILE* out = tmpfile();
    FILE* err = options.errorsIntoOutput ? nullptr : tmpfile();
    if (out == nullptr || (!options.errorsIntoOutput && err == nullptr)) {
        if (out != nullptr)
            fclose(out);
        if (err != nullptr)
            fclose(err);
        return process;
    }
    // The input goes through a file: a pipe could fill before the program
    // reads it, and the program may never read it at all.
    FILE* in = nullptr;
    if (!options.input.empty()) {
        in = tmpfile();
        if (in != nullptr) {
            fwrite(options.input.data(), 1, options.input.size(), in);
            fflush(in);
            // The child shares this file's offset, so it must be back at the start before the
            // fork.
            rewind(in);
        }
    }
    ProcessStreams streams;
    streams.inputFd = in != nullptr ? fileno(in) : -1;
    streams.outputFd = fileno(out);
    // When errors go into the output both streams share one descriptor and its offset, so neither
    // overwrites the other.
    streams.errorsFd = fileno(err != nullptr ? err : out);
    process.pid = spawnProcess(argv, options.environment, streams, options.directory);
    if (in != nullptr)
        fclose(in);
    process.out = out;
    process.err = err;
    // The limit runs from the start, not from finishProcess; 0 stands for no limit.
    process.deadline = options.timeoutSeconds > 0 ? now() + options.timeoutSeconds : 0;
    return process;
}

static std::string takeCapture(FILE* file) {
    if (file == nullptr)
        return "";
    // The child's writes moved the shared offset, so reading must go back to the start.
    rewind(file);
    std::string text = readStream(file);
    fclose(file);
    return text;
}

ProcessResult finishProcess(RunningProcess* process) {
    ProcessResult result;
    if (process->pid > 0) {
        result.started = true;
        double left = 0;
        if (process->deadline > 0) {
            left = process->deadline - now();
            // Zero would mean no limit to the wait, so a deadline already past becomes one
            // millisecond.
            if (left <= 0)
                left = 0.001;
        }
        result.status =
            waitForProcessAndSignal(process->pid, left, &result.timedOut, &result.signal);
    }
    result.out = takeCapture(process->out);
    result.err = takeCapture(process->err);
    *process = RunningProcess();
    return result;
}

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    RunningProcess process = startProcess(argv, options);
    return finishProcess(&process);
}

ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& environment,
                         double timeoutSeconds, const std::string& directory) {
    ProcessOptions options;
    options.environment = environment;
    options.timeoutSeconds = timeoutSeconds;
    options.directory = directory;
    return runProcess(argv, options);
}
