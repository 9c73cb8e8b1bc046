#include "dvb/epg_events.h"
#include "tests/support/log_capture.h"

#include <cstdlib>
#include <future>
#include <gtest/gtest.h>

namespace {

const time_t TEN = 36000; // 10:00 on the first day, seconds
const time_t HOUR = 3600;

EpgEvent make_event(int event_id, int version, time_t start, int duration, const Glib::ustring& title = "")
{
    EpgEvent event;
    event.event_id = event_id;
    event.version_number = version;
    event.start_time = static_cast<int>(start);
    event.duration = duration;
    if (!title.empty())
    {
        event.texts.push_back({ 0, 0, "eng", title, "Sub " + title, "About " + title });
    }
    return event;
}

std::vector<int> event_ids(const EpgEventList& list)
{
    std::vector<int> ids;
    for (const EpgEvent& event : list)
    {
        ids.push_back(event.event_id);
    }
    return ids;
}

bool ends_with(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<int> all_ids(const EpgEvents& events)
{
    return event_ids(events.get_list(0, 0x7FFFFFFF));
}

// The merge lines are formatted only for a verbose run.
class VerboseLogging
{
public:
    VerboseLogging() : saved(g_log_get_debug_enabled()) { g_log_set_debug_enabled(TRUE); }
    ~VerboseLogging() { g_log_set_debug_enabled(saved); }

private:
    bool saved;
};

TEST(EpgEventsTest, MergeRuleByEventIdAndVersion)
{
    VerboseLogging verbose;
    struct Case
    {
        int stored;
        int incoming;
        bool replaces;
    };
    const Case cases[] = {
        { 2, 2, false }, { 2, 3, true }, { 3, 2, false }, { 31, 0, true },
        { 0, 31, false }, { 0, 1, true }, { 30, 0, false }, { 5, 4, false }, { 0, 30, true },
    };
    for (const Case& test : cases)
    {
        EpgEvents events;
        ASSERT_TRUE(events.add(make_event(7, test.stored, TEN, 60, "Stored")));
        events.add(make_event(8, 0, TEN + 60, 60, "Neighbour"));
        LogCapture log;
        EXPECT_EQ(test.replaces, events.add(make_event(7, test.incoming, TEN + 600, 60, "Incoming")))
            << test.stored << " then " << test.incoming;
        // The start time text between the brackets depends on the locale.
        std::vector<std::string> removed =
            log.starting_with(G_LOG_LEVEL_DEBUG, "Old EPG Event 7 (Stored) (CHANNEL: 0) (");
        std::vector<std::string> added = log.starting_with(G_LOG_LEVEL_DEBUG, "EPG Event 7 (Incoming) (CHANNEL: 0) (");
        ASSERT_EQ(test.replaces ? 1u : 0u, removed.size());
        ASSERT_EQ(test.replaces ? 1u : 0u, added.size());
        if (test.replaces)
        {
            EXPECT_TRUE(ends_with(removed[0], ") version " + std::to_string(test.stored) + " removed")) << removed[0];
            EXPECT_TRUE(ends_with(added[0], ") version " + std::to_string(test.incoming) + " added")) << added[0];
        }
        EpgEventList list = events.get_list(0, 0x7FFFFFFF);
        ASSERT_EQ(2u, list.size());
        const EpgEvent& kept = test.replaces ? list.back() : list.front();
        EXPECT_EQ(7, kept.event_id);
        EXPECT_EQ(test.replaces ? "Incoming" : "Stored", kept.get_title());
    }
}

TEST(EpgEventsTest, AddAllMergesAsAddOneByOne)
{
    struct Incoming
    {
        int event_id, version;
        time_t start;
    };
    // Repeats, versions up and down and across the wrap, equal starts.
    const Incoming batch[] = {
        { 5, 1, TEN + HOUR }, { 6, 0, TEN }, { 5, 1, TEN }, { 5, 2, TEN + 3 * HOUR }, { 7, 31, TEN + HOUR },
        { 7, 0, TEN + HOUR }, { 7, 31, TEN }, { 8, 4, TEN + HOUR }, { 6, 3, TEN + 2 * HOUR }, { 9, 0, TEN },
    };
    EpgEvents one_by_one;
    EpgEvents at_once;
    for (EpgEvents* events : { &one_by_one, &at_once })
    {
        events->add(make_event(8, 5, TEN, 60, "Stored newer"));
        events->add(make_event(9, 0, TEN + HOUR, 60, "Stored same"));
        EpgEvents::SaveLock(*events).mark_saved();
    }
    EpgEventPackedList list;
    for (const Incoming& event : batch)
    {
        EpgEvent made = make_event(event.event_id, event.version, event.start, 60,
                                   "v" + std::to_string(event.version) + "@" + std::to_string(event.start));
        one_by_one.add(made);
        list.emplace_back(made, at_once.get_text_pool());
    }
    at_once.add_all(std::move(list));

    auto describe = [](const EpgEvents& events) {
        std::vector<std::string> lines;
        for (const EpgEvent& event : events.get_list(0, 0x7FFFFFFF))
        {
            lines.push_back(std::to_string(event.event_id) + " " + event.get_title());
        }
        return lines;
    };
    EXPECT_EQ(describe(one_by_one), describe(at_once));
    EXPECT_EQ(5u, at_once.size());
    EXPECT_TRUE(at_once.is_dirty());
}

TEST(EpgEventsTest, AddKeepsStartOrderAndMarksDirty)
{
    EpgEvents events;
    EpgEvents::SaveLock(events).mark_saved();
    EXPECT_FALSE(events.is_dirty());
    events.add(make_event(3, 0, TEN + 2 * HOUR, 60));
    events.add(make_event(1, 0, TEN, 60));
    events.add(make_event(4, 0, TEN + HOUR, 60)); // same start as 2 below: arrival order
    events.add(make_event(2, 0, TEN + HOUR, 60));
    EXPECT_EQ((std::vector<int>{ 1, 4, 2, 3 }), all_ids(events));
    EXPECT_TRUE(events.is_dirty());

    EpgEvents::SaveLock(events).mark_saved();
    EXPECT_FALSE(events.add(make_event(1, 0, TEN, 60)));
    EXPECT_FALSE(events.is_dirty());
}

TEST(EpgEventsTest, SaveLockHoldsAddersOffAndOnlyMarkSavedClearsDirty)
{
    EpgEvents events;
    events.add(make_event(1, 0, TEN, 60));
    std::future<bool> adder;
    {
        EpgEvents::SaveLock guide(events);
        adder = std::async(std::launch::async, [&] { return events.add(make_event(2, 0, TEN + 60, 60)); });
        EXPECT_EQ(std::future_status::timeout, adder.wait_for(std::chrono::milliseconds(200)));
        EXPECT_EQ(1u, guide.get_events().size());
        // A save that failed ends here, without mark_saved.
    }
    EXPECT_TRUE(adder.get());
    EXPECT_TRUE(events.is_dirty());
    EXPECT_EQ((std::vector<int>{ 1, 2 }), all_ids(events));
}

TEST(EpgEventsTest, CurrentListAndPruneAtTheIntervalEnds)
{
    EpgEvents events;
    events.add(make_event(1, 0, TEN, HOUR, "Ten"));            // 10:00-11:00
    events.add(make_event(2, 0, TEN + 2 * HOUR, HOUR, "Noon")); // 12:00-13:00

    EpgEvent current;
    struct CurrentCase
    {
        time_t now;
        int event_id; // 0: none
    };
    const CurrentCase current_cases[] = {
        { TEN - 1, 0 }, { TEN, 1 }, { TEN + HOUR, 1 }, { TEN + HOUR + 1, 0 }, { TEN + 2 * HOUR, 2 },
    };
    for (const CurrentCase& test : current_cases)
    {
        bool found = events.get_current(current, test.now);
        EXPECT_EQ(test.event_id != 0, found) << test.now;
        if (found)
        {
            EXPECT_EQ(test.event_id, current.event_id) << test.now;
        }
    }

    struct ListCase
    {
        time_t start, end;
        std::vector<int> ids;
    };
    const ListCase list_cases[] = {
        { TEN + HOUR, TEN + 2 * HOUR, { 1, 2 } },          // one ends at start, one starts at end
        { TEN + HOUR + 1, TEN + 2 * HOUR - 1, {} },        // the gap between them
        { TEN + 10, TEN + 20, { 1 } },                     // inside one event
        { TEN - HOUR, TEN + 4 * HOUR, { 1, 2 } },          // around both
        { TEN + 2 * HOUR + 1, TEN + 2 * HOUR + 2, { 2 } },
    };
    for (const ListCase& test : list_cases)
    {
        EXPECT_EQ(test.ids, event_ids(events.get_list(test.start, test.end))) << test.start << "-" << test.end;
    }

    EpgEvents::SaveLock(events).mark_saved();
    // Event 1 ends at 11:00: kept at 21:00, gone one second later.
    events.prune(TEN + 11 * HOUR);
    EXPECT_EQ((std::vector<int>{ 1, 2 }), all_ids(events));
    events.prune(TEN + 11 * HOUR + 1);
    EXPECT_EQ((std::vector<int>{ 2 }), all_ids(events));
    EXPECT_FALSE(events.is_dirty());
}

TEST(EpgEventsTest, SearchComparesUpperCasedTextsOfEventsNotEnded)
{
    EpgEvents events;
    events.add(make_event(1, 0, TEN, HOUR, "Morning news"));
    events.add(make_event(2, 0, TEN + 2 * HOUR, HOUR, "Film"));
    events.add(make_event(3, 0, TEN + 3 * HOUR, HOUR, "Straße"));
    events.add(make_event(4, 0, TEN + 4 * HOUR, HOUR)); // no texts: "Unknown title"
    struct Case
    {
        const char* text;
        bool description;
        time_t now;
        std::vector<int> ids;
    };
    const Case cases[] = {
        { "NEWS", false, TEN, { 1 } },
        { "NEWS", false, TEN + HOUR, { 1 } },
        { "NEWS", false, TEN + HOUR + 1, {} },
        { "news", false, TEN, {} },
        { "ABOUT FILM", false, TEN, {} },
        { "ABOUT FILM", true, TEN, { 2 } },
        { "SUB ", true, TEN + HOUR + 1, { 2, 3 } },
        { "STRASSE", false, TEN, { 3 } },
        { "UNKNOWN TITLE", false, TEN, { 4 } },
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(test.ids, event_ids(events.search(test.text, test.description, test.now)))
            << test.text << " " << test.description << " " << test.now;
    }
}

TEST(EpgEventsTest, HeldEventsGiveBackExactlyWhatWasAdded)
{
    std::vector<EpgEvent> added;
    added.push_back(make_event(1, 3, TEN, 60)); // no texts at all
    EpgEvent empty_fields = make_event(2, 4, TEN + 60, 60);
    empty_fields.texts.push_back({ 7, 9, "", "", "", "" });
    added.push_back(empty_fields);
    EpgEvent three = make_event(3, 31, TEN + 120, 5400);
    three.epg_event_id = 12;
    three.channel_id = 5;
    three.save = false;
    three.texts = { { 21, 12, "deu", "Straße", "", std::string(5000, 'x') },
                    { 22, 12, "fra", "Été", "Sous-titre", "Très long" },
                    { 0, 0, "eng", "Summer", "Subtitle", "" } };
    added.push_back(three);
    EpgEvents events;
    for (const EpgEvent& event : added)
    {
        events.add(event);
    }
    EpgEvents copy = events;
    for (const EpgEvents* held : { &events, &copy })
    {
        EpgEventList list = held->get_list(0, 0x7FFFFFFF);
        ASSERT_EQ(added.size(), list.size());
        auto event = list.begin();
        for (const EpgEvent& original : added)
        {
            SCOPED_TRACE(original.event_id);
            EXPECT_EQ(original.epg_event_id, event->epg_event_id);
            EXPECT_EQ(original.channel_id, event->channel_id);
            EXPECT_EQ(original.version_number, event->version_number);
            EXPECT_EQ(original.start_time, event->start_time);
            EXPECT_EQ(original.duration, event->duration);
            EXPECT_EQ(original.save, event->save);
            ASSERT_EQ(original.texts.size(), event->texts.size());
            for (size_t i = 0; i < original.texts.size(); i++)
            {
                const EpgEventText& want = original.texts[i];
                const EpgEventText& got = event->texts[i];
                EXPECT_EQ(want.epg_event_text_id, got.epg_event_text_id);
                EXPECT_EQ(want.epg_event_id, got.epg_event_id);
                EXPECT_EQ(want.language, got.language);
                EXPECT_EQ(want.title, got.title);
                EXPECT_EQ(want.subtitle, got.subtitle);
                EXPECT_EQ(want.description, got.description);
            }
            ++event;
        }
    }
    EpgEvent current;
    ASSERT_TRUE(events.get_current(current, TEN + 200));
    EXPECT_EQ("Straße", current.get_title());
    // The first text is the one searched.
    EXPECT_EQ((std::vector<int>{ 3 }), event_ids(events.search("STRASSE", false, TEN)));
    EXPECT_EQ((std::vector<int>{}), event_ids(events.search("ÉTÉ", false, TEN)));
    EXPECT_EQ((std::vector<int>{ 3 }), event_ids(events.search("XXXX", true, TEN)));
    EXPECT_EQ((std::vector<int>{}), event_ids(events.search("XXXX", false, TEN)));
}

TEST(EpgEventsTest, CopiesAreDeep)
{
    EpgEvents events;
    events.add(make_event(1, 0, TEN, HOUR, "One"));
    EpgEvents copy = events;
    copy.add(make_event(2, 0, TEN, HOUR, "Two"));
    EpgEvents assigned;
    assigned = copy;
    events.prune(TEN * 100);
    EXPECT_EQ(std::vector<int>{}, all_ids(events));
    EXPECT_EQ((std::vector<int>{ 1, 2 }), all_ids(copy));
    EXPECT_EQ((std::vector<int>{ 1, 2 }), all_ids(assigned));
}

TEST(EpgEventTest, Texts)
{
    EpgEvent unknown = make_event(1, 0, TEN, 0);
    EXPECT_EQ("Unknown title", unknown.get_title());
    EXPECT_EQ("Unknown subtitle", unknown.get_subtitle());
    EXPECT_EQ("Unknown description", unknown.get_description());

    EpgEvent two = make_event(1, 0, TEN, 0, "First");
    two.texts.push_back({ 0, 0, "fre", "Second", "", "" });
    EXPECT_EQ("First", two.get_title());
    EXPECT_EQ("Sub First", two.get_subtitle());
    EXPECT_EQ("About First", two.get_description());

    struct Case
    {
        int duration;
        const char* text;
    };
    const Case cases[] = {
        { 0, "" }, { 59, "" }, { 60, "1 minute" }, { 125, "2 minutes" }, { 3600, "1 hour" },
        { 3659, "1 hour" }, { 3660, "1 hour, 1 minute" }, { 5400, "1 hour, 30 minutes" },
        { 7200, "2 hours" }, { 36000 + 120, "10 hours, 2 minutes" },
    };
    for (const Case& test : cases)
    {
        EpgEvent event = make_event(1, 0, TEN, test.duration);
        EXPECT_EQ(test.text, event.get_duration_text()) << test.duration;
    }
}

TEST(EpgEventTest, StartTimeTextIsLocalTime)
{
    const char* old_tz = getenv("TZ");
    std::string saved = old_tz != nullptr ? old_tz : "";
    setenv("TZ", "CET-1", 1);
    tzset();
    // 2011-03-15 19:30 true UTC on the broadcast scale (true time plus
    // timezone, which is -3600 east of Greenwich): 20:30 local.
    EpgEvent event = make_event(1, 0, 1300217400 + timezone, 60);
    EXPECT_EQ("Tuesday, 15 March 2011, 20:30", event.get_start_time_text());
    if (old_tz != nullptr)
    {
        setenv("TZ", saved.c_str(), 1);
    }
    else
    {
        unsetenv("TZ");
    }
    tzset();
}

}
