#include "dvb/epg_events.h"
#include "dvb/shared_epg_texts.h"

#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

EpgEvent make_event(int event_id, const std::vector<EpgEventText>& texts)
{
    EpgEvent event;
    event.event_id = event_id;
    event.start_time = 1000 + event_id;
    event.duration = 60;
    event.texts = texts;
    return event;
}

std::vector<EpgEventText> repeat_texts(int first_id, int owner)
{
    return { { first_id, owner, "deu", "Tatort", "Folge 1", std::string(400, 'b') },
             { first_id == 0 ? 0 : first_id + 1, owner, "eng", "Crime Scene", "", "A case." } };
}

void expect_same(const EpgEvent& want, const EpgEvent& got)
{
    EXPECT_EQ(want.event_id, got.event_id);
    ASSERT_EQ(want.texts.size(), got.texts.size());
    for (size_t i = 0; i < want.texts.size(); i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(want.texts[i].epg_event_text_id, got.texts[i].epg_event_text_id);
        EXPECT_EQ(want.texts[i].epg_event_id, got.texts[i].epg_event_id);
        EXPECT_EQ(want.texts[i].language, got.texts[i].language);
        EXPECT_EQ(want.texts[i].title, got.texts[i].title);
        EXPECT_EQ(want.texts[i].subtitle, got.texts[i].subtitle);
        EXPECT_EQ(want.texts[i].description, got.texts[i].description);
    }
}

TEST(SharedEpgTextsTest, EqualBytesAreHeldOnceUntilTheLastHoldGoes)
{
    const std::shared_ptr<EpgTextPool> pool = EpgTextPool::create();
    const size_t before = pool->size();
    const std::string bytes = "the same texts";
    SharedEpgTexts a(*pool, bytes.data(), bytes.size());
    SharedEpgTexts b(*pool, bytes.data(), bytes.size());
    SharedEpgTexts other(*pool, "other", 5);
    EXPECT_EQ(a.data(), b.data());
    EXPECT_NE(a.data(), other.data());
    EXPECT_EQ(before + 2, pool->size());
    {
        SharedEpgTexts copy = a;
        SharedEpgTexts moved = std::move(b);
        EXPECT_EQ(nullptr, b.data());
        EXPECT_EQ(0u, b.size());
        EXPECT_EQ(bytes, std::string(moved.data(), moved.size()));
        a = other;
        EXPECT_EQ(before + 2, pool->size());
    }
    // copy and moved were the last holds on the first bytes.
    EXPECT_EQ(before + 1, pool->size());
    SharedEpgTexts again(*pool, bytes.data(), bytes.size());
    EXPECT_EQ(bytes, std::string(again.data(), again.size()));
    // Bytes that differ only in their end or their length are not shared.
    SharedEpgTexts shorter(*pool, bytes.data(), bytes.size() - 1);
    SharedEpgTexts empty(*pool, "", 0);
    EXPECT_EQ(before + 4, pool->size());
}

// Table: row ids as SQLite hands them out, as new, and as anything else.
TEST(SharedEpgTextsTest, EventsSharingTextsKeepTheirOwnIds)
{
    const std::shared_ptr<EpgTextPool> pool = EpgTextPool::create();
    const size_t before = pool->size();
    const std::vector<EpgEvent> events = {
        make_event(1, repeat_texts(0, 0)),             // new
        make_event(2, repeat_texts(41, 20)),           // saved
        make_event(3, repeat_texts(0, 7)),             // no row ids, an owner
        make_event(4, { { INT_MAX, 3, "deu", "Tatort", "Folge 1", std::string(400, 'b') },
                        { INT_MIN, 3, "eng", "Crime Scene", "", "A case." } }),
        make_event(5, { { 9, 1, "deu", "Tatort", "Folge 1", std::string(400, 'b') },
                        { 10, 2, "eng", "Crime Scene", "", "A case." } }),
    };
    std::vector<EpgEventPacked> held;
    for (const EpgEvent& event : events)
    {
        held.emplace_back(event, *pool);
    }
    EXPECT_EQ(before + 1, pool->size());
    for (size_t i = 0; i < events.size(); i++)
    {
        SCOPED_TRACE(events[i].event_id);
        expect_same(events[i], held[i].unpack());
        EXPECT_EQ("Tatort", held[i].get_default_text().title);
    }

    // Saving one gives it ids; the others' stay as they were.
    const int saved_ids[] = { 100, 101 };
    held[0].set_text_ids(saved_ids, 50);
    expect_same(make_event(1, repeat_texts(100, 50)), held[0].unpack());
    const int scattered_ids[] = { 7, 3 };
    held[1].set_text_ids(scattered_ids, 51);
    EXPECT_EQ(7, held[1].get_text(0).epg_event_text_id);
    EXPECT_EQ(3, held[1].get_text(1).epg_event_text_id);
    EXPECT_EQ(51, held[1].get_text(1).epg_event_id);
    for (size_t i = 2; i < events.size(); i++)
    {
        expect_same(events[i], held[i].unpack());
    }

    // Copies carry their ids; the texts outlive the events they came with.
    EpgEventPacked copy = held[4];
    held.erase(held.begin(), held.end() - 1);
    expect_same(events[4], copy.unpack());
    expect_same(events[4], held[0].unpack());
    held.clear();
    EXPECT_EQ(before + 1, pool->size());
    expect_same(events[4], copy.unpack());
}

