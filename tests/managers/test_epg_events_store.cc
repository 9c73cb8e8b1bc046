#include "dvb/epg_events.h"
#include "managers/epg_events_store.h"
#include "tests/managers/database_fixture.h"

#include <algorithm>

namespace {

EpgEvent make_event(int channel_id, int event_id, int version, time_t start, const std::vector<EpgEventText>& texts)
{
    EpgEvent event;
    event.channel_id = channel_id;
    event.event_id = event_id;
    event.version_number = version;
    event.start_time = start;
    event.duration = 1800;
    event.texts = texts;
    return event;
}

std::vector<std::string> describe(const std::vector<EpgEventText>& texts)
{
    std::vector<std::string> lines;
    for (const EpgEventText& text : texts)
    {
        lines.push_back(std::to_string(text.epg_event_text_id) + " " + std::to_string(text.epg_event_id) + " " +
                        text.language.raw() + " " + text.title.raw() + " " + text.subtitle.raw() + " " +
                        text.description.raw());
    }
    return lines;
}

class EpgEventsStoreTest : public DatabaseFixture
{
protected:
    const time_t now = get_utc_time();
};

TEST_F(EpgEventsStoreTest, SavedEventsLoadBackWithTheirTexts)
{
    EpgEvents events;
    events.add(make_event(4, 20, 1, now + 3600, { { 0, 0, "deu", "Nachrichten", "Heute", "Mit Wetter" },
                                                  { 0, 0, "eng", "News", "Today", "With weather" } }));
    events.add(make_event(4, 10, 1, now, { { 0, 0, "eng", "Film", "", "" } }));
    save_epg_events(events, connection);
    EXPECT_FALSE(events.is_dirty());

    EpgEventList saved = events.get_list(0, 0x7FFFFFFF);
    ASSERT_EQ(2u, saved.size());
    EXPECT_EQ(1, saved.front().epg_event_id); // ids follow list (start) order
    EXPECT_EQ(2, saved.back().epg_event_id);
    EXPECT_EQ(3, saved.back().texts[1].epg_event_text_id);
    EXPECT_EQ(2, saved.back().texts[1].epg_event_id);
    EXPECT_FALSE(saved.front().save);

    EpgEvents loaded;
    load_epg_events(loaded, connection, 4);
    EXPECT_TRUE(loaded.is_dirty());
    EpgEventList list = loaded.get_list(0, 0x7FFFFFFF);
    ASSERT_EQ(2u, list.size());
    const EpgEvent& news = list.back();
    EXPECT_EQ(2, news.epg_event_id);
    EXPECT_EQ(4, news.channel_id);
    EXPECT_EQ(20, news.event_id);
    EXPECT_EQ(1, news.version_number);
    EXPECT_EQ(now + 3600, news.start_time);
    EXPECT_EQ(1800, news.duration);
    EXPECT_FALSE(news.save);
    ASSERT_EQ(2u, news.texts.size());
    EXPECT_EQ("deu", news.texts[0].language);
    EXPECT_EQ("Nachrichten", news.texts[0].title);
    EXPECT_EQ("Heute", news.texts[0].subtitle);
    EXPECT_EQ("Mit Wetter", news.texts[0].description);
    EXPECT_EQ("With weather", news.texts[1].description);

    EpgEvents other_channel;
    load_epg_events(other_channel, connection, 5);
    EXPECT_EQ(0u, other_channel.size());
}

TEST_F(EpgEventsStoreTest, TimesBeyond2038AndTextsInLanguageOrderLoadBack)
{
    const time_t times[] = { 0x7FFFFFFF, 2208988800, 4102444800 }; // 2038, 2040, 2100
    EpgEvents events;
    int event_id = 1;
    for (time_t start : times)
    {
        events.add(make_event(3, event_id++, 0, start, { { 0, 0, "fra", "Titre", "", "" },
                                                         { 0, 0, "deu", "Titel", "", "" } }));
    }
    save_epg_events(events, connection);
    EXPECT_EQ((QueryResult{ { "2147483647" }, { "2208988800" }, { "4102444800" } }),
              query(path, "SELECT start_time FROM epg_event ORDER BY start_time"));

    EpgEvents loaded;
    load_epg_events(loaded, connection, 3);
    EpgEventList list = loaded.get_list(2208988800, 2208988800 + 60);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(2208988800, list.front().start_time);
    ASSERT_EQ(2u, list.front().texts.size());
    // Stored texts come back by language, as they always were read.
    EXPECT_EQ("deu", list.front().texts[0].language);
    EXPECT_EQ("fra", list.front().texts[1].language);
    EXPECT_EQ(3u, loaded.get_list(0, 4102444800).size());
}

TEST_F(EpgEventsStoreTest, EventsWithAndWithoutTextsOfTwoChannelsLoadBack)
{
    // Row ids of the two channels interleave; some events have no text.
    const int text_counts[] = { 2, 0, 1, 0, 0, 3, 1 };
    const char* const languages[] = { "eng", "deu", "fra" };
    EpgEvents channel[2];
    for (int i = 0; i < 7; i++)
    {
        std::vector<EpgEventText> texts;
        for (int t = 0; t < text_counts[i]; t++)
        {
            texts.push_back({ 0, 0, languages[t], "T" + std::to_string(i) + languages[t], "S", "D" });
        }
        channel[i % 2].add(make_event(1 + i % 2, 100 + i, 0, now + i * 60, texts));
        save_epg_events(channel[i % 2], connection);
    }
    for (int c = 0; c < 2; c++)
    {
        SCOPED_TRACE(c);
        EpgEvents loaded;
        load_epg_events(loaded, connection, 1 + c);
        EpgEventList want = channel[c].get_list(0, 0x7FFFFFFF);
        EpgEventList got = loaded.get_list(0, 0x7FFFFFFF);
        ASSERT_EQ(want.size(), got.size());
        for (auto w = want.begin(), g = got.begin(); w != want.end(); ++w, ++g)
        {
            EXPECT_EQ(w->epg_event_id, g->epg_event_id);
            // Loaded texts come by language.
            std::vector<EpgEventText> sorted = w->texts;
            std::sort(sorted.begin(), sorted.end(), [](const EpgEventText& a, const EpgEventText& b) {
                return a.language.raw() < b.language.raw();
            });
            EXPECT_EQ(describe(sorted), describe(g->texts)) << w->event_id;
        }
    }
}

TEST_F(EpgEventsStoreTest, SavingTwiceWritesOnce)
{
    EpgEvents events;
    for (int i = 0; i < 5; i++)
    {
        events.add(make_event(1, i, 0, now + i * 1800, { { 0, 0, "eng", "Title", "", "" } }));
    }
    StatementTrace trace(connection.get_database());
    save_epg_events(events, connection);
    EXPECT_EQ(5, runs_of(trace, "REPLACE INTO epg_event ("));
    EXPECT_EQ(5, runs_of(trace, "REPLACE INTO epg_event_text ("));
    save_epg_events(events, connection);
    EXPECT_EQ(5, runs_of(trace, "REPLACE INTO epg_event ("));
    EXPECT_EQ(5, runs_of(trace, "REPLACE INTO epg_event_text ("));

    events.add(make_event(1, 9, 0, now, {}));
    save_epg_events(events, connection);
    EXPECT_EQ(6, runs_of(trace, "REPLACE INTO epg_event ("));
    EXPECT_EQ(6, count("epg_event"));
}

TEST_F(EpgEventsStoreTest, NewVersionReplacesTheStoredRow)
{
    EpgEvents events;
    events.add(make_event(1, 7, 3, now, { { 0, 0, "eng", "Old", "", "" } }));
    save_epg_events(events, connection);
    events.add(make_event(1, 7, 4, now + 60, { { 0, 0, "eng", "New", "", "" } }));
    save_epg_events(events, connection);
    EXPECT_EQ((QueryResult{ { "2", "4", std::to_string(now + 60) } }),
              query(path, "SELECT epg_event_id, version_number, start_time FROM epg_event"));
    // The old text waits for the channel manager's orphan clean-up.
    EXPECT_EQ((QueryResult{ { "1", "Old" }, { "2", "New" } }),
              query(path, "SELECT epg_event_id, title FROM epg_event_text ORDER BY epg_event_id"));
}

}

