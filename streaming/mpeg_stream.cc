#include "streaming/mpeg_stream.h"

#include <algorithm>
#include <functional>
#include <string>
#include <glib.h>

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/buffer.h"
#include "dvb/section_cursor.h"

namespace {

const unsigned int ISO_639_LANGUAGE_DESCRIPTOR = 0x0A;
const unsigned int TELETEXT_DESCRIPTOR = 0x56;
const unsigned int SUBTITLING_DESCRIPTOR = 0x59;
const unsigned int AC3_DESCRIPTOR = 0x6A;
const unsigned int ENHANCED_AC3_DESCRIPTOR = 0x7A;
const unsigned int EXTENSION_DESCRIPTOR = 0x7F;
const unsigned int AC4_TAG_EXTENSION = 0x15;

// Calls visit with each descriptor's tag and body until it returns false.
// A descriptor reaching past the loop ends the walk, as does the length 254
// that some broadcasters use as a filler.
void walk_descriptors(const SectionCursor& loop,
                      const std::function<bool(unsigned int, const SectionCursor&)>& visit)
{
    SectionCursor walk = loop;
    while (walk.get_remaining() >= 2)
    {
        const unsigned int tag = walk.get_byte(0);
        const unsigned int length = walk.get_byte(1);
        if (length == 254 || length + 2 > walk.get_remaining())
        {
            return;
        }
        const unsigned int body = walk.get_position() + 2;
        if (!visit(tag, SectionCursor(walk.get_buffer(), body, body + length)))
        {
            return;
        }
        walk.advance(length + 2, "descriptor_length");
    }
}

bool has_descriptor(const SectionCursor& loop, unsigned int wanted)
{
    bool found = false;
    walk_descriptors(loop, [&](unsigned int tag, const SectionCursor&) {
        found = tag == wanted;
        return !found;
    });
    return found;
}

// The first descriptor with the tag, or the end of the loop when none has it.
// An extension descriptor (EN 300 468, 6.4) whose tag extension is AC-4's.
bool has_ac4_descriptor(const SectionCursor& loop)
{
    bool found = false;
    walk_descriptors(loop, [&](unsigned int tag, const SectionCursor& body) {
        found = tag == EXTENSION_DESCRIPTOR && body.get_remaining() >= 1 && body.get_byte(0) == AC4_TAG_EXTENSION;
        return !found;
    });
    return found;
}

SectionCursor find_descriptor(const SectionCursor& loop, unsigned int wanted)
{
    SectionCursor result(loop.get_buffer(), loop.get_end(), loop.get_end());
    walk_descriptors(loop, [&](unsigned int tag, const SectionCursor& body) {
        if (tag != wanted)
        {
            return true;
        }
        result = body;
        return false;
    });
    return result;
}

// Three bytes of an ISO 639 code taken as text.
Glib::ustring read_language(const SectionCursor& cursor, unsigned int offset)
{
    uint8_t bytes[3];
    cursor.copy(offset, bytes, 3);
    std::string text(reinterpret_cast<const char*>(bytes), 3);
    if (!g_utf8_validate(text.data(), text.size(), nullptr))
    {
        for (char& c : text)
        {
            c = (static_cast<unsigned char>(c) < 0x80) ? c : '?';
        }
    }
    return text;
}

template <typename Stream>
bool has_pid(const std::vector<Stream>& streams, int pid)
{
    for (const Stream& stream : streams)
    {
        if (stream.pid == pid)
        {
            return true;
        }
    }
    return false;
}

template <typename Stream>
std::vector<Stream> copy_locked(std::mutex& mutex, const std::vector<Stream>& streams)
{
    std::lock_guard<std::mutex> guard(mutex);
    return streams;
}

Glib::ustring unknown_language()
{
    return _("Unknown language");
}

}

MpegStream::MpegStream()
    : pmt_pid(0), pcr_pid(0), pat_counter(0), pmt_counter(0), pmt_version(0), source_pmt_version(0),
      ignore_teletext(false), reported_long_pmt(false)
{
    g_debug("Creating MPEG stream");
}

MpegStream::~MpegStream()
{
    g_debug("MPEG stream destroyed");
}

void MpegStream::clear()
{
    video_streams.clear();
    audio_streams.clear();
    subtitle_streams.clear();
    teletext_streams.clear();
    reported_long_pmt = false;
}

int MpegStream::find_program_map_pid(const Buffer& pat, int service_id)
{
    g_debug("Searching for service ID %d", service_id);
    const int end = pat.get_length() - 4;
    int k = 1;
    for (int offset = 8; offset + 4 <= end; offset += 4, k++)
    {
        const int program_number = pat.get_bits(offset, 0, 16);
        const int pid = pat.get_bits(offset + 2, 3, 13);
        g_debug("%d: Service ID: %d, PMT ID: %d", k, program_number, pid);
        if (program_number == service_id)
        {
            if (pid == 0)
            {
                break;
            }
            g_debug("Program Map ID found");
            return pid;
        }
    }
    throw Exception(_("Failed to find Program Map PID for service"));
}

