#include "tools/sample-mux/network_writer.h"

#include <fstream>
#include <glib.h>
#include <glib/gstdio.h>
#include <stdexcept>

#include "tools/sample-mux/atsc_tables.h"
#include "tools/sample-mux/eit_tables.h"
#include "tools/sample-mux/media_encoder.h"
#include "tools/sample-mux/psi_tables.h"
#include "tools/sample-mux/si_tables.h"
#include "tools/sample-mux/tuning_files.h"

namespace
{

void write_file(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char*)data, (std::streamsize)size);
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void write_text(const std::string& path, const std::string& text)
{
    write_file(path, text.data(), text.size());
}

std::string media_path(const std::string& work, const TransponderPlan& t, const ServicePlan& s)
{
    return work + "/" + t.name + "-" + std::to_string(s.service_id) + ".ts";
}

bool has_media(const ServicePlan& service)
{
    return service.video != VideoCodec::NONE || !service.audio.empty();
}

std::map<uint16_t, uint16_t> media_pid_map(const ServicePlan& service)
{
    std::map<uint16_t, uint16_t> map;
    uint16_t pid = MEDIA_FIRST_PID;
    if (service.video != VideoCodec::NONE)
        map[pid++] = service.get_video_pid();
    for (size_t track = 0; track < service.audio.size(); track++)
        map[pid++] = service.get_audio_pid(track);
    return map;
}

void add_dvb_tables(Multiplexer& mux, const NetworkPlan& n, const TransponderPlan& t, const GeneratorOptions& o)
{
    const double cycle = o.seconds;  // the whole schedule once per loop of the file
    mux.add_table(0x10, make_nit_sections(n), std::min(5.0, cycle), 0.05);
    mux.add_table(0x11, make_sdt_sections(n, t, true), 1.0, 0.03);
    for (const TransponderPlan& other : n.transponders)
    {
        bool actual = &other == &t;
        if (!actual)
            mux.add_table(0x11, make_sdt_sections(n, other, false), std::min(5.0, cycle), 0.5);
        for (const ServicePlan& s : other.services)
        {
            std::vector<GuideEvent> guide = make_guide(s, o.base_time);
            EitTarget target{n, other, s, actual};
            mux.add_table(0x12, make_eit_present_following(target, guide, o.base_time), actual ? 1.0 : std::min(5.0, cycle),
                0.07);
            mux.add_table(0x12, make_eit_schedule(target, guide, o.base_time), cycle, 0.2);
        }
    }
    time_t base = o.base_time;
    mux.add_timed_table(0x14, [base](double s) { return make_tdt_sections(base + (time_t)s); }, std::min(5.0, cycle), 0.1);
    mux.add_timed_table(0x14, [base](double s) { return make_tot_sections(base + (time_t)s); }, std::min(10.0, cycle), 0.6);
}

void add_atsc_tables(Multiplexer& mux, const TransponderPlan& t, const GeneratorOptions& o)
{
    const double cycle = o.seconds;
    std::vector<std::vector<GuideEvent>> guides;
    for (const ServicePlan& s : t.services)
        guides.push_back(make_guide(s, o.base_time));
    std::vector<Sections> eits;
    for (int k = 0; k < ATSC_EIT_COUNT; k++)
        eits.push_back(make_atsc_eit_sections(t, guides, o.base_time, k));
    Sections tvct = make_tvct_sections(t);
    mux.add_table(PSIP_BASE_PID, make_mgt_sections(tvct, eits), 0.1, 0.01);
    mux.add_table(PSIP_BASE_PID, tvct, 0.3, 0.02);
    time_t base = o.base_time;
    mux.add_timed_table(PSIP_BASE_PID, [base](double s) { return make_stt_sections(base + (time_t)s); }, 0.9, 0.03);
    // A/65 asks for EIT-0 every 0.5 s and EIT-1 every 3 s; a little faster leaves room for the multiplex.
    const double intervals[ATSC_EIT_COUNT] = {0.4, 2.5, cycle, cycle};
    for (int k = 0; k < ATSC_EIT_COUNT; k++)
        mux.add_table(get_atsc_eit_pid(k), eits[k], std::min(intervals[k], cycle), 0.04 + 0.01 * k);
}

