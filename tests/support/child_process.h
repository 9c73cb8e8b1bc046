#ifndef QUIVA_TESTS_SUPPORT_CHILD_PROCESS_H
#define QUIVA_TESTS_SUPPORT_CHILD_PROCESS_H

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

// A program started for a test, its standard output and error read through
// one pipe. Killed and reaped on destruction if still running.
class ChildProcess
{
public:
    // Environment entries in extra_environment replace or add to ours; an
    // empty value removes the variable.
    ChildProcess(const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& extra_environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads until a line containing text arrives; false after timeout_ms.
    bool wait_for_output(const std::string& text, int timeout_ms);
    // Reads everything until the process closes its output, then reaps it;
    // returns the exit status, or -1 when it did not end within timeout_ms.
    int wait_for_exit(int timeout_ms);
    void send_signal(int signal_number);

    const std::string& get_output() const { return output; }
    pid_t get_pid() const { return pid; }

private:
    bool read_some(int timeout_ms);

    pid_t pid;
    int fd;
    std::string output;
};

// Runs a program to its end and returns its exit status and output.
int run_program(const std::vector<std::string>& arguments, std::string& output,
                const std::map<std::string, std::string>& extra_environment = {}, int timeout_ms = 20000);

#endif
