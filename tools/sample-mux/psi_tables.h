#ifndef QUIVA_SAMPLE_MUX_PSI_TABLES_H
#define QUIVA_SAMPLE_MUX_PSI_TABLES_H

#include "tools/sample-mux/bytes.h"
#include "tools/sample-mux/network_plan.h"

// PAT and PMT of a transponder (ISO/IEC 13818-1), built with libdvbpsi.
// ATSC PMTs use the ATSC stream type for AC-3 (0x81), DVB ones stream type
// 0x06 with an AC-3 descriptor.
Sections make_pat_sections(const TransponderPlan& transponder);
Sections make_pmt_sections(const ServicePlan& service, bool atsc);

// ISO/IEC 13818-1 stream types the PMTs use.
uint8_t get_video_stream_type(VideoCodec codec);
uint8_t get_audio_stream_type(AudioCodec codec, bool atsc);

#endif
