// The single-service PAT and PMT that go in front of a stream's packets.
#include "streaming/mpeg_stream.h"

#include <algorithm>
#include <cstring>
#include <glib.h>

#include "dvb/crc32.h"

namespace {

const int PROGRAM_NUMBER = 1000;
// section_length is at most 1021 for PSI tables (ISO/IEC 13818-1, 2.4.4.11).
const size_t MAXIMUM_SECTION_SIZE = 1024;

void append_crc(std::vector<uint8_t>& section)
{
    const uint32_t crc = crc32(section.data(), section.data() + section.size());
    section.push_back(crc >> 24);
    section.push_back((crc >> 16) & 0xFF);
    section.push_back((crc >> 8) & 0xFF);
    section.push_back(crc & 0xFF);
}

void append_pid(std::vector<uint8_t>& section, int pid)
{
    section.push_back((pid >> 8) & 0x1F);
    section.push_back(pid & 0xFF);
}

void append_language(std::vector<uint8_t>& section, const Glib::ustring& language)
{
    const std::string& bytes = language.raw();
    for (size_t i = 0; i < 3; i++)
    {
        section.push_back(i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0);
    }
}

void append_language_descriptor(std::vector<uint8_t>& entry, const Glib::ustring& language)
{
    entry.insert(entry.end(), {0x0A, 0x04});
    append_language(entry, language);
    entry.push_back(0x00);
}

std::vector<uint8_t> start_entry(int type, int pid, int es_info_length)
{
    std::vector<uint8_t> entry;
    entry.push_back(type);
    append_pid(entry, pid);
    entry.push_back(0xF0);
    entry.push_back(es_info_length);
    return entry;
}

// The descriptor that names the codec of an audio stream whose type does
// not: a registration for AC-3 as 0x81, the DVB descriptors of E-AC-3 and
// AC-4 in a private stream (0x06); none where the type says it all.
std::vector<uint8_t> get_codec_descriptor(const AudioStream& stream)
{
    switch (stream.codec)
    {
    case AudioCodec::ac3:
        return {0x05, 0x04, 'A', 'C', '-', '3'};
    case AudioCodec::eac3:
        return {0x7A, 0x01, 0x00};
    case AudioCodec::ac4:
        return {0x7F, 0x02, 0x15, 0x00};
    default:
        return {};
    }
}

std::vector<uint8_t> make_entry(const AudioStream& stream)
{
    const std::vector<uint8_t> codec = get_codec_descriptor(stream);
    std::vector<uint8_t> entry = start_entry(stream.type, stream.pid, static_cast<int>(codec.size()) + 6);
    entry.insert(entry.end(), codec.begin(), codec.end());
    append_language_descriptor(entry, stream.language);
    return entry;
}

std::vector<uint8_t> make_entry(const SubtitleStream& stream)
{
    std::vector<uint8_t> entry = start_entry(stream.type, stream.pid, 10);
    entry.insert(entry.end(), {0x59, 0x08});
    append_language(entry, stream.language);
    entry.push_back(stream.subtitling_type);
    entry.push_back(stream.composition_page_id >> 8);
    entry.push_back(stream.composition_page_id & 0xFF);
    entry.push_back(stream.ancillary_page_id >> 8);
    entry.push_back(stream.ancillary_page_id & 0xFF);
    return entry;
}

std::vector<uint8_t> make_entry(const TeletextStream& stream)
{
    // ES_info_length is one byte: at most 50 languages fit a descriptor.
    const size_t count = std::min<size_t>(stream.languages.size(), 50);
    std::vector<uint8_t> entry = start_entry(stream.type, stream.pid, 2 + 5 * count);
    entry.push_back(0x56);
    entry.push_back(5 * count);
    for (size_t i = 0; i < count; i++)
    {
        const TeletextLanguageDescriptor& language = stream.languages[i];
        append_language(entry, language.language);
        entry.push_back(((language.type << 3) | language.magazine_number) & 0xFF);
        entry.push_back(language.page_number & 0xFF);
    }
    return entry;
}

// An entry that would make the section too long for any packet count is
// left out; false then.
bool append_entry(std::vector<uint8_t>& section, const std::vector<uint8_t>& entry)
{
    if (section.size() + entry.size() + 4 > MAXIMUM_SECTION_SIZE)
    {
        g_debug("PMT too long: stream on PID %d left out", ((entry[1] << 8) | entry[2]) & 0x1FFF);
        return false;
    }
    section.insert(section.end(), entry.begin(), entry.end());
    return true;
}

// Starts a transport packet header; payload_unit_start marks the first.
uint8_t* start_packet(std::vector<uint8_t>& packets, int pid, bool payload_unit_start, int& counter)
{
    const size_t start = packets.size();
    packets.resize(start + TS_PACKET_SIZE, 0xFF);
    uint8_t* packet = packets.data() + start;
    packet[0] = 0x47;
    packet[1] = (payload_unit_start ? 0x40 : 0x00) | ((pid >> 8) & 0x1F);
    packet[2] = pid & 0xFF;
    packet[3] = 0x10 | (counter & 0x0F);
    counter++;
    return packet;
}

}

