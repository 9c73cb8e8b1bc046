#ifndef QUIVA_DVB_EPG_EVENT_PACKED_H
#define QUIVA_DVB_EPG_EVENT_PACKED_H

#include "dvb/epg_event.h"
#include "dvb/shared_epg_texts.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

// A guide event as a guide holds it: the numbers, the row ids of its texts
// (two numbers while they run on as SQLite hands them out), and one hold on
// the texts of every language packed together, shared with every other
// event that has exactly the same texts. A full guide holds hundreds of
// thousands of these. Gives back exactly the EpgEvent it was made from.
class EpgEventPacked
{
public:
    // The texts go into pool, shared with those of the same bytes there.
    EpgEventPacked(const EpgEvent& event, EpgTextPool& pool);
    EpgEventPacked(const EpgEventPacked& other);
    EpgEventPacked& operator=(const EpgEventPacked& other);
    EpgEventPacked(EpgEventPacked&& other) noexcept = default;
    EpgEventPacked& operator=(EpgEventPacked&& other) noexcept = default;

    EpgEvent unpack() const;
    // get_default_text of the unpacked event, without unpacking the rest.
    EpgEventText get_default_text() const;
    time_t get_end_time() const { return start_time + duration; }

    // One language's texts, pointing into the shared block: valid while the
    // event lives. Bytes, not terminated.
    struct Text
    {
        int epg_event_text_id;
        int epg_event_id;
        const char* bytes[4]; // language, title, subtitle, description
        size_t lengths[4];
    };
    size_t get_text_count() const;
    Text get_text(size_t index) const;
    // Text i gets epg_event_text_ids[i]; every text the owner epg_event_id.
    void set_text_ids(const int* epg_event_text_ids, int epg_event_id);

    // Collects texts one by one (copying their bytes at once), then packs
    // them into an event: for reading straight from database rows.
    class TextPacker
    {
    public:
        void add(int epg_event_text_id, int epg_event_id, const char* const bytes[4], const size_t lengths[4]);
        bool empty() const { return ids.empty(); }
        // Replaces event's texts with those collected, held in pool; the
        // packer is empty again afterwards.
        void pack_into(EpgEventPacked& event, EpgTextPool& pool);

    private:
        std::vector<uint32_t> lengths; // four per text
        std::string text_bytes;
        std::vector<int32_t> ids;      // text row id, owner row id per text
        std::string block;             // reused for every event
    };

    time_t start_time;
    int epg_event_id;
    int channel_id;
    int version_number;
    int event_id;
    int duration;
    bool save;

private:
    // ids: text row id and owner row id of each text, as many as texts has.
    void set_texts(SharedEpgTexts shared, const int32_t* ids);
    void set_ids(const int32_t* ids);
    std::vector<int32_t> get_ids() const;

    // While explicit_ids is null, text i has row id first_text_id + i (or
    // 0 when first_text_id is 0) and owner text_owner_id.
    int32_t first_text_id = 0;
    int32_t text_owner_id = 0;
    // The block: the count, four lengths per text, then each text's four
    // fields back to back. Holds nothing without texts.
    SharedEpgTexts texts;
    std::unique_ptr<int32_t[]> explicit_ids; // two per text
};

#endif
