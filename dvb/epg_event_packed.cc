#include "dvb/epg_event_packed.h"

#include <cstdint>
#include <cstring>

namespace {

// The shared block: the count of texts, four lengths per text, then each
// text's four fields back to back in text order. Counts and lengths take
// seven bits a byte (the high bit says another byte follows): most fit in
// one or two.
void append_number(std::string& block, uint32_t value)
{
    while (value >= 0x80)
    {
        block += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    block += static_cast<char>(value);
}

uint32_t read_number(const char*& at)
{
    uint32_t value = 0;
    for (int shift = 0;; shift += 7)
    {
        const uint8_t byte = static_cast<uint8_t>(*at++);
        value |= static_cast<uint32_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
        {
            return value;
        }
    }
}

const Glib::ustring& field(const EpgEventText& text, int number)
{
    switch (number)
    {
    case 0:
        return text.language;
    case 1:
        return text.title;
    case 2:
        return text.subtitle;
    default:
        return text.description;
    }
}

Glib::ustring make_text(const char* bytes, size_t length)
{
    return Glib::ustring(bytes, bytes + length);
}

EpgEventText make_event_text(const EpgEventPacked::Text& text)
{
    EpgEventText result;
    result.epg_event_text_id = text.epg_event_text_id;
    result.epg_event_id = text.epg_event_id;
    result.language = make_text(text.bytes[0], text.lengths[0]);
    result.title = make_text(text.bytes[1], text.lengths[1]);
    result.subtitle = make_text(text.bytes[2], text.lengths[2]);
    result.description = make_text(text.bytes[3], text.lengths[3]);
    return result;
}

}

EpgEventPacked::EpgEventPacked(const EpgEvent& event, EpgTextPool& pool)
    : start_time(event.start_time), epg_event_id(event.epg_event_id), channel_id(event.channel_id),
      version_number(event.version_number), event_id(event.event_id), duration(event.duration), save(event.save)
{
    if (event.texts.empty())
    {
        return;
    }
    std::string block;
    append_number(block, static_cast<uint32_t>(event.texts.size()));
    std::vector<int32_t> ids;
    for (const EpgEventText& text : event.texts)
    {
        for (int number = 0; number < 4; number++)
        {
            append_number(block, static_cast<uint32_t>(field(text, number).bytes()));
        }
        ids.push_back(text.epg_event_text_id);
        ids.push_back(text.epg_event_id);
    }
    for (const EpgEventText& text : event.texts)
    {
        for (int number = 0; number < 4; number++)
        {
            block.append(field(text, number).data(), field(text, number).bytes());
        }
    }
    set_texts(SharedEpgTexts(pool, block.data(), block.size()), ids.data());
}

EpgEventPacked::EpgEventPacked(const EpgEventPacked& other)
    : start_time(other.start_time), epg_event_id(other.epg_event_id), channel_id(other.channel_id),
      version_number(other.version_number), event_id(other.event_id), duration(other.duration), save(other.save),
      first_text_id(other.first_text_id), text_owner_id(other.text_owner_id), texts(other.texts)
{
    if (other.explicit_ids != nullptr)
    {
        const size_t words = 2 * get_text_count();
        explicit_ids.reset(new int32_t[words]);
        memcpy(explicit_ids.get(), other.explicit_ids.get(), words * sizeof(int32_t));
    }
}

EpgEventPacked& EpgEventPacked::operator=(const EpgEventPacked& other)
{
    if (this != &other)
    {
        *this = EpgEventPacked(other);
    }
    return *this;
}

void EpgEventPacked::set_texts(SharedEpgTexts shared, const int32_t* ids)
{
    texts = std::move(shared);
    set_ids(ids);
}

void EpgEventPacked::set_ids(const int32_t* ids)
{
    explicit_ids.reset();
    first_text_id = 0;
    text_owner_id = 0;
    const size_t count = get_text_count();
    if (count == 0)
    {
        return;
    }
    bool runs_on = true;
    for (size_t index = 0; index < count && runs_on; index++)
    {
        const int64_t expected = ids[0] == 0 ? 0 : int64_t(ids[0]) + int64_t(index);
        runs_on = ids[2 * index] == expected && ids[2 * index + 1] == ids[1];
    }
    if (runs_on)
    {
        first_text_id = ids[0];
        text_owner_id = ids[1];
        return;
    }
    explicit_ids.reset(new int32_t[2 * count]);
    memcpy(explicit_ids.get(), ids, 2 * count * sizeof(int32_t));
}

std::vector<int32_t> EpgEventPacked::get_ids() const
{
    const size_t count = get_text_count();
    std::vector<int32_t> ids(2 * count);
    for (size_t index = 0; index < count; index++)
    {
        const Text text = get_text(index);
        ids[2 * index] = text.epg_event_text_id;
        ids[2 * index + 1] = text.epg_event_id;
    }
    return ids;
}

size_t EpgEventPacked::get_text_count() const
{
    const char* block = texts.data();
    return block != nullptr ? read_number(block) : 0;
}

EpgEventPacked::Text EpgEventPacked::get_text(size_t index) const
{
    const char* lengths = texts.data();
    const size_t count = read_number(lengths);
    // The lengths of the texts before index, of index itself, then the rest.
    size_t before = 0;
    for (size_t number = 0; number < 4 * index; number++)
    {
        before += read_number(lengths);
    }
    size_t own[4];
    for (size_t& length : own)
    {
        length = read_number(lengths);
    }
    for (size_t number = 4 * (index + 1); number < 4 * count; number++)
    {
        read_number(lengths);
    }
    const char* bytes = lengths + before;
    Text text = {};
    if (explicit_ids != nullptr)
    {
        text.epg_event_text_id = explicit_ids[2 * index];
        text.epg_event_id = explicit_ids[2 * index + 1];
    }
    else
    {
        text.epg_event_text_id = first_text_id == 0 ? 0 : first_text_id + static_cast<int>(index);
        text.epg_event_id = text_owner_id;
    }
    for (int number = 0; number < 4; number++)
    {
        text.bytes[number] = bytes;
        text.lengths[number] = own[number];
        bytes += own[number];
    }
    return text;
}

void EpgEventPacked::set_text_ids(const int* epg_event_text_ids, int epg_event_id)
{
    std::vector<int32_t> ids = get_ids();
    for (size_t index = 0; index < ids.size() / 2; index++)
    {
        ids[2 * index] = epg_event_text_ids[index];
        ids[2 * index + 1] = epg_event_id;
    }
    set_ids(ids.data());
}

EpgEvent EpgEventPacked::unpack() const
{
    EpgEvent event;
    event.epg_event_id = epg_event_id;
    event.channel_id = channel_id;
    event.version_number = version_number;
    event.event_id = event_id;
    event.start_time = start_time;
    event.duration = duration;
    event.save = save;
    const size_t count = get_text_count();
    event.texts.reserve(count);
    for (size_t index = 0; index < count; index++)
    {
        event.texts.push_back(make_event_text(get_text(index)));
    }
    return event;
}

EpgEventText EpgEventPacked::get_default_text() const
{
    if (get_text_count() == 0)
    {
        return EpgEvent().get_default_text();
    }
    return make_event_text(get_text(0));
}

void EpgEventPacked::TextPacker::add(int epg_event_text_id, int epg_event_id, const char* const bytes[4],
                                     const size_t lengths[4])
{
    for (int number = 0; number < 4; number++)
    {
        this->lengths.push_back(static_cast<uint32_t>(lengths[number]));
        text_bytes.append(bytes[number], lengths[number]);
    }
    ids.push_back(epg_event_text_id);
    ids.push_back(epg_event_id);
}

void EpgEventPacked::TextPacker::pack_into(EpgEventPacked& event, EpgTextPool& pool)
{
    if (ids.empty())
    {
        event.set_texts(SharedEpgTexts(), nullptr);
        return;
    }
    block.clear();
    append_number(block, static_cast<uint32_t>(ids.size() / 2));
    for (uint32_t length : lengths)
    {
        append_number(block, length);
    }
    block += text_bytes;
    event.set_texts(SharedEpgTexts(pool, block.data(), block.size()), ids.data());
    lengths.clear();
    text_bytes.clear();
    ids.clear();
}