TEST(SharedEpgTextsTest, PackedRowsShareWithEventsMadeElsewhere)
{
    const std::shared_ptr<EpgTextPool> pool = EpgTextPool::create();
    const size_t before = pool->size();
    EpgEventPacked made(make_event(1, repeat_texts(5, 2)), *pool);
    EpgEventPacked loaded(make_event(2, {}), *pool);
    EpgEventPacked::TextPacker packer;
    for (size_t i = 0; i < 2; i++)
    {
        const EpgEventPacked::Text text = made.get_text(i);
        packer.add(static_cast<int>(30 + i), 8, text.bytes, text.lengths);
    }
    packer.pack_into(loaded, *pool);
    EXPECT_TRUE(packer.empty());
    EXPECT_EQ(before + 1, pool->size());
    expect_same(make_event(2, repeat_texts(30, 8)), loaded.unpack());
    packer.pack_into(loaded, *pool);
    EXPECT_EQ(0u, loaded.get_text_count());
}

// Guides of several channels filled at once by their EPG threads, with the
// same programmes and their own, while the GUI thread reads and prunes.
TEST(SharedEpgTextsTest, GuidesFilledAtOnceAnswerAsFilledOneByOne)
{
    const std::shared_ptr<EpgTextPool> pool = EpgTextPool::create();
    const size_t before = pool->size();
    const int CHANNELS = 4;
    const int EVENTS = 400;
    auto texts_of = [](int channel, int event) {
        const std::string programme = event % 2 == 0 ? "Shared " + std::to_string(event % 50)
                                                     : "Own " + std::to_string(channel) + "/" + std::to_string(event);
        return std::vector<EpgEventText>{ { 0, 0, "eng", programme, "", "About " + programme } };
    };
    {
        std::vector<EpgEvents> guides(CHANNELS);
        for (EpgEvents& guide : guides)
        {
            guide.use_text_pool(pool);
        }
        std::vector<std::thread> threads;
        for (int channel = 0; channel < CHANNELS; channel++)
        {
            threads.emplace_back([&, channel] {
                for (int event = 0; event < EVENTS; event++)
                {
                    guides[channel].add(make_event(event, texts_of(channel, event)));
                }
            });
        }
        for (int round = 0; round < 50; round++)
        {
            for (EpgEvents& guide : guides)
            {
                for (const EpgEvent& event : guide.get_list(0, INT_MAX))
                {
                    ASSERT_EQ(texts_of(static_cast<int>(&guide - &guides[0]), event.event_id)[0].title,
                              event.get_title());
                }
                guide.prune(1000 + 36000 + 60 + round); // the first events, ended long ago
            }
        }
        for (std::thread& thread : threads)
        {
            thread.join();
        }
        for (int channel = 0; channel < CHANNELS; channel++)
        {
            guides[channel].prune(1000 + 36000 + 60 + 50);
            const EpgEventList list = guides[channel].get_list(0, INT_MAX);
            ASSERT_EQ(static_cast<size_t>(EVENTS - 50), list.size());
            for (const EpgEvent& event : list)
            {
                expect_same(make_event(event.event_id, texts_of(channel, event.event_id)), event);
            }
        }
    }
    EXPECT_EQ(before, pool->size());
}

// Each core's guides have a pool of their own; a hold outlives its pool's
// last owner, so texts copied out of a core stay readable after the core.
TEST(SharedEpgTextsTest, PoolsAreApartAndHoldsOutliveTheirPoolsOwner)
{
    const std::string bytes = "the same texts";
    std::shared_ptr<EpgTextPool> first = EpgTextPool::create();
    const std::shared_ptr<EpgTextPool> second = EpgTextPool::create();
    SharedEpgTexts in_first(*first, bytes.data(), bytes.size());
    const SharedEpgTexts in_second(*second, bytes.data(), bytes.size());
    EXPECT_NE(in_first.data(), in_second.data());
    EXPECT_EQ(1u, first->size());
    EXPECT_EQ(1u, second->size());

    EpgEvents guide;
    guide.use_text_pool(first);
    guide.add(make_event(1, repeat_texts(0, 0)));
    EXPECT_EQ(2u, first->size());
    first.reset();
    // Only the guide owns the pool now, then only the holds do.
    EpgEvents copied = guide;
    guide = EpgEvents();
    copied.add(make_event(2, repeat_texts(0, 0)));
    const EpgEventList events = copied.get_list(0, INT_MAX);
    copied = EpgEvents();
    ASSERT_EQ(2u, events.size());
    expect_same(make_event(2, repeat_texts(0, 0)), events.back());
    const SharedEpgTexts copy = in_first;
    in_first = SharedEpgTexts();
    EXPECT_EQ(bytes, std::string(copy.data(), copy.size()));
    EXPECT_EQ(1u, second->size());
}

}
