#include "tests/tools/test_sample_mux_support.h"

#include <fstream>
#include <ftw.h>
#include <glib.h>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdbool.h>
#include <stdexcept>
#include <stdint.h>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/atsc_eit.h>
#include <dvbpsi/atsc_mgt.h>
#include <dvbpsi/atsc_stt.h>
#include <dvbpsi/atsc_vct.h>
#include <dvbpsi/demux.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/nit.h>
#include <dvbpsi/sdt.h>
#include <dvbpsi/tot.h>
}

namespace
{

// Runs a program; returns its standard output (and its standard error in `errors` when given).
std::string run(const std::vector<std::string>& args, std::string* errors_out = nullptr)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status, &error))
    {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot run " + args[0] + ": " + message);
    }
    std::string output = out ? out : "";
    std::string errors = err ? err : "";
    g_free(out);
    g_free(err);
    if (!g_spawn_check_wait_status(status, nullptr))
        throw std::runtime_error(args[0] + " failed:\n" + errors + output);
    if (errors_out)
        *errors_out = errors;
    return output;
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

Descriptors copy_descriptors(const dvbpsi_descriptor_t* d)
{
    Descriptors out;
    for (; d; d = d->p_next)
        out.push_back({d->i_tag, std::vector<uint8_t>(d->p_data, d->p_data + d->i_length)});
    return out;
}

struct Context
{
    DecodedTables* tables;
    uint16_t pid;
};

void on_sdt(void* data, dvbpsi_sdt_t* sdt)
{
    auto& services = static_cast<Context*>(data)->tables->sdt[sdt->i_table_id][sdt->i_extension];
    // The first complete table counts; libdvbpsi reports it again on each repetition.
    if (services.empty())
        for (dvbpsi_sdt_service_t* s = sdt->p_first_service; s; s = s->p_next)
            services.push_back({s->i_service_id, copy_descriptors(s->p_first_descriptor)});
    dvbpsi_sdt_delete(sdt);
}

void on_nit(void* data, dvbpsi_nit_t* nit)
{
    DecodedTables* tables = static_cast<Context*>(data)->tables;
    tables->network_id = nit->i_network_id;
    tables->network_descriptors = copy_descriptors(nit->p_first_descriptor);
    tables->nit.clear();
    for (dvbpsi_nit_ts_t* ts = nit->p_first_ts; ts; ts = ts->p_next)
        tables->nit.push_back({ts->i_ts_id, ts->i_orig_network_id, copy_descriptors(ts->p_first_descriptor)});
    dvbpsi_nit_delete(nit);
}

void on_eit(void* data, dvbpsi_eit_t* eit)
{
    auto& events = static_cast<Context*>(data)->tables->eit[(uint32_t)eit->i_table_id << 16 | eit->i_extension];
    if (events.empty())
        for (dvbpsi_eit_event_t* e = eit->p_first_event; e; e = e->p_next)
            events.push_back({e->i_event_id, e->i_start_time, e->i_duration, copy_descriptors(e->p_first_descriptor)});
    dvbpsi_eit_delete(eit);
}

void on_tot(void* data, dvbpsi_tot_t* tot)
{
    DecodedTables* tables = static_cast<Context*>(data)->tables;
    (tot->i_table_id == 0x70 ? tables->tdt_times : tables->tot_times).push_back(tot->i_utc_time);
    dvbpsi_tot_delete(tot);
}

void on_vct(void* data, dvbpsi_atsc_vct_t* vct)
{
    DecodedTables* tables = static_cast<Context*>(data)->tables;
    tables->vct.clear();
    for (dvbpsi_atsc_vct_channel_t* c = vct->p_first_channel; c; c = c->p_next)
        tables->vct.push_back({std::vector<uint8_t>(c->i_short_name, c->i_short_name + 14), c->i_major_number,
            c->i_minor_number, c->i_program_number, c->i_source_id, c->i_channel_tsid, c->i_service_type});
    dvbpsi_atsc_DeleteVCT(vct);
}

void on_mgt(void* data, dvbpsi_atsc_mgt_t* mgt)
{
    DecodedTables* tables = static_cast<Context*>(data)->tables;
    tables->mgt.clear();
    for (dvbpsi_atsc_mgt_table_t* t = mgt->p_first_table; t; t = t->p_next)
        tables->mgt.push_back({t->i_table_type, t->i_table_type_pid});
    dvbpsi_atsc_DeleteMGT(mgt);
}

void on_stt(void* data, dvbpsi_atsc_stt_t* stt)
{
    DecodedTables* tables = static_cast<Context*>(data)->tables;
    tables->stt_system_time = stt->i_system_time;
    tables->stt_gps_utc_offset = stt->i_gps_utc_offset;
    dvbpsi_atsc_DeleteSTT(stt);
}

void on_atsc_eit(void* data, dvbpsi_atsc_eit_t* eit)
{
    Context* context = static_cast<Context*>(data);
    auto& events = context->tables->atsc_eit[(uint32_t)context->pid << 16 | eit->i_source_id];
    if (events.empty())
        for (dvbpsi_atsc_eit_event_t* e = eit->p_first_event; e; e = e->p_next)
            events.push_back({e->i_event_id, e->i_start_time, e->i_length_seconds,
                std::vector<uint8_t>(e->i_title, e->i_title + e->i_title_length)});
    dvbpsi_atsc_DeleteEIT(eit);
}

