#include "tests/install/staged_install.h"

#include "tests/support/child_process.h"

namespace {

const std::map<std::string, std::string> german = {{"LANGUAGE", "de"}, {"LC_ALL", "C.UTF-8"}};

}

class InstalledProgram : public StagedInstall
{
};

TEST_F(InstalledProgram, ShowsItsHelpInEnglishAndInGermanFromItsOwnCatalogue)
{
    struct Case
    {
        std::string program;
        std::map<std::string, std::string> environment;
        const char* expected;
    };
    const Case cases[] = {
        {installed(QUIVA_INSTALL_BINDIR "/quiva"), {{"LANGUAGE", "C"}}, "Enable verbose messages"},
        // The staged copy finds the catalogue installed beside it, the build
        // tree's the one in <build>/share/locale.
        {installed(QUIVA_INSTALL_BINDIR "/quiva"), german, "Ausführliche Meldungen ausgeben"},
        {QUIVA_BINARY_DIR "/quiva", german, "Ausführliche Meldungen ausgeben"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.program + " " + c.expected);
        std::string output;
        EXPECT_EQ(0, run_program({c.program, "--help"}, output, c.environment)) << output;
        EXPECT_EQ(0u, output.find("Quiva " QUIVA_VERSION "\n")) << output;
        EXPECT_NE(std::string::npos, output.find(c.expected)) << output;
    }
}

TEST_F(InstalledProgram, GermanCatalogueTranslatesEveryMessageOfTheTemplate)
{
    std::string output;
    EXPECT_EQ(0, run_program({"msgcmp", QUIVA_SOURCE_DIR "/po/de.po", QUIVA_SOURCE_DIR "/po/quiva.pot"}, output))
        << output;
    EXPECT_EQ(0, run_program({"msgfmt", "--check", "--statistics", "-o", "/dev/null",
                              QUIVA_SOURCE_DIR "/po/de.po"}, output, {{"LC_ALL", "C"}})) << output;
    EXPECT_EQ(std::string::npos, output.find("untranslated")) << output;
    EXPECT_EQ(std::string::npos, output.find("fuzzy")) << output;
}