void MpegStream::set_pmt(const Buffer& pmt, bool ignore_teletext)
{
    if (pmt[0] != 0x02)
    {
        throw Exception("Section is not a Program Mapping Section");
    }
    this->ignore_teletext = ignore_teletext;
    source_pmt_version = pmt.get_bits(5, 2, 5);
    pcr_pid = pmt.get_bits(8, 3, 13);
    g_debug("PCR PID: %d", pcr_pid);
    const unsigned int program_info_length = pmt.get_bits(10, 4, 12);
    SectionCursor entries(pmt, 12 + program_info_length, pmt.get_length() - 4);
    while (entries.get_remaining() >= 5)
    {
        const int type = entries.get_byte(0);
        const int pid = entries.get_bits(1, 3, 13);
        const unsigned int es_info_length = entries.get_bits(3, 4, 12);
        entries.advance(5, "elementary stream entry");
        add_entry(type, pid, entries.take(es_info_length, "ES_info_length"), ignore_teletext);
    }
}

void MpegStream::change_pmt(const Buffer& pmt)
{
    MpegStream parsed;
    parsed.set_pmt(pmt, ignore_teletext);
    std::lock_guard<std::mutex> guard(lists_mutex);
    pcr_pid = parsed.pcr_pid;
    source_pmt_version = parsed.source_pmt_version;
    video_streams.swap(parsed.video_streams);
    audio_streams.swap(parsed.audio_streams);
    subtitle_streams.swap(parsed.subtitle_streams);
    teletext_streams.swap(parsed.teletext_streams);
    reported_long_pmt = false;
    pmt_version = (pmt_version + 1) & 0x1F;
}

void MpegStream::add_entry(int type, int pid, const SectionCursor& es_info, bool ignore_teletext)
{
    switch (type)
    {
    case 0x01:
    case 0x02:
    case 0x10:
    case 0x1B:
    case 0x24:
    case 0x80:
        g_debug("Video PID: %d", pid);
        video_streams.push_back(VideoStream{pid, type});
        break;
    case 0x03:
    case 0x04:
        g_debug("Audio PID: %d (Type: 0x%02X)", pid, type);
        add_audio_stream(pid, type, AudioCodec::mpeg, es_info);
        break;
    case 0x0F:
    case 0x11:
        g_debug("Audio PID: %d (Type: 0x%02X)", pid, type);
        add_audio_stream(pid, type, AudioCodec::aac, es_info);
        break;
    case 0x81:
        g_debug("Audio PID: %d (Type: 0x%02X)", pid, type);
        add_audio_stream(pid, type, AudioCodec::ac3, es_info);
        break;
    case 0x87:
        // Written on as DVB does (0x06 and its descriptor): libxine's
        // demuxer knows E-AC-3 only so.
        g_debug("Audio PID: %d (Type: 0x%02X)", pid, type);
        add_audio_stream(pid, 0x06, AudioCodec::eac3, es_info);
        break;
    case 0x06:
        add_private_stream(pid, es_info, ignore_teletext);
        break;
    default:
        g_debug("Unknown stream type: 0x%02X", type);
        break;
    }
}

// Private data streams are told apart by their descriptors; teletext wins
// over subtitles because some services announce both on one PID.
void MpegStream::add_private_stream(int pid, const SectionCursor& es_info, bool ignore_teletext)
{
    if (has_descriptor(es_info, TELETEXT_DESCRIPTOR))
    {
        add_teletext_stream(pid, 0x06, find_descriptor(es_info, TELETEXT_DESCRIPTOR), ignore_teletext);
    }
    else if (has_descriptor(es_info, SUBTITLING_DESCRIPTOR))
    {
        add_subtitle_stream(pid, 0x06, find_descriptor(es_info, SUBTITLING_DESCRIPTOR));
    }
    else if (has_descriptor(es_info, AC3_DESCRIPTOR))
    {
        g_debug("AC3 PID Descriptor: %d", pid);
        add_audio_stream(pid, 0x81, AudioCodec::ac3, es_info);
    }
    else if (has_descriptor(es_info, ENHANCED_AC3_DESCRIPTOR))
    {
        g_debug("E-AC3 PID Descriptor: %d", pid);
        add_audio_stream(pid, 0x06, AudioCodec::eac3, es_info);
    }
    else if (has_ac4_descriptor(es_info))
    {
        g_debug("AC4 PID Descriptor: %d", pid);
        add_audio_stream(pid, 0x06, AudioCodec::ac4, es_info);
    }
}

