// Times reading initial tuning files far larger than any shipped one: a
// list of 60,000 distinct transponders (the duplicate check over a long
// list) and a 300 MB binary file chosen by mistake. Each runs in a child
// process so its peak memory can be told apart.

#include "core/exception.h"
#include "managers/initial_tuning_file.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

void write_long_list(const std::string& path, int lines)
{
    std::ofstream file(path);
    for (int i = 0; i < lines; i++)
    {
        file << "T " << (100000000 + i * 1000) << " 8MHz 3/4 NONE QAM64 8k 1/32 NONE\n";
    }
}

void write_binary(const std::string& path, size_t bytes)
{
    std::ofstream file(path, std::ios::binary);
    std::mt19937 random(42);
    std::vector<char> chunk(1 << 20);
    for (size_t written = 0; written < bytes; written += chunk.size())
    {
        for (char& byte : chunk)
        {
            byte = static_cast<char>(random());
        }
        file.write(chunk.data(), chunk.size());
    }
}

// Reads the file in a child; prints the time, the outcome and the child's peak memory.
void measure(const char* what, const std::string& path)
{
    fflush(stdout);
    pid_t child = fork();
    if (child == 0)
    {
        Clock::time_point start = Clock::now();
        std::vector<Transponder> transponders;
        std::string outcome = "read";
        try
        {
            read_initial_tuning_file(path, transponders);
        }
        catch (const Exception& exception)
        {
            outcome = exception.what();
        }
        double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        printf("%s: %.1f ms, %zu transponders (%s)\n", what, elapsed, transponders.size(), outcome.c_str());
        fflush(stdout);
        _exit(0);
    }
    int status = 0;
    struct rusage usage;
    wait4(child, &status, 0, &usage);
    printf("%s: peak memory %ld KiB\n", what, usage.ru_maxrss);
}

}

int main()
{
    char folder[] = "/tmp/quiva-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
    {
        return 1;
    }
    const std::string list = std::string(folder) + "/long-list";
    const std::string binary = std::string(folder) + "/binary";
    write_long_list(list, 60000);
    write_binary(binary, 300u << 20);
    measure("60,000 distinct lines", list);
    measure("300 MB binary", binary);
    unlink(list.c_str());
    unlink(binary.c_str());
    rmdir(folder);
    return 0;
}
