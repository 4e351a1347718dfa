/*
 * A TemporaryDirectory holds the configuration (a file, a FIFO or nothing) and is the child's
 * working directory. BridgeProcess forks the program with a filtered copy of the environment and
 * sends its standard output into a pipe. A reader thread splits the pipe's bytes into lines_ under
 * mutex_ and notifies changed_ after each line and at end of output. Tests wait for lines with a
 * timeout, send signals and collect the exit status. Destruction kills a child not yet reaped and
 * joins the reader.
 */
#pragma once
// The real bridge program run on a configuration file in a directory of its own, its
// standard output collected line by line.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bridge_test {

// A fresh directory under /tmp, removed with what it holds.
class TemporaryDirectory {
public:
    TemporaryDirectory()
    {
        // mkdtemp fills in the six X characters of the array in place and creates the directory
        // with owner-only access.
        char pattern[] = "/tmp/bridge_test.XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TemporaryDirectory() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& text) const
    {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete when write returns.
        std::ofstream(file(name), std::ios::binary) << text;
    }

private:
    std::string path_;
};

class BridgeProcess {
public:
    struct Options {
        std::vector<std::string> arguments;  // after the program name
        bool set_config_variable = true;     // BRIDGE_CONFIG_FILE=<dir>/config.json
        // Name inside the directory; it is used for the file, for the FIFO and for the
        // BRIDGE_CONFIG_FILE value.
        std::string config_name = "config.json";
        bool write_config = true;
        bool config_fifo = false;      // a FIFO that no one writes in place of the file
        bool (*in_child)() = nullptr;  // run before the program starts; false: it does not
    };

    BridgeProcess(const std::string& config_text, const Options& options)
    {
        if (options.write_config) {
            directory_.write(options.config_name, config_text);
        }
        // With write_config also set the file already exists, so mkfifo fails and the regular file
        // stays.
        if (options.config_fifo) {
            mkfifo(directory_.file(options.config_name).c_str(), 0600);
        }
        start(options);
    }
    explicit BridgeProcess(const std::string& config_text) : BridgeProcess(config_text, Options())
    {
    }
    ~BridgeProcess()
    {
        // Killing a running child closes its end of the pipe, so the reader reaches end of file
        // and the join can return.
        if (!exited_) {
            kill(pid_, SIGKILL);
            wait_exit();
        }
        reader_.join();
    }

    const TemporaryDirectory& directory() const { return directory_; }

    // Waits until a line equal to `line` has been printed.
    bool wait_for_line(const std::string& line, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Stops waiting early once output is closed, since no more lines can come. The result is
        // false after a timeout, or after closure without the line.
        changed_.wait_for(lock, timeout, [&] { return has_line(line) || output_closed_; });
        return has_line(line);
    }

    void signal(int number) const { kill(pid_, number); }
    pid_t pid() const { return pid_; }

    // The exit status (128 + signal number when killed by one).
    int wait_exit()
    {
        // Reaps only once; later calls return the stored status. For example, SIGKILL (9) gives
        // 137 and exit(0) gives 0.
        if (!exited_) {
            int status = 0;
            waitpid(pid_, &status, 0);
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            exited_ = true;
        }
        return exit_status_;
    }

    // Every line once the program has ended and its output is closed.
    std::vector<std::string> all_lines()
    {
        // Reaping first ensures the child has ended; the wait then lasts until the reader has seen
        // the end of the pipe.
        wait_exit();
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return output_closed_; });
        return lines_;
    }

    std::vector<std::string> lines_so_far() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    bool has_line(const std::string& line) const
    {
        for (const std::string& printed : lines_) {
            if (printed == line) {
                return true;
            }
        }
        return false;
    }

    void start(const Options& options)
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            // An inherited BRIDGE_CONFIG_FILE is dropped so that only the option decides it; 19 is
            // the length of that prefix including "=".
            if (std::strncmp(*entry, "BRIDGE_CONFIG_FILE=", 19) != 0) {
                environment.push_back(*entry);
            }
        }
        if (options.set_config_variable) {
            environment.push_back("BRIDGE_CONFIG_FILE=" + directory_.file(options.config_name));
        }
        // execve does not search PATH, so BRIDGE_EXECUTABLE must be a full path; it also becomes
        // argv[0].
        std::vector<std::string> arguments{BRIDGE_EXECUTABLE};
        arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
        // These pointers point into arguments and environment, which stay unchanged until execve.
        std::vector<char*> argv = pointers(arguments);
        std::vector<char*> envp = pointers(environment);

        int output[2];
        // O_CLOEXEC keeps both pipe ends out of the program. If the pipe fails, no child is forked
        // and no reader starts.
        if (pipe2(output, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            // dup2 gives the write end a descriptor without close-on-exec, so the program keeps it
            // as its standard output.
            dup2(output[1], STDOUT_FILENO);
            if (chdir(directory_.path().c_str()) != 0 ||
                (options.in_child != nullptr && !options.in_child())) {
                // 127 reports a failed chdir, a refused in_child or a failed execve alike.
                _exit(127);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        // The parent closes its write end so that read sees end of file once the child's copy is
        // closed.
        close(output[1]);
        reader_ = std::thread([this, fd = output[0]] { read_lines(fd); });
    }

    // Appends the null entry that ends an argv or envp array; the pointers stay valid only while
    // texts is unchanged.
    static std::vector<char*> pointers(std::vector<std::string>& texts)
    {
        std::vector<char*> result;
        for (std::string& text : texts) {
            result.push_back(text.data());
        }
        result.push_back(nullptr);
        return result;
    }

    void read_lines(int fd)
    {
        std::string pending;
        char buffer[4096];
        ssize_t size;
        // A line split across reads is joined in pending; for example, reads "ab" then "c\nd" give
        // the line "abc" and leave "d" pending.
        while ((size = read(fd, buffer, sizeof buffer)) > 0) {
            pending.append(buffer, static_cast<std::size_t>(size));
            std::size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    lines_.push_back(pending.substr(0, end));
                }
                pending.erase(0, end + 1);
                changed_.notify_all();
            }
        }
        close(fd);
        std::lock_guard<std::mutex> lock(mutex_);
        // A last line without a line feed is kept too.
        if (!pending.empty()) {
            lines_.push_back(pending);
        }
        // Set under the lock, so a waiter checking output_closed_ cannot miss the end.
        output_closed_ = true;
        changed_.notify_all();
    }

    TemporaryDirectory directory_;
    // Stays -1 when the pipe could not be made.
    pid_t pid_ = -1;
    bool exited_ = false;
    int exit_status_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool output_closed_ = false;
    std::thread reader_;
};

}  // namespace bridge_test
