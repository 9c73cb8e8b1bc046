#ifndef QUIVA_SAMPLE_MUX_MEDIA_ENCODER_H
#define QUIVA_SAMPLE_MUX_MEDIA_ENCODER_H

#include <string>
#include <vector>

#include "tools/sample-mux/network_plan.h"

// Pictures and sound come from ffmpeg: a test pattern with the channel name
// drawn on it and one sine tone per audio track, muxed by ffmpeg into a
// constant-rate single-programme transport stream whose elementary streams
// start at PID 0x100 in the order video, audio tracks.

struct MediaJob
{
    ServicePlan service;
    bool atsc = false;
    double seconds = 0;
    std::string output;  // the .ts file ffmpeg writes
};

const uint16_t MEDIA_FIRST_PID = 0x100;
// Cells of the time code drawn across each picture (see time_code_filter):
// tenths of a second, so 204.7 s before it wraps.
const int SAMPLE_TIME_CODE_BITS = 11;

// The encoder's rate for a sound track, bits/s, and ffmpeg's encoder name.
uint32_t get_audio_bit_rate(AudioCodec codec);
const char* get_audio_encoder(AudioCodec codec);
// ffmpeg's mux rate for the service, bits/s.
uint32_t get_media_bit_rate(const ServicePlan& service);
// The ffmpeg command line for one job (the name goes through a text file next to the output).
std::vector<std::string> make_ffmpeg_arguments(const MediaJob& job, const std::string& name_file);
// Runs the jobs, several at a time; throws std::runtime_error with ffmpeg's
// output when one fails. Services without pictures or sound have no job.
void run_media_jobs(const std::vector<MediaJob>& jobs);

#endif