void on_new_table(dvbpsi_t* handle, uint8_t table_id, uint16_t extension, void* data)
{
    if (table_id == 0x42 || table_id == 0x46)
        dvbpsi_sdt_attach(handle, table_id, extension, &on_sdt, data);
    else if (table_id == 0x40)
        dvbpsi_nit_attach(handle, table_id, extension, &on_nit, data);
    else if (table_id >= 0x4E && table_id <= 0x6F)
        dvbpsi_eit_attach(handle, table_id, extension, &on_eit, data);
    else if (table_id == 0x70 || table_id == 0x73)
        dvbpsi_tot_attach(handle, table_id, extension, &on_tot, data);
    else if (table_id == 0xC8)
        dvbpsi_atsc_AttachVCT(handle, table_id, extension, &on_vct, data);
    else if (table_id == 0xC7)
        dvbpsi_atsc_AttachMGT(handle, table_id, extension, &on_mgt, data);
    else if (table_id == 0xCD)
        dvbpsi_atsc_AttachSTT(handle, table_id, extension, &on_stt, data);
    else if (table_id == 0xCB)
        dvbpsi_atsc_AttachEIT(handle, table_id, extension, &on_atsc_eit, data);
}

void on_message(dvbpsi_t*, const dvbpsi_msg_level_t, const char*)
{
}

struct Decoder
{
    Context context;
    dvbpsi_t* handle;
    Decoder(DecodedTables* tables, uint16_t pid) : context{tables, pid}, handle(dvbpsi_new(&on_message, DVBPSI_MSG_NONE))
    {
        dvbpsi_AttachDemux(handle, &on_new_table, &context);
    }
    ~Decoder()
    {
        dvbpsi_DetachDemux(handle);
        dvbpsi_delete(handle);
    }
};

uint16_t pid_of(const uint8_t* packet)
{
    return (uint16_t)((packet[1] & 0x1F) << 8 | packet[2]);
}

}

SampleSet::SampleSet(const std::string& networks, time_t base_time, double seconds)
{
    gchar* made = g_dir_make_tmp("quiva-samples-XXXXXX", nullptr);
    if (!made)
        throw std::runtime_error("cannot make a temporary folder");
    folder = made;
    g_free(made);
    try
    {
        run({QUIVA_BINARY_DIR "/tools/sample-mux/quiva-sample-mux", "--output", folder, "--networks", networks,
            "--base-time", std::to_string(base_time), "--seconds", std::to_string(seconds)});
    }
    catch (...)
    {
        nftw(folder.c_str(), &remove_entry, 16, FTW_DEPTH | FTW_PHYS);
        throw;
    }
}

SampleSet::~SampleSet()
{
    nftw(folder.c_str(), &remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::vector<uint8_t> SampleSet::read(const std::string& relative) const
{
    std::ifstream in(get_path(relative), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + get_path(relative));
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SampleSet::read_text(const std::string& relative) const
{
    std::vector<uint8_t> bytes = read(relative);
    return std::string(bytes.begin(), bytes.end());
}

std::map<std::string, std::string> probe_programs(const std::string& path)
{
    std::string output = run({"ffprobe", "-hide_banner", "-loglevel", "error", "-show_programs", "-of", "flat", path});
    std::map<std::string, std::string> values;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        values[line.substr(0, equals)] = value;
    }
    return values;
}

std::string decode_errors(const std::string& path)
{
    std::string errors;
    run({"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-i", path, "-map", "0:v?", "-map", "0:a?", "-f", "null",
            "-"},
        &errors);
    return errors;
}

const Descriptor* find_descriptor(const Descriptors& descriptors, uint8_t tag)
{
    for (const Descriptor& d : descriptors)
        if (d.tag == tag)
            return &d;
    return nullptr;
}

DecodedTables decode_tables(const std::vector<uint8_t>& stream, bool atsc)
{
    DecodedTables tables;
    std::map<uint16_t, std::unique_ptr<Decoder>> decoders;
    std::vector<uint16_t> pids = atsc ? std::vector<uint16_t>{0x1FFB, 0x1D00, 0x1D01, 0x1D02, 0x1D03}
                                      : std::vector<uint16_t>{0x10, 0x11, 0x12, 0x14};
    for (uint16_t pid : pids)
        decoders[pid] = std::make_unique<Decoder>(&tables, pid);
    // Twice, as the adapter loops the file: libdvbpsi completes a table only when it has seen its last section
    // twice, and a table may start near the end and complete after the wrap.
    const int PASSES = 2;
    for (int pass = 0; pass < PASSES; pass++)
        for (size_t offset = 0; offset + 188 <= stream.size(); offset += 188)
        {
            auto decoder = decoders.find(pid_of(&stream[offset]));
            if (decoder != decoders.end())
                dvbpsi_packet_push(decoder->second->handle, const_cast<uint8_t*>(&stream[offset]));
        }
    return tables;
}

std::vector<size_t> find_section_starts(const std::vector<uint8_t>& stream, uint16_t pid, uint8_t table_id,
    int extension)
{
    std::vector<size_t> starts;
    for (size_t offset = 0; offset + 188 <= stream.size(); offset += 188)
    {
        const uint8_t* p = &stream[offset];
        if (pid_of(p) != pid || !(p[1] & 0x40) || (p[3] & 0x30) != 0x10)
            continue;
        size_t at = 5 + p[4];
        if (at + 5 > 188 || p[at] != table_id)
            continue;
        if (extension < 0 || (p[at + 3] << 8 | p[at + 4]) == extension)
            starts.push_back(offset / 188);
    }
    return starts;
}
