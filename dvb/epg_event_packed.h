#ifndef QUIVA_DVB_EPG_EVENT_PACKED_H
#define QUIVA_DVB_EPG_EVENT_PACKED_H

#include "dvb/epg_event.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

// A guide event as a guide holds it: the numbers, and the texts of every
// language in one block of memory (ids, lengths, then the bytes), instead of
// a vector and four strings per language. A full guide holds hundreds of
// thousands of these. Gives back exactly the EpgEvent it was made from.
class EpgEventPacked
{
public:
    explicit EpgEventPacked(const EpgEvent& event);
    EpgEventPacked(const EpgEventPacked& other);
    EpgEventPacked& operator=(const EpgEventPacked& other);
    EpgEventPacked(EpgEventPacked&& other) noexcept = default;
    EpgEventPacked& operator=(EpgEventPacked&& other) noexcept = default;

    EpgEvent unpack() const;
    // get_default_text of the unpacked event, without unpacking the rest.
    EpgEventText get_default_text() const;
    time_t get_end_time() const { return start_time + duration; }

    // One language's texts, pointing into the block: valid while the
    // event lives unchanged. Bytes, not terminated.
    struct Text
    {
        int epg_event_text_id;
        int epg_event_id;
        const char* bytes[4]; // language, title, subtitle, description
        size_t lengths[4];
    };
    size_t get_text_count() const;
    Text get_text(size_t index) const;
    void set_text_ids(size_t index, int epg_event_text_id, int epg_event_id);

    // Collects texts one by one (copying their bytes at once), then packs
    // them into an event: for reading straight from database rows.
    class TextPacker
    {
    public:
        void add(int epg_event_text_id, int epg_event_id, const char* const bytes[4], const size_t lengths[4]);
        bool empty() const { return headers.empty(); }
        // Replaces event's texts with those collected; the packer is empty
        // again afterwards.
        void pack_into(EpgEventPacked& event);

    private:
        std::vector<uint32_t> headers; // HEADER_WORDS per text
        std::string text_bytes;
    };

    time_t start_time;
    int epg_event_id;
    int channel_id;
    int version_number;
    int event_id;
    int duration;
    bool save;

private:
    size_t get_block_size() const;

    std::unique_ptr<char[]> block; // null without texts
};

#endif
