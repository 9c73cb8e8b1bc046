#include "core/common.h"
#include "core/exception.h"
#include "core/event_channel.h"

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <glibmm/convert.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>

TEST(TextFunctions, ReplaceText)
{
    struct Case { const char* text; const char* from; const char* to; const char* expected; };
    const Case cases[] = {
        {"aaa", "a", "aa", "aaaaaa"},   // a replacement holding the pattern must not loop
        {"a-b-c", "-", "", "abc"},
        {"none", "x", "y", "none"},
        {"ééé", "é", "e", "eee"},       // positions count characters, not bytes
        {"", "a", "b", ""},
    };
    for (const Case& c : cases)
    {
        Glib::ustring text = c.text;
        replace_text(text, c.from, c.to);
        EXPECT_EQ(c.expected, text) << c.text;
    }
}

TEST(TextFunctions, EncodeXmlEncodesEachAmpersandOnce)
{
    EXPECT_EQ("&lt;a&gt; &amp; &quot;b&quot; &apos;", encode_xml("<a> & \"b\" '"));
    EXPECT_EQ("&amp;amp;", encode_xml("&amp;"));
}

TEST(TextFunctions, ControlsThatReorderOrRingAreStripped)
{
    struct Case
    {
        const char* text;
        bool keep_line_breaks;
        const char* expected;
    };
    const Case cases[] = {
        { "Holiday \u202Egpj.exe", false, "Holiday gpj.exe" },                 // right-to-left override
        { "\u202B5.\u202C", false, "5." },                                     // embedding and its end
        { "a\u2066b\u2067c\u2068d\u2069", false, "abcd" },                      // isolates
        { "\u200Ex\u200F\u061C", false, "x" },                                 // marks
        { "Bell\a Esc\x1B Del\x7F C1\u0085", false, "Bell Esc Del C1" },
        { "two\nlines\ttab", false, "two linestab" },
        { "two\nlines", true, "two\nlines" },
        { "\u05E2\u05D1\u05E8\u05D9\u05EA \u00E9\u4E2D", false, "\u05E2\u05D1\u05E8\u05D9\u05EA \u00E9\u4E2D" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, strip_controls(c.text, c.keep_line_breaks).raw());
    }
    // Markup of a text from the air carries none of them either.
    EXPECT_EQ("a&amp;\nb", encode_xml("a\u202E&\nb\a").raw());
}

TEST(TextFunctions, TrimString)
{
    EXPECT_EQ("a b", trim_string(" \t a b \r\n"));
    EXPECT_EQ("", trim_string("   "));
    EXPECT_EQ("", trim_string(""));
}

TEST(TextFunctions, SplitStringDropsEmptyTokensAndKeepsTheRest)
{
    std::vector<Glib::ustring> parts;
    split_string(parts, "a,,b;c", ",;", 100);
    EXPECT_EQ((std::vector<Glib::ustring>{"a", "b", "c"}), parts);

    std::vector<Glib::ustring> limited;
    split_string(limited, "a:b:c", ":", 2);
    EXPECT_EQ((std::vector<Glib::ustring>{"a", "b:c"}), limited);

    std::vector<Glib::ustring> appended = {"x"};
    split_string(appended, "", ":", 10);
    EXPECT_EQ((std::vector<Glib::ustring>{"x"}), appended);
}

TEST(TextFunctions, GetValueMatchesExactlyAndNamesTheMissingText)
{
    const StringTable table[] = {{"FEC_AUTO", 9}, {"FEC_1_2", 1}, {nullptr, 0}};
    EXPECT_EQ(9, get_value(table, "FEC_AUTO"));
    EXPECT_EQ(1, get_value(table, "FEC_1_2"));
    try
    {
        get_value(table, "fec_auto");
        FAIL() << "a text differing in case must not match";
    }
    catch (const Exception& exception)
    {
        EXPECT_EQ("Failed to find a value for 'fec_auto'", exception.what());
    }
}

class TimeFunctions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tz = getenv("TZ");
        saved_tz = tz ? tz : "";
        had_tz = tz != nullptr;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override
    {
        if (had_tz) setenv("TZ", saved_tz.c_str(), 1); else unsetenv("TZ");
        tzset();
    }
    std::string saved_tz;
    bool had_tz = false;
};

TEST_F(TimeFunctions, BroadcastScaleUsesTheFixedStandardOffset)
{
    // Berlin's timezone variable is -3600 in summer and winter alike.
    const time_t summer = 1751371200; // 2025-07-01 12:00:00 UTC
    EXPECT_EQ(summer - 3600, convert_to_utc_time(summer));
    EXPECT_EQ(summer + 3600, convert_to_local_time(summer));
    EXPECT_EQ(summer, convert_to_local_time(convert_to_utc_time(summer)));
    const time_t before = time(nullptr) - 3600;
    const time_t now = get_utc_time();
    EXPECT_GE(now, before);
    EXPECT_LE(now, time(nullptr) - 3600);
}

TEST_F(TimeFunctions, TimeTextIsLocalTime)
{
    const time_t summer = 1751371200;
    EXPECT_EQ("2025-07-01 14:00:00", get_time_text(summer, "%Y-%m-%d %H:%M:%S"));
    const time_t winter = 1735732800; // 2025-01-01 12:00:00 UTC
    EXPECT_EQ("13:00", get_time_text(winter, "%H:%M"));
    EXPECT_EQ(4u, get_local_time_text("%Y").size());
}

TEST(Exceptions, SystemExceptionAppendsTheErrnoTextOfItsConstruction)
{
    errno = ENOENT;
    SystemException exception("Failed to open demux device");
    errno = EACCES;
    EXPECT_EQ(Glib::ustring("Failed to open demux device: ") + Glib::locale_to_utf8(strerror(ENOENT)),
              exception.what());
}

TEST(Exceptions, EveryKindIsReportedAsAnErrorEvent)
{
    std::vector<Glib::ustring> reported;
    EventChannel events;
    events.signal_event().connect([&reported](const CoreEvent& event) {
        EXPECT_EQ(EventKind::ERROR, event.kind);
        reported.push_back(event.text);
    });
    try { throw TimeoutException("Read timeout"); } catch (...) { events.post_current_error(); }
    try
    {
        throw Glib::FileError(Glib::FileError::NO_SUCH_ENTITY, "no file");
    }
    catch (...)
    {
        events.post_current_error();
    }
    try { throw 42; } catch (...) { events.post_current_error(); }
    events.deliver();
    EXPECT_EQ((std::vector<Glib::ustring>{"Read timeout", "no file", "An unhandled error occurred"}), reported);
}
