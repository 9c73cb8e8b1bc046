#include "tests/streaming/ts_check.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
#include <dvbpsi/psi.h>
}

#include "dvb/buffer.h"
#include "dvb/crc32.h"
#include "tests/support/child_process.h"

namespace {

void quiet(dvbpsi_t*, const dvbpsi_msg_level_t, const char*) {}

struct Decoder
{
    explicit Decoder(TsContents& contents) : contents(contents), pat(dvbpsi_new(&quiet, DVBPSI_MSG_NONE))
    {
        dvbpsi_pat_attach(pat, &on_pat, this);
    }
    ~Decoder()
    {
        dvbpsi_pat_detach(pat);
        dvbpsi_delete(pat);
        for (auto& entry : pmts)
        {
            dvbpsi_pmt_detach(entry.second);
            dvbpsi_delete(entry.second);
        }
    }

    static void on_pat(void* data, dvbpsi_pat_t* table)
    {
        Decoder* self = static_cast<Decoder*>(data);
        self->contents.pat.clear();
        for (dvbpsi_pat_program_t* p = table->p_first_program; p != nullptr; p = p->p_next)
        {
            self->contents.pat[p->i_number] = p->i_pid;
            if (p->i_number != 0 && self->pmts.count(p->i_pid) == 0)
            {
                dvbpsi_t* handle = dvbpsi_new(&quiet, DVBPSI_MSG_NONE);
                dvbpsi_pmt_attach(handle, p->i_number, &on_pmt, self);
                self->pmts[p->i_pid] = handle;
            }
        }
        dvbpsi_pat_delete(table);
    }

    static void on_pmt(void* data, dvbpsi_pmt_t* table)
    {
        Decoder* self = static_cast<Decoder*>(data);
        PsiProgram program;
        program.program_number = table->i_program_number;
        program.version = table->i_version;
        program.pcr_pid = table->i_pcr_pid;
        for (dvbpsi_pmt_es_t* es = table->p_first_es; es != nullptr; es = es->p_next)
        {
            PsiStream stream;
            stream.type = es->i_type;
            stream.pid = es->i_pid;
            for (dvbpsi_descriptor_t* d = es->p_first_descriptor; d != nullptr; d = d->p_next)
            {
                if (stream.descriptors.count(d->i_tag) == 0)
                {
                    stream.descriptors[d->i_tag].assign(d->p_data, d->p_data + d->i_length);
                }
            }
            program.streams.push_back(stream);
        }
        self->contents.pmts.push_back(program);
        dvbpsi_pmt_delete(table);
    }

    void push(uint8_t* packet)
    {
        const int pid = ((packet[1] << 8) | packet[2]) & 0x1FFF;
        contents.packets_per_pid[pid]++;
        contents.packet_count++;
        if (pid == 0)
        {
            check_counter(pid, packet);
            dvbpsi_packet_push(pat, packet);
        }
        else if (pmts.count(pid) != 0)
        {
            check_counter(pid, packet);
            dvbpsi_packet_push(pmts[pid], packet);
        }
    }

    void check_counter(int pid, const uint8_t* packet)
    {
        const int counter = packet[3] & 0x0F;
        auto last = counters.find(pid);
        if (last != counters.end() && ((last->second + 1) & 0x0F) != counter)
        {
            contents.psi_continuity_errors++;
        }
        counters[pid] = counter;
    }

    TsContents& contents;
    dvbpsi_t* pat;
    std::map<int, dvbpsi_t*> pmts;
    std::map<int, int> counters;
};

}

TsContents decode_ts(const std::vector<uint8_t>& ts)
{
    TsContents contents;
    Decoder decoder(contents);
    std::vector<uint8_t> copy(ts);
    for (size_t offset = 0; offset + 188 <= copy.size(); offset += 188)
    {
        decoder.push(copy.data() + offset);
    }
    return contents;
}

std::vector<uint8_t> make_section(std::vector<uint8_t> bytes)
{
    const size_t section_length = bytes.size() + 4 - 3;
    bytes[1] = (bytes[1] & 0xF0) | ((section_length >> 8) & 0x0F);
    bytes[2] = section_length & 0xFF;
    const uint32_t crc = crc32(bytes.data(), bytes.data() + bytes.size());
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        bytes.push_back((crc >> shift) & 0xFF);
    }
    return bytes;
}

void to_buffer(const std::vector<uint8_t>& bytes, Buffer& buffer)
{
    buffer.set_length(bytes.size());
    memcpy(buffer.get_buffer(), bytes.data(), bytes.size());
}

std::vector<uint8_t> make_packet(int pid, int counter, uint8_t fill)
{
    std::vector<uint8_t> packet(188, fill);
    packet[0] = 0x47;
    packet[1] = (pid >> 8) & 0x1F;
    packet[2] = pid & 0xFF;
    packet[3] = 0x10 | (counter & 0x0F);
    return packet;
}

std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        throw std::runtime_error("cannot read " + path);
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

namespace {

// Value of key=... in one line of ffprobe's compact output, or "".
std::string field(const std::string& line, const std::string& key)
{
    const std::string needle = "|" + key + "=";
    size_t start = line.find(needle);
    if (start == std::string::npos)
    {
        return "";
    }
    start += needle.size();
    return line.substr(start, line.find('|', start) - start);
}

}

ProbeResult probe_file(const std::string& path, int program)
{
    ProbeResult result;
    std::string programs;
    std::vector<std::string> stream_command = {"ffprobe", "-v", "error", "-of", "compact", "-show_entries",
                                               "stream=codec_type,codec_name,id:stream_tags=language"};
    if (program >= 0)
    {
        stream_command.insert(stream_command.end(), {"-select_streams", "p:" + std::to_string(program)});
    }
    stream_command.push_back(path);
    if (run_program({"ffprobe", "-v", "error", "-of", "compact", "-show_entries", "program=program_id", path},
                    programs) != 0 ||
        run_program(stream_command, result.output) != 0)
    {
        result.output = programs + result.output;
        return result;
    }
    std::istringstream program_lines(programs);
    std::string line;
    while (std::getline(program_lines, line))
    {
        result.programs += line.find("program_id=") != std::string::npos ? 1 : 0;
    }
    // Streams are listed inside each program and once more on their own,
    // sometimes split by side data: keep the fullest line per PID.
    std::map<int, std::string> streams;
    std::istringstream lines(result.output);
    while (std::getline(lines, line))
    {
        const std::string id = field(line, "id");
        if (line.find("stream|") == std::string::npos || id.empty())
        {
            continue;
        }
        std::string& best = streams[std::stoi(id, nullptr, 16)];
        const std::string text = field(line, "codec_type") + " " + field(line, "codec_name") + " " + id + " " +
                                 field(line, "tag:language");
        best = text.size() > best.size() ? text : best;
    }
    for (const auto& stream : streams)
    {
        result.streams.push_back(stream.second);
    }
    result.output = programs + result.output;
    return result;
}
