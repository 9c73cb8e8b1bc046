#include "tests/install/staged_install.h"

#include "tests/support/child_process.h"

#include <algorithm>
#include <fstream>
#include <ftw.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

TemporaryFolder* StagedInstall::stage = nullptr;
int StagedInstall::install_status = -1;
std::string StagedInstall::install_output;

namespace {

std::vector<std::string>* found_files = nullptr;

int add_file(const char* path, const struct stat*, int type, struct FTW*)
{
    if (type == FTW_F || type == FTW_SL)
    {
        found_files->push_back(path);
    }
    return 0;
}

}

void StagedInstall::SetUpTestSuite()
{
    stage = new TemporaryFolder();
    install_status = run_program({QUIVA_CMAKE_COMMAND, "--install", QUIVA_BINARY_DIR}, install_output,
                                 {{"DESTDIR", stage->get_path()}}, 60000);
}

void StagedInstall::TearDownTestSuite()
{
    delete stage;
    stage = nullptr;
}

void StagedInstall::SetUp()
{
    ASSERT_EQ(0, install_status) << install_output;
}

std::string StagedInstall::prefix()
{
    return stage->get_path() + QUIVA_INSTALL_PREFIX;
}

std::string StagedInstall::installed(const std::string& relative)
{
    return prefix() + "/" + relative;
}

std::vector<std::string> StagedInstall::list_files()
{
    std::vector<std::string> files;
    found_files = &files;
    nftw(stage->get_path().c_str(), add_file, 16, FTW_PHYS);
    found_files = nullptr;
    for (std::string& file : files)
    {
        file = file.compare(0, prefix().size() + 1, prefix() + "/") == 0 ? file.substr(prefix().size() + 1)
                                                                          : "outside the prefix: " + file;
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string read_text(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool is_executable(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IXUSR) != 0;
}
