#include "dvb/epg_event_packed.h"

#include <cstdint>
#include <cstring>

namespace {

// The block: a count, one header per text, then each text's four fields
// back to back in header order.
struct TextHeader
{
    int32_t epg_event_text_id;
    int32_t epg_event_id;
    uint32_t lengths[4];
};

const size_t COUNT_SIZE = sizeof(uint32_t);

uint32_t read_count(const char* block)
{
    uint32_t count = 0;
    if (block != nullptr)
    {
        memcpy(&count, block, COUNT_SIZE);
    }
    return count;
}

TextHeader read_header(const char* block, size_t index)
{
    TextHeader header;
    memcpy(&header, block + COUNT_SIZE + index * sizeof(TextHeader), sizeof(TextHeader));
    return header;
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

static_assert(sizeof(TextHeader) == 6 * sizeof(uint32_t), "text headers are six words");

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

EpgEventPacked::EpgEventPacked(const EpgEvent& event)
    : start_time(event.start_time), epg_event_id(event.epg_event_id), channel_id(event.channel_id),
      version_number(event.version_number), event_id(event.event_id), duration(event.duration), save(event.save)
{
    if (event.texts.empty())
    {
        return;
    }
    const uint32_t count = static_cast<uint32_t>(event.texts.size());
    size_t size = COUNT_SIZE + count * sizeof(TextHeader);
    for (const EpgEventText& text : event.texts)
    {
        for (int number = 0; number < 4; number++)
        {
            size += field(text, number).bytes();
        }
    }
    block.reset(new char[size]);
    memcpy(block.get(), &count, COUNT_SIZE);
    char* bytes = block.get() + COUNT_SIZE + count * sizeof(TextHeader);
    for (uint32_t index = 0; index < count; index++)
    {
        const EpgEventText& text = event.texts[index];
        TextHeader header = { text.epg_event_text_id, text.epg_event_id, {} };
        for (int number = 0; number < 4; number++)
        {
            const Glib::ustring& value = field(text, number);
            header.lengths[number] = static_cast<uint32_t>(value.bytes());
            memcpy(bytes, value.data(), value.bytes());
            bytes += value.bytes();
        }
        memcpy(block.get() + COUNT_SIZE + index * sizeof(TextHeader), &header, sizeof(TextHeader));
    }
}

EpgEventPacked::EpgEventPacked(const EpgEventPacked& other)
    : start_time(other.start_time), epg_event_id(other.epg_event_id), channel_id(other.channel_id),
      version_number(other.version_number), event_id(other.event_id), duration(other.duration), save(other.save)
{
    if (other.block != nullptr)
    {
        const size_t size = other.get_block_size();
        block.reset(new char[size]);
        memcpy(block.get(), other.block.get(), size);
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

size_t EpgEventPacked::get_block_size() const
{
    const uint32_t count = read_count(block.get());
    size_t size = COUNT_SIZE + count * sizeof(TextHeader);
    for (uint32_t index = 0; index < count; index++)
    {
        const TextHeader header = read_header(block.get(), index);
        for (uint32_t length : header.lengths)
        {
            size += length;
        }
    }
    return size;
}

size_t EpgEventPacked::get_text_count() const
{
    return read_count(block.get());
}

EpgEventPacked::Text EpgEventPacked::get_text(size_t index) const
{
    const uint32_t count = read_count(block.get());
    const char* bytes = block.get() + COUNT_SIZE + count * sizeof(TextHeader);
    for (size_t before = 0; before < index; before++)
    {
        for (uint32_t length : read_header(block.get(), before).lengths)
        {
            bytes += length;
        }
    }
    const TextHeader header = read_header(block.get(), index);
    Text text = { header.epg_event_text_id, header.epg_event_id, {}, {} };
    for (int number = 0; number < 4; number++)
    {
        text.bytes[number] = bytes;
        text.lengths[number] = header.lengths[number];
        bytes += header.lengths[number];
    }
    return text;
}

void EpgEventPacked::set_text_ids(size_t index, int epg_event_text_id, int epg_event_id)
{
    TextHeader header = read_header(block.get(), index);
    header.epg_event_text_id = epg_event_text_id;
    header.epg_event_id = epg_event_id;
    memcpy(block.get() + COUNT_SIZE + index * sizeof(TextHeader), &header, sizeof(TextHeader));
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
    TextHeader header = { epg_event_text_id, epg_event_id, {} };
    for (int number = 0; number < 4; number++)
    {
        header.lengths[number] = static_cast<uint32_t>(lengths[number]);
        text_bytes.append(bytes[number], lengths[number]);
    }
    const size_t at = headers.size();
    headers.resize(at + sizeof(TextHeader) / sizeof(uint32_t));
    memcpy(&headers[at], &header, sizeof(TextHeader));
}

void EpgEventPacked::TextPacker::pack_into(EpgEventPacked& event)
{
    const uint32_t count = static_cast<uint32_t>(headers.size() * sizeof(uint32_t) / sizeof(TextHeader));
    if (count == 0)
    {
        event.block.reset();
        return;
    }
    const size_t header_size = count * sizeof(TextHeader);
    event.block.reset(new char[COUNT_SIZE + header_size + text_bytes.size()]);
    memcpy(event.block.get(), &count, COUNT_SIZE);
    memcpy(event.block.get() + COUNT_SIZE, headers.data(), header_size);
    memcpy(event.block.get() + COUNT_SIZE + header_size, text_bytes.data(), text_bytes.size());
    headers.clear();
    text_bytes.clear();
}
