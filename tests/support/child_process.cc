#include "tests/support/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& extra_environment)
    : pid(-1), fd(-1)
{
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
    {
        throw std::runtime_error("pipe failed");
    }
    pid = fork();
    if (pid < 0)
    {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0)
    {
        dup2(pipe_fds[1], STDOUT_FILENO);
        dup2(pipe_fds[1], STDERR_FILENO);
        for (const auto& entry : extra_environment)
        {
            if (entry.second.empty())
                unsetenv(entry.first.c_str());
            else
                setenv(entry.first.c_str(), entry.second.c_str(), 1);
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
        {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    fd = pipe_fds[0];
}

ChildProcess::~ChildProcess()
{
    if (pid > 0)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (fd >= 0)
    {
        close(fd);
    }
}

bool ChildProcess::read_some(int timeout_ms)
{
    if (fd < 0)
    {
        return false;
    }
    struct pollfd pfd = {fd, POLLIN, 0};
    if (poll(&pfd, 1, timeout_ms) <= 0)
    {
        return false;
    }
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n <= 0)
    {
        close(fd);
        fd = -1;
        return false;
    }
    output.append(buffer, static_cast<size_t>(n));
    return true;
}

bool ChildProcess::wait_for_output(const std::string& text, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (output.find(text) == std::string::npos)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || (!read_some(static_cast<int>(left)) && fd < 0))
        {
            return output.find(text) != std::string::npos;
        }
    }
    return true;
}

int ChildProcess::wait_for_exit(int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (fd >= 0)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
        {
            return -1;
        }
        read_some(static_cast<int>(left));
    }
    while (true)
    {
        int status = 0;
        pid_t result = waitpid(pid, &status, WNOHANG);
        if (result == pid)
        {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            return -1;
        }
        usleep(10000);
    }
}

void ChildProcess::send_signal(int signal_number)
{
    if (pid > 0)
    {
        kill(pid, signal_number);
    }
}

int run_program(const std::vector<std::string>& arguments, std::string& output,
                const std::map<std::string, std::string>& extra_environment, int timeout_ms)
{
    ChildProcess process(arguments, extra_environment);
    int status = process.wait_for_exit(timeout_ms);
    output = process.get_output();
    return status;
}