namespace {

TEST_F(EpgEventsStoreTest, RepeatsOnTwoChannelsLoadBackSharingTheirTexts)
{
    // One pool for both channels, as a channel manager gives its guides.
    const std::shared_ptr<EpgTextPool> pool = EpgTextPool::create();
    const std::vector<EpgEventText> repeat = { { 0, 0, "deu", "Tatort", "Folge 1", "Ein Fall." },
                                               { 0, 0, "eng", "Crime Scene", "", "A case." } };
    EpgEventList want[2];
    for (int c = 0; c < 2; c++)
    {
        EpgEvents saved;
        saved.use_text_pool(pool);
        saved.add(make_event(1 + c, 1, 0, now, repeat));
        saved.add(make_event(1 + c, 2, 0, now + 3600, repeat));
        saved.add(make_event(1 + c, 3, 0, now + 7200, { { 0, 0, "eng", "Own " + std::to_string(c), "", "" } }));
        save_epg_events(saved, connection);
        want[c] = saved.get_list(0, 0x7FFFFFFF);
    }
    EXPECT_EQ(0u, pool->size());
    {
        EpgEvents loaded[2];
        for (int c = 0; c < 2; c++)
        {
            loaded[c].use_text_pool(pool);
            load_epg_events(loaded[c], connection, 1 + c);
        }
        // One run for the four repeats (their row ids differ), one for each
        // channel's own event.
        EXPECT_EQ(3u, pool->size());
        for (int c = 0; c < 2; c++)
        {
            SCOPED_TRACE(c);
            EpgEventList got = loaded[c].get_list(0, 0x7FFFFFFF);
            ASSERT_EQ(3u, got.size());
            for (auto w = want[c].begin(), g = got.begin(); w != want[c].end(); ++w, ++g)
            {
                EXPECT_EQ(w->epg_event_id, g->epg_event_id);
                EXPECT_EQ(describe(w->texts), describe(g->texts));
            }
        }
    }
    EXPECT_EQ(0u, pool->size());
}

}
