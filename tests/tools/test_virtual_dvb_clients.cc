// DVB tools written elsewhere, run against the virtual adapters by
// tools/virtual-dvb/check-clients.sh; a tool that is not installed is
// skipped there, and with none at all (or without root) the test skips.
#include "test_virtual_dvb_helpers.h"

#include <sys/wait.h>

TEST(VirtualDvbClients, ToolsWrittenElsewhereScanAndRecord)
{
    int status = 0;
    std::string output = command_output(QUIVA_SOURCE_DIR "/tools/virtual-dvb/check-clients.sh " QUIVA_BINARY_DIR,
        status);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    if (WEXITSTATUS(status) == 77)
    {
        GTEST_SKIP() << output;
    }
    EXPECT_EQ(0, WEXITSTATUS(status)) << output;
    EXPECT_NE(std::string::npos, output.find(" passed, 0 failed")) << output;
}
