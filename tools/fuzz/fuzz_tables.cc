// One libFuzzer entry point per parser or decoder, chosen at compile time.
// Parsers get the input as a whole section whose section_length is made to
// match, so the fuzzer spends its time on the inner lengths. Exception is the
// expected answer to bad input; anything else (a crash, a sanitizer report,
// another exception type) is a finding.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/exception.h"
#include "dvb/atsc_huffman_tables.h"
#include "dvb/buffer.h"
#include "dvb/section_parser.h"
#include "dvb/text_decoding.h"
#include "streaming/mpeg_stream.h"

namespace
{

[[maybe_unused]] void load_section(Buffer& buffer, const uint8_t* data, size_t size)
{
    buffer.set_length(static_cast<int>(size));
    if (size == 0)
    {
        return;
    }
    memcpy(buffer.get_buffer(), data, size);
    if (size >= 3 && size - 3 <= 0x0FFF)
    {
        buffer.get_buffer()[1] = static_cast<uint8_t>((data[1] & 0xF0) | ((size - 3) >> 8));
        buffer.get_buffer()[2] = static_cast<uint8_t>(size - 3);
    }
}

// The first byte picks the text_encoding setting of the parser.
[[maybe_unused]] Glib::ustring pick_encoding(const uint8_t*& data, size_t& size)
{
    static const char* const encodings[] = {"", "auto", "iso6937", "ISO-8859-7", "UTF-8", "UTF-16BE"};
    if (size == 0)
    {
        return "";
    }
    const char* encoding = encodings[data[0] % (sizeof(encodings) / sizeof(encodings[0]))];
    data++;
    size--;
    return encoding;
}

void run(const uint8_t* data, size_t size)
{
#if defined(QUIVA_FUZZ_dvb_text) || defined(QUIVA_FUZZ_iso6937) || defined(QUIVA_FUZZ_multiple_string) \
    || defined(QUIVA_FUZZ_segment) || defined(QUIVA_FUZZ_huffman)
    // Decoders get an exact-size copy so ASan sees any read past the end.
    std::vector<uint8_t> bytes(data, data + size);
#else
    const Glib::ustring encoding = pick_encoding(data, size);
    SectionParser parser(encoding);
    Buffer buffer;
    load_section(buffer, data, size);
#endif
#if defined(QUIVA_FUZZ_sdt)
    ServiceDescriptionSection result;
    parser.parse_sdt(buffer, result);
#elif defined(QUIVA_FUZZ_nit)
    std::vector<Transponder> result;
    parser.parse_nit(buffer, result);
#elif defined(QUIVA_FUZZ_eit)
    EventInformationSection result;
    parser.parse_eit(buffer, result);
#elif defined(QUIVA_FUZZ_stt)
    SystemTimeTable result;
    parser.parse_stt(buffer, result);
#elif defined(QUIVA_FUZZ_mgt)
    std::vector<MasterGuideTableEntry> result;
    parser.parse_mgt(buffer, result);
#elif defined(QUIVA_FUZZ_vct)
    VirtualChannelTable result;
    parser.parse_vct(buffer, result);
#elif defined(QUIVA_FUZZ_psip_eit)
    EventInformationSection result;
    parser.parse_psip_eit(buffer, result);
#elif defined(QUIVA_FUZZ_mpeg_stream)
    // The stream model reads the PAT for its service's PMT PID, then the
    // PMT, and writes both back; the first byte of the section (its table
    // id) tells which this one is.
    MpegStream stream;
    if (size > 0 && data[0] == 0x00)
    {
        stream.find_program_map_pid(buffer, size > 9 ? (data[8] << 8 | data[9]) : 0);
    }
    else
    {
        stream.set_pmt(buffer, size > 0 && (data[0] & 1));
        uint8_t packet[TS_PACKET_SIZE];
        stream.build_pat(packet);
        std::vector<uint8_t> packets;
        stream.build_pmt(packets);
    }
#elif defined(QUIVA_FUZZ_dvb_text)
    const uint8_t* text = bytes.data();
    size_t count = bytes.size();
    const Glib::ustring encoding = pick_encoding(text, count);
    std::vector<uint8_t> exact(text, text + count);
    Glib::ustring result;
    decode_dvb_text(result, exact.data(), exact.size(), encoding);
    if (!result.validate())
    {
        __builtin_trap();
    }
#elif defined(QUIVA_FUZZ_iso6937)
    const Glib::ustring result = decode_iso6937(bytes.data(), bytes.size());
    if (!result.validate())
    {
        __builtin_trap();
    }
#elif defined(QUIVA_FUZZ_multiple_string)
    Glib::ustring result;
    decode_multiple_string(result, bytes.data(), bytes.size());
    if (!result.validate())
    {
        __builtin_trap();
    }
#elif defined(QUIVA_FUZZ_segment)
    std::string result;
    decode_segment(bytes.data(), bytes.size(), result);
#elif defined(QUIVA_FUZZ_huffman)
    std::string result;
    const bool title = !bytes.empty() && (bytes[0] & 1);
    decode_huffman(bytes.data(), bytes.size(), result,
                   title ? atsc_huffman_title_table : atsc_huffman_description_table);
#else
#error "no fuzz target selected"
#endif
}

} // namespace

#include "tools/fuzz/fuzz_entry.h"
