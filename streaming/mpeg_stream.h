#ifndef QUIVA_STREAMING_MPEG_STREAM_H
#define QUIVA_STREAMING_MPEG_STREAM_H

#include <cstdint>
#include <mutex>
#include <vector>
#include <glibmm/ustring.h>

class Buffer;
class SectionCursor;

// ISO/IEC 13818-1 transport packets are always 188 bytes.
const int TS_PACKET_SIZE = 188;

struct VideoStream
{
    int pid = 0;
    int type = 0; // PMT stream_type
};

// How an audio stream is coded: the stream type names most, the
// descriptors of a private stream (0x06) the others.
enum class AudioCodec
{
    mpeg,     // 0x03, 0x04
    aac,      // 0x0F (ADTS), 0x11 (LATM)
    ac3,      // 0x81, or 0x06 with an AC-3 descriptor (0x6A)
    eac3,     // 0x06 with an enhanced AC-3 descriptor (0x7A), or 0x87 (ATSC)
    ac4,      // 0x06 with an AC-4 extension descriptor (0x7F, 0x15)
};

struct AudioStream
{
    int pid = 0;
    int type = 0; // the stream_type written into the generated PMT
    AudioCodec codec = AudioCodec::mpeg;
    Glib::ustring language;

    // What the audio menu adds to the language: " (AC3)", " (E-AC3)",
    // " (AAC)", " (AC4)"; "" for MPEG audio.
    const char* get_codec_mark() const;
};

// Whether a video stream type is HEVC (0x24), which some players lack.
inline bool is_hevc(int video_type)
{
    return video_type == 0x24;
}

struct SubtitleStream
{
    int pid = 0;
    int type = 0;
    int subtitling_type = 0;
    int composition_page_id = 0;
    int ancillary_page_id = 0;
    Glib::ustring language;
};

struct TeletextLanguageDescriptor
{
    int type = 0; // 5-bit teletext_type
    Glib::ustring language;
    int magazine_number = 0;
    int page_number = 0;
};

struct TeletextStream
{
    int pid = 0;
    int type = 0;
    std::vector<TeletextLanguageDescriptor> languages;
};

struct ServicePid
{
    int pid;
    const char* label;
};

// The elementary streams of one service, read from the broadcast PAT and
// PMT, and the single-service PAT and PMT written in front of its packets.
// No lock of its own: it is set up while the frontend thread is stopped, and
// only that thread changes it while it runs (a new broadcast PMT).
class MpegStream
{
public:
    MpegStream();
    ~MpegStream();
    MpegStream(const MpegStream&) = delete;
    MpegStream& operator=(const MpegStream&) = delete;

    // PMT PID of the service in a PAT section; Exception "Failed to find
    // Program Map PID for service" when it is not listed.
    int find_program_map_pid(const Buffer& pat, int service_id);
    // Appends the streams a PMT section describes (ETSI EN 300 468 for the
    // descriptors), teletext left out when ignore_teletext (the setting
    // of that name).
    void set_pmt(const Buffer& pmt, bool ignore_teletext);
    // A new version of the broadcast PMT: its streams replace the old ones
    // (teletext as at the last set_pmt) and the generated PMT gets the next
    // version number. Exception for a section that cannot be read, which
    // leaves the old streams.
    void change_pmt(const Buffer& pmt);
    // Empties the stream lists; PIDs and continuity counters are kept.
    void clear();
    bool contains_pid(int pid) const;

    // One 188-byte packet carrying the PAT for program 1000; chooses pmt_pid.
    void build_pat(uint8_t* packet);
    // The PMT for the pmt_pid of the last build_pat, as whole 188-byte
    // packets (replacing the contents of packets). Usually one packet; a
    // service with many streams spreads over more, each with its own
    // continuity counter. Entries beyond the 1024 bytes a section may have
    // are left out (said once per service).
    void build_pmt(std::vector<uint8_t>& packets);

    // version_number of the last broadcast PMT read, and of the generated one.
    int get_source_pmt_version() const { return source_pmt_version; }
    int get_pmt_version() const { return pmt_version; }
    // Every PID whose packets belong to the service, each once, with the
    // role it was first found in ("PCR", "video", "audio", ...).
    std::vector<ServicePid> get_pids() const;

    int get_pmt_pid() const { return pmt_pid; }
    void set_pmt_pid(int pid) { pmt_pid = pid; }
    int get_pcr_pid() const { return pcr_pid; }
    // Copies, taken under the lock that change_pmt holds, so that the GUI
    // may ask while the frontend thread follows a new PMT.
    std::vector<VideoStream> get_video_streams() const;
    std::vector<AudioStream> get_audio_streams() const;
    std::vector<SubtitleStream> get_subtitle_streams() const;
    std::vector<TeletextStream> get_teletext_streams() const;

private:
    void add_entry(int type, int pid, const SectionCursor& es_info, bool ignore_teletext);
    void add_private_stream(int pid, const SectionCursor& es_info, bool ignore_teletext);
    void add_audio_stream(int pid, int type, AudioCodec codec, const SectionCursor& es_info);
    void add_subtitle_stream(int pid, int type, const SectionCursor& descriptor);
    void add_teletext_stream(int pid, int type, const SectionCursor& descriptor, bool ignore_teletext);
    // The whole section; returns how many entries did not fit.
    size_t build_pmt_section(std::vector<uint8_t>& section) const;
    int choose_pmt_pid() const;

    int pmt_pid;
    int pcr_pid;
    int pat_counter;
    int pmt_counter;
    int pmt_version;
    int source_pmt_version;
    bool ignore_teletext;
    std::vector<VideoStream> video_streams;
    std::vector<AudioStream> audio_streams;
    std::vector<SubtitleStream> subtitle_streams;
    std::vector<TeletextStream> teletext_streams;
    bool reported_long_pmt;
    // Guards the stream lists against change_pmt for readers on other
    // threads; the frontend thread, their only writer, reads without it.
    mutable std::mutex lists_mutex;
};

#endif