uint64_t estimate_table_rate(const NetworkPlan& network, const TransponderPlan& t, const GeneratorOptions& o)
{
    // Measure what the carousels send in one loop on a throw-away multiplexer.
    Multiplexer probe(100000000);
    add_tables(probe, network, t, o);
    Bytes sample = probe.run(o.seconds);
    size_t used = 0;
    for (size_t i = 0; i < sample.size(); i += PACKET_SIZE)
        used += (sample[i + 1] & 0x1F) != 0x1F || sample[i + 2] != 0xFF;
    return (uint64_t)((double)used * PACKET_SIZE * 8 / o.seconds);
}

Bytes multiplex(const NetworkPlan& n, const TransponderPlan& t, const GeneratorOptions& o, const std::string& work)
{
    uint64_t rate = estimate_table_rate(n, t, o);
    std::vector<std::vector<TimedPacket>> streams;
    for (const ServicePlan& s : t.services)
        if (has_media(s))
        {
            streams.push_back(read_timed_packets(media_path(work, t, s), media_pid_map(s)));
            // What ffmpeg's packets need, without the null packets it stuffed its own mux with.
            const std::vector<TimedPacket>& p = streams.back();
            double span = (double)(p.back().time - p.front().time) / 27e6;
            rate += (uint64_t)((double)p.size() * PACKET_SIZE * 8 / std::max(span, 1.0));
        }
    rate = (rate * 6 / 5 + 100000) / 100000 * 100000;
    Multiplexer mux(rate);
    for (const auto& packets : streams)
        mux.add_packets(packets);
    add_tables(mux, n, t, o);
    // TS 101 154 asks for a PCR at least every 40 ms.
    for (const ServicePlan& s : t.services)
        if (has_media(s))
            mux.add_pcr_pid(s.get_pcr_pid(), 0.035);
    Bytes stream = mux.run(o.seconds);
    g_debug("%s: %.2f Mbit/s, elementary packets at most %.0f ms late", t.name.c_str(), (double)rate / 1e6,
        mux.get_max_delay() * 1000);
    return stream;
}

struct TemporaryFolder
{
    std::string path;
    TemporaryFolder()
    {
        gchar* made = g_dir_make_tmp("quiva-sample-mux-XXXXXX", nullptr);
        if (!made)
            throw std::runtime_error("cannot make a temporary folder");
        path = made;
        g_free(made);
    }
    ~TemporaryFolder()
    {
        if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr))
        {
            while (const gchar* name = g_dir_read_name(dir))
                g_remove((path + "/" + name).c_str());
            g_dir_close(dir);
        }
        g_rmdir(path.c_str());
    }
};

}

void add_tables(Multiplexer& mux, const NetworkPlan& network, const TransponderPlan& t, const GeneratorOptions& o)
{
    mux.add_table(0x0000, make_pat_sections(t), 0.1, 0);
    for (const ServicePlan& s : t.services)
        mux.add_table(s.get_pmt_pid(), make_pmt_sections(s, network.is_atsc()), 0.1, 0.005);
    if (network.is_atsc())
        add_atsc_tables(mux, t, o);
    else
        add_dvb_tables(mux, network, t, o);
}

void write_network(const NetworkPlan& network, const GeneratorOptions& options)
{
    std::string folder = options.output + "/" + network.name;
    if (g_mkdir_with_parents(folder.c_str(), 0755) != 0)
        throw std::runtime_error("cannot create " + folder);
    TemporaryFolder work;
    std::vector<MediaJob> jobs;
    for (const TransponderPlan& t : network.transponders)
        for (const ServicePlan& s : t.services)
            if (has_media(s))
                jobs.push_back({s, network.is_atsc(), options.seconds + 1, media_path(work.path, t, s)});
    run_media_jobs(jobs);
    for (const TransponderPlan& t : network.transponders)
    {
        Bytes stream = multiplex(network, t, options, work.path);
        write_file(folder + "/" + t.get_file_name(), stream.data(), stream.size());
    }
    write_text(folder + "/initial-tuning", make_initial_tuning_file(network));
    // The zap formats cannot name a second-generation system.
    if (!network.is_second_generation())
        write_text(folder + "/channels.conf", make_channels_conf(network));
    write_text(folder + "/dvbv5-tuning", make_dvbv5_tuning_file(network));
    write_text(folder + "/dvbv5-channels.conf", make_dvbv5_channels(network));
    write_text(folder + "/virtual-dvb.conf", make_virtual_dvb_config({{&network, ""}}));
}