int MpegStream::choose_pmt_pid() const
{
    for (int pid = 255; pid > 0; pid--)
    {
        bool used = !video_streams.empty() && video_streams.front().pid == pid;
        for (const AudioStream& stream : audio_streams)
        {
            used = used || stream.pid == pid;
        }
        for (const SubtitleStream& stream : subtitle_streams)
        {
            used = used || stream.pid == pid;
        }
        if (!used)
        {
            return pid;
        }
    }
    return 255;
}

void MpegStream::build_pat(uint8_t* packet)
{
    pmt_pid = choose_pmt_pid();
    std::vector<uint8_t> section = {
        0x00, 0xB0, 0x11, 0x00, 0xBB, 0xC1, 0x00, 0x00,
        0x00, 0x00, 0xE0, 0x10,
        PROGRAM_NUMBER >> 8, PROGRAM_NUMBER & 0xFF, static_cast<uint8_t>(0xE0 | (pmt_pid >> 8)),
        static_cast<uint8_t>(pmt_pid & 0xFF)};
    append_crc(section);

    memset(packet, 0xFF, TS_PACKET_SIZE);
    packet[0] = 0x47;
    packet[1] = 0x40;
    packet[2] = 0x00;
    packet[3] = 0x10 | (pat_counter & 0x0F);
    pat_counter++;
    packet[4] = 0x00;
    memcpy(packet + 5, section.data(), section.size());
}

size_t MpegStream::build_pmt_section(std::vector<uint8_t>& section) const
{
    size_t left_out = 0;
    section = {0x02, 0xB0, 0x00, PROGRAM_NUMBER >> 8, PROGRAM_NUMBER & 0xFF,
               static_cast<uint8_t>(0xC1 | (pmt_version << 1)), 0x00, 0x00};
    append_pid(section, pcr_pid);
    section.insert(section.end(), {0xF0, 0x00});

    // Players expect a video entry; a radio service gets an empty one.
    const int video_pid = video_streams.empty() ? 0 : video_streams.front().pid;
    const int video_type = video_streams.empty() ? 0x02 : video_streams.front().type;
    std::vector<uint8_t> video = start_entry(video_type, video_pid, 9);
    video.insert(video.end(), {0x07, 0x04, 0x08, 0x80, 0x24, 0x02, 0x11, 0x01, 0xFE});
    left_out += append_entry(section, video) ? 0 : 1;
    for (const AudioStream& stream : audio_streams)
    {
        left_out += append_entry(section, make_entry(stream)) ? 0 : 1;
    }
    for (const SubtitleStream& stream : subtitle_streams)
    {
        left_out += append_entry(section, make_entry(stream)) ? 0 : 1;
    }
    for (const TeletextStream& stream : teletext_streams)
    {
        left_out += append_entry(section, make_entry(stream)) ? 0 : 1;
    }

    // From byte 3 (after section_length) to the end of the CRC.
    const size_t section_length = section.size() + 4 - 3;
    section[1] = 0xB0 | ((section_length >> 8) & 0x0F);
    section[2] = section_length & 0xFF;
    append_crc(section);
    return left_out;
}

void MpegStream::build_pmt(std::vector<uint8_t>& packets)
{
    std::vector<uint8_t> section;
    const size_t left_out = build_pmt_section(section);
    // Once per service, not with every table insertion.
    if (left_out != 0 && !reported_long_pmt)
    {
        g_message("PMT too long for one section: %zu streams left out", left_out);
        reported_long_pmt = true;
    }

    packets.clear();
    uint8_t* packet = start_packet(packets, pmt_pid, true, pmt_counter);
    packet[4] = 0x00; // pointer_field
    size_t copied = std::min<size_t>(section.size(), TS_PACKET_SIZE - 5);
    memcpy(packet + 5, section.data(), copied);
    while (copied < section.size())
    {
        packet = start_packet(packets, pmt_pid, false, pmt_counter);
        const size_t count = std::min<size_t>(section.size() - copied, TS_PACKET_SIZE - 4);
        memcpy(packet + 4, section.data() + copied, count);
        copied += count;
    }
}
