#ifndef QUIVA_TESTS_INSTALL_STAGED_INSTALL_H
#define QUIVA_TESTS_INSTALL_STAGED_INSTALL_H

#include "tests/support/database_test_support.h"

#include <gtest/gtest.h>
#include <string>

// The build tree installed with "cmake --install" into a staging folder
// (DESTDIR), once per test program, removed at its end.
class StagedInstall : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // The installed prefix inside the staging folder.
    static std::string prefix();
    // A path below the installed prefix, such as "share/man/man1/quiva.1".
    static std::string installed(const std::string& relative);
    // Every file below the staging folder, relative to the prefix, sorted.
    static std::vector<std::string> list_files();

private:
    static TemporaryFolder* stage;
    static int install_status;
    static std::string install_output;
};

std::string read_text(const std::string& path);
bool is_executable(const std::string& path);

#endif