const char* AudioStream::get_codec_mark() const
{
    switch (codec)
    {
    case AudioCodec::aac:
        return " (AAC)";
    case AudioCodec::ac3:
        return " (AC3)";
    case AudioCodec::eac3:
        return " (E-AC3)";
    case AudioCodec::ac4:
        return " (AC4)";
    default:
        return "";
    }
}

void MpegStream::add_audio_stream(int pid, int type, AudioCodec codec, const SectionCursor& es_info)
{
    AudioStream stream;
    stream.pid = pid;
    stream.type = type;
    stream.codec = codec;
    stream.language = unknown_language();
    bool have_language = false;
    walk_descriptors(es_info, [&](unsigned int tag, const SectionCursor& body) {
        g_debug("Descriptor tag: %d", tag);
        if (tag == ISO_639_LANGUAGE_DESCRIPTOR && !have_language && body.get_remaining() >= 3)
        {
            stream.language = read_language(body, 0);
            have_language = true;
            g_debug("Language: %s", stream.language.c_str());
        }
        return true;
    });
    audio_streams.push_back(stream);
}

void MpegStream::add_subtitle_stream(int pid, int type, const SectionCursor& descriptor)
{
    g_debug("Subtitle PID: %d", pid);
    SubtitleStream stream;
    stream.pid = pid;
    stream.type = type;
    stream.language = unknown_language();
    if (descriptor.get_remaining() >= 4)
    {
        stream.subtitling_type = descriptor.get_byte(3);
        if (stream.subtitling_type >= 0x10 && stream.subtitling_type <= 0x23 && descriptor.get_remaining() >= 8)
        {
            stream.language = read_language(descriptor, 0);
            stream.composition_page_id = descriptor.get_bits(4, 0, 16);
            stream.ancillary_page_id = descriptor.get_bits(6, 0, 16);
            g_debug("Subtitle composition_page_id: %d, ancillary_page_id: %d, language: %s",
                    stream.composition_page_id, stream.ancillary_page_id, stream.language.c_str());
        }
    }
    subtitle_streams.push_back(stream);
}

void MpegStream::add_teletext_stream(int pid, int type, const SectionCursor& descriptor, bool ignore_teletext)
{
    g_debug("Teletext PID: %d", pid);
    TeletextStream stream;
    stream.pid = pid;
    stream.type = type;
    SectionCursor entries = descriptor;
    while (entries.get_remaining() >= 5)
    {
        TeletextLanguageDescriptor language;
        language.language = read_language(entries, 0);
        language.type = entries.get_bits(3, 0, 5);
        language.magazine_number = entries.get_bits(3, 5, 3);
        language.page_number = entries.get_byte(4);
        g_debug("TeleText: Language: '%s', Type: %d, Magazine Number: %d, Page Number: %d",
                language.language.c_str(), language.type, language.magazine_number, language.page_number);
        stream.languages.push_back(language);
        entries.advance(5, "teletext entry");
    }
    if (!ignore_teletext)
    {
        teletext_streams.push_back(stream);
    }
}

std::vector<VideoStream> MpegStream::get_video_streams() const
{
    return copy_locked(lists_mutex, video_streams);
}

std::vector<AudioStream> MpegStream::get_audio_streams() const
{
    return copy_locked(lists_mutex, audio_streams);
}

std::vector<SubtitleStream> MpegStream::get_subtitle_streams() const
{
    return copy_locked(lists_mutex, subtitle_streams);
}

std::vector<TeletextStream> MpegStream::get_teletext_streams() const
{
    return copy_locked(lists_mutex, teletext_streams);
}

std::vector<ServicePid> MpegStream::get_pids() const
{
    std::vector<ServicePid> pids;
    auto add = [&pids](int pid, const char* label) {
        if (std::none_of(pids.begin(), pids.end(), [pid](const ServicePid& known) { return known.pid == pid; }))
        {
            pids.push_back(ServicePid{pid, label});
        }
    };
    if (pcr_pid != 0x1FFF)
    {
        add(pcr_pid, "PCR");
    }
    for (const VideoStream& stream : video_streams)
    {
        add(stream.pid, "video");
    }
    for (const AudioStream& stream : audio_streams)
    {
        add(stream.pid, "audio");
    }
    for (const SubtitleStream& stream : subtitle_streams)
    {
        add(stream.pid, "subtitle");
    }
    for (const TeletextStream& stream : teletext_streams)
    {
        add(stream.pid, "teletext");
    }
    return pids;
}

bool MpegStream::contains_pid(int pid) const
{
    return pid == pcr_pid || has_pid(video_streams, pid) || has_pid(audio_streams, pid) ||
           has_pid(subtitle_streams, pid) || has_pid(teletext_streams, pid);
}
