// DVB tools written elsewhere, run against the virtual adapters by
// tools/virtual-dvb/check-clients.sh; a tool that is not installed is
// skipped there, and with none at all (or without root) the test skips.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

TEST(VirtualDvbClients, ToolsWrittenElsewhereScanAndRecord)
{
    std::string command = std::string(QUIVA_SOURCE_DIR "/tools/virtual-dvb/check-clients.sh ") + QUIVA_BINARY_DIR
        + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string output;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    {
        output.append(buffer, n);
    }
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    if (WEXITSTATUS(status) == 77)
    {
        GTEST_SKIP() << output;
    }
    EXPECT_EQ(0, WEXITSTATUS(status)) << output;
    EXPECT_NE(std::string::npos, output.find(" passed, 0 failed")) << output;
}
