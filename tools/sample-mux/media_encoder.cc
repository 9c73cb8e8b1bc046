#include "tools/sample-mux/media_encoder.h"

#include <atomic>
#include <fstream>
#include <algorithm>
#include <glib.h>
#include <glib/gstdio.h>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace
{

// The picture's time in tenths of a second as a row of cells, lowest bit
// first, white for 1, on a black strip across the picture: a journey reads
// it from a screenshot to tell which moment of the stream is showing.
std::string time_code_filter()
{
    std::string filter = ",drawbox=x=0:y=ih*0.68:w=iw:h=ih*0.08:color=black:t=fill";
    for (int bit = 0; bit < SAMPLE_TIME_CODE_BITS; bit++)
    {
        const std::string cells = std::to_string(SAMPLE_TIME_CODE_BITS);
        filter += ",drawbox=x=iw*" + std::to_string(bit) + "/" + cells + "+2:y=ih*0.68+2:w=iw/" + cells +
                  "-4:h=ih*0.08-4:color=white:t=fill:enable='mod(floor(t*10/" + std::to_string(1 << bit) + "),2)'";
    }
    return filter;
}

std::string video_filter(const MediaJob& job, const std::string& name_file)
{
    const bool atsc = job.atsc;
    std::string size = atsc ? "352x240" : "352x288";
    std::string rate = atsc ? "30000/1001" : "25";
    int hue = (job.service.service_id * 47) % 360;
    return "testsrc2=size=" + size + ":rate=" + rate + ",hue=h=" + std::to_string(hue) + time_code_filter() +
           ",drawtext=fontfile=" QUIVA_SAMPLE_FONT ":textfile=" + name_file +
           ":fontsize=30:fontcolor=white:box=1:boxcolor=black@0.7:boxborderw=8:x=(w-tw)/2:y=(h-th)/2";
}

void add_video_codec(std::vector<std::string>& args, VideoCodec codec)
{
    // One thread and no lookahead threads: the same pictures give the same bytes.
    if (codec == VideoCodec::HEVC)
        args.insert(args.end(), {"-c:v", "libx265", "-preset", "ultrafast", "-tune", "zerolatency", "-x265-params",
                                    "log-level=error:pools=none:frame-threads=1:keyint=25:min-keyint=25:bframes=0:"
                                    "vbv-maxrate=300:vbv-bufsize=300:repeat-headers=1",
                                    "-b:v", "300k", "-pix_fmt", "yuv420p"});
    else if (codec == VideoCodec::H264)
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-threads", "1",
                                    "-b:v", "300k", "-maxrate", "300k", "-bufsize", "300k", "-g", "25", "-bf", "0",
                                    "-pix_fmt", "yuv420p"});
    else
        args.insert(args.end(), {"-c:v", "mpeg2video", "-b:v", "500k", "-maxrate", "500k", "-bufsize", "400k", "-g",
                                    "12", "-bf", "0", "-pix_fmt", "yuv420p"});
}

void run_job(const MediaJob& job)
{
    std::string name_file = job.output + ".name";
    std::ofstream(name_file) << job.service.get_display_name();
    std::vector<std::string> args = make_ffmpeg_arguments(job, name_file);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    gchar* error_output = nullptr;
    gint status = 0;
    GError* error = nullptr;
    gboolean spawned = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
        &error_output, &status, &error);
    std::string output = error_output ? error_output : "";
    g_free(error_output);
    g_remove(name_file.c_str());
    if (!spawned)
    {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot run ffmpeg: " + message);
    }
    if (!g_spawn_check_wait_status(status, nullptr))
        throw std::runtime_error("ffmpeg failed for " + job.service.get_display_name() + ":\n" + output);
}

}

uint32_t get_audio_bit_rate(AudioCodec codec)
{
    switch (codec)
    {
    case AudioCodec::AC3:
    case AudioCodec::EAC3: return 96000;
    case AudioCodec::AAC: return 64000;
    case AudioCodec::MP2: break;
    }
    return 128000;
}

const char* get_audio_encoder(AudioCodec codec)
{
    switch (codec)
    {
    case AudioCodec::AC3: return "ac3";
    case AudioCodec::EAC3: return "eac3";
    case AudioCodec::AAC: return "aac";
    case AudioCodec::MP2: break;
    }
    return "mp2";
}

uint32_t get_media_bit_rate(const ServicePlan& service)
{
    uint32_t rate = service.video == VideoCodec::MPEG2 ? 500000 : service.video == VideoCodec::NONE ? 0 : 300000;
    for (const AudioTrack& track : service.audio)
        rate += get_audio_bit_rate(track.codec);
    // Room for PES and packet headers and ffmpeg's own tables.
    return (rate * 3 / 2 + 100000) / 10000 * 10000;
}

std::vector<std::string> make_ffmpeg_arguments(const MediaJob& job, const std::string& name_file)
{
    const ServicePlan& service = job.service;
    std::string seconds = std::to_string(job.seconds);
    std::vector<std::string> args{"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    if (service.video != VideoCodec::NONE)
        args.insert(args.end(), {"-f", "lavfi", "-i", video_filter(job, name_file)});
    for (const AudioTrack& track : service.audio)
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                    "sine=frequency=" + std::to_string(track.tone_hz) + ":sample_rate=48000"});
    int input = 0;
    if (service.video != VideoCodec::NONE)
    {
        args.insert(args.end(), {"-map", std::to_string(input++) + ":v"});
        add_video_codec(args, service.video);
    }
    for (size_t i = 0; i < service.audio.size(); i++)
    {
        std::string stream = std::to_string(i);
        AudioCodec codec = service.audio[i].codec;
        args.insert(args.end(), {"-map", std::to_string(input++) + ":a", "-c:a:" + stream, get_audio_encoder(codec),
                                    "-b:a:" + stream, std::to_string(get_audio_bit_rate(codec) / 1000) + "k",
                                    "-ac:a:" + stream, "1"});
    }
    args.insert(args.end(), {"-t", seconds, "-fflags", "+bitexact", "-flags", "+bitexact", "-f", "mpegts",
                                "-muxrate", std::to_string(get_media_bit_rate(service)), "-mpegts_start_pid",
                                std::to_string(MEDIA_FIRST_PID), "-pcr_period", "30", job.output});
    return args;
}

void run_media_jobs(const std::vector<MediaJob>& jobs)
{
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::string failure;
    auto worker = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++)
            try
            {
                run_job(jobs[i]);
            }
            catch (const std::exception& e)
            {
                std::lock_guard<std::mutex> lock(mutex);
                failure = e.what();
            }
    };
    unsigned count = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < count; i++)
        threads.emplace_back(worker);
    for (std::thread& t : threads)
        t.join();
    if (!failure.empty())
        throw std::runtime_error(failure);
}
