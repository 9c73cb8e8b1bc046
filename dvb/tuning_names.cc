#include "dvb/tuning_names.h"

#include <linux/dvb/frontend.h>

// FEC_3_5 and FEC_9_10 come after FEC_AUTO in the kernel's enumeration;
// shipped scan tables use them on ordinary DVB-S and DVB-C lines.

const StringTable channels_conf_inversion_table[] = {
    {"INVERSION_OFF", INVERSION_OFF},
    {"INVERSION_ON", INVERSION_ON},
    {"INVERSION_AUTO", INVERSION_AUTO},
    {nullptr, 0}};

const StringTable channels_conf_bandwidth_table[] = {
    {"BANDWIDTH_8_MHZ", BANDWIDTH_8_MHZ},
    {"BANDWIDTH_7_MHZ", BANDWIDTH_7_MHZ},
    {"BANDWIDTH_6_MHZ", BANDWIDTH_6_MHZ},
    {"BANDWIDTH_5_MHZ", BANDWIDTH_5_MHZ},
    {"BANDWIDTH_10_MHZ", BANDWIDTH_10_MHZ},
    {"BANDWIDTH_1_712_MHZ", BANDWIDTH_1_712_MHZ},
    {"BANDWIDTH_AUTO", BANDWIDTH_AUTO},
    {nullptr, 0}};

const StringTable channels_conf_fec_table[] = {
    {"FEC_NONE", FEC_NONE},
    {"FEC_1_2", FEC_1_2},
    {"FEC_2_3", FEC_2_3},
    {"FEC_3_4", FEC_3_4},
    {"FEC_4_5", FEC_4_5},
    {"FEC_5_6", FEC_5_6},
    {"FEC_6_7", FEC_6_7},
    {"FEC_7_8", FEC_7_8},
    {"FEC_8_9", FEC_8_9},
    {"FEC_AUTO", FEC_AUTO},
    {"FEC_3_5", FEC_3_5},
    {"FEC_9_10", FEC_9_10},
    {nullptr, 0}};

// The ATSC zapping tool writes "8VSB" and "16VSB" rather than the
// enumerator names, so both spellings are accepted.
const StringTable channels_conf_modulation_table[] = {
    {"QPSK", QPSK},
    {"QAM_16", QAM_16},
    {"QAM_32", QAM_32},
    {"QAM_64", QAM_64},
    {"QAM_128", QAM_128},
    {"QAM_256", QAM_256},
    {"QAM_AUTO", QAM_AUTO},
    {"VSB_8", VSB_8},
    {"VSB_16", VSB_16},
    {"8VSB", VSB_8},
    {"16VSB", VSB_16},
    {"PSK_8", PSK_8},
    {"APSK_16", APSK_16},
    {"APSK_32", APSK_32},
    {nullptr, 0}};

const StringTable channels_conf_transmission_mode_table[] = {
    {"TRANSMISSION_MODE_2K", TRANSMISSION_MODE_2K},
    {"TRANSMISSION_MODE_8K", TRANSMISSION_MODE_8K},
    {"TRANSMISSION_MODE_1K", TRANSMISSION_MODE_1K},
    {"TRANSMISSION_MODE_4K", TRANSMISSION_MODE_4K},
    {"TRANSMISSION_MODE_16K", TRANSMISSION_MODE_16K},
    {"TRANSMISSION_MODE_32K", TRANSMISSION_MODE_32K},
    {"TRANSMISSION_MODE_AUTO", TRANSMISSION_MODE_AUTO},
    {nullptr, 0}};

const StringTable channels_conf_guard_interval_table[] = {
    {"GUARD_INTERVAL_1_32", GUARD_INTERVAL_1_32},
    {"GUARD_INTERVAL_1_16", GUARD_INTERVAL_1_16},
    {"GUARD_INTERVAL_1_8", GUARD_INTERVAL_1_8},
    {"GUARD_INTERVAL_1_4", GUARD_INTERVAL_1_4},
    {"GUARD_INTERVAL_1_128", GUARD_INTERVAL_1_128},
    {"GUARD_INTERVAL_19_128", GUARD_INTERVAL_19_128},
    {"GUARD_INTERVAL_19_256", GUARD_INTERVAL_19_256},
    {"GUARD_INTERVAL_AUTO", GUARD_INTERVAL_AUTO},
    {nullptr, 0}};

const StringTable channels_conf_hierarchy_table[] = {
    {"HIERARCHY_NONE", HIERARCHY_NONE},
    {"HIERARCHY_1", HIERARCHY_1},
    {"HIERARCHY_2", HIERARCHY_2},
    {"HIERARCHY_4", HIERARCHY_4},
    {"HIERARCHY_AUTO", HIERARCHY_AUTO},
    {nullptr, 0}};

const StringTable channels_conf_rolloff_table[] = {
    {"ROLLOFF_35", ROLLOFF_35},
    {"ROLLOFF_25", ROLLOFF_25},
    {"ROLLOFF_20", ROLLOFF_20},
    {"ROLLOFF_AUTO", ROLLOFF_AUTO},
    {nullptr, 0}};

const StringTable channels_conf_pilot_table[] = {
    {"PILOT_ON", PILOT_ON},
    {"PILOT_OFF", PILOT_OFF},
    {"PILOT_AUTO", PILOT_AUTO},
    {nullptr, 0}};

const StringTable channels_conf_polarisation_table[] = {
    {"h", 0},
    {"v", 1},
    {nullptr, 0}};

const StringTable initial_tuning_file_bandwidth_table[] = {
    {"8MHz", BANDWIDTH_8_MHZ},
    {"7MHz", BANDWIDTH_7_MHZ},
    {"6MHz", BANDWIDTH_6_MHZ},
    {"5MHz", BANDWIDTH_5_MHZ},
    {"10MHz", BANDWIDTH_10_MHZ},
    {"1.712MHz", BANDWIDTH_1_712_MHZ},
    {"AUTO", BANDWIDTH_AUTO},
    {nullptr, 0}};

const StringTable initial_tuning_file_fec_table[] = {
    {"NONE", FEC_NONE},
    {"1/2", FEC_1_2},
    {"2/3", FEC_2_3},
    {"3/4", FEC_3_4},
    {"4/5", FEC_4_5},
    {"5/6", FEC_5_6},
    {"6/7", FEC_6_7},
    {"7/8", FEC_7_8},
    {"8/9", FEC_8_9},
    {"AUTO", FEC_AUTO},
    {"3/5", FEC_3_5},
    {"9/10", FEC_9_10},
    {nullptr, 0}};

const StringTable initial_tuning_file_modulation_table[] = {
    {"QPSK", QPSK},
    {"QAM16", QAM_16},
    {"QAM32", QAM_32},
    {"QAM64", QAM_64},
    {"QAM128", QAM_128},
    {"QAM256", QAM_256},
    {"AUTO", QAM_AUTO},
    {"8VSB", VSB_8},
    {"16VSB", VSB_16},
    {"8PSK", PSK_8},
    {"16APSK", APSK_16},
    {"32APSK", APSK_32},
    {nullptr, 0}};

const StringTable initial_tuning_file_transmission_mode_table[] = {
    {"2k", TRANSMISSION_MODE_2K},
    {"8k", TRANSMISSION_MODE_8K},
    {"1k", TRANSMISSION_MODE_1K},
    {"4k", TRANSMISSION_MODE_4K},
    {"16k", TRANSMISSION_MODE_16K},
    {"32k", TRANSMISSION_MODE_32K},
    {"AUTO", TRANSMISSION_MODE_AUTO},
    {nullptr, 0}};

const StringTable initial_tuning_file_guard_interval_table[] = {
    {"1/32", GUARD_INTERVAL_1_32},
    {"1/16", GUARD_INTERVAL_1_16},
    {"1/8", GUARD_INTERVAL_1_8},
    {"1/4", GUARD_INTERVAL_1_4},
    {"1/128", GUARD_INTERVAL_1_128},
    {"19/128", GUARD_INTERVAL_19_128},
    {"19/256", GUARD_INTERVAL_19_256},
    {"AUTO", GUARD_INTERVAL_AUTO},
    {nullptr, 0}};

const StringTable initial_tuning_file_hierarchy_table[] = {
    {"NONE", HIERARCHY_NONE},
    {"1", HIERARCHY_1},
    {"2", HIERARCHY_2},
    {"4", HIERARCHY_4},
    {"AUTO", HIERARCHY_AUTO},
    {nullptr, 0}};

// The roll-off in percent, as the v5 tools write it, or as a factor.
const StringTable initial_tuning_file_rolloff_table[] = {
    {"35", ROLLOFF_35},
    {"25", ROLLOFF_25},
    {"20", ROLLOFF_20},
    {"0.35", ROLLOFF_35},
    {"0.25", ROLLOFF_25},
    {"0.20", ROLLOFF_20},
    {"AUTO", ROLLOFF_AUTO},
    {nullptr, 0}};

// Circular right counts as vertical, circular left as horizontal.
const StringTable initial_tuning_file_polarisation_table[] = {
    {"V", 1},
    {"R", 1},
    {"H", 0},
    {"L", 0},
    {nullptr, 0}};

const StringTable dvbv5_inversion_table[] = {
    {"OFF", INVERSION_OFF},
    {"ON", INVERSION_ON},
    {"AUTO", INVERSION_AUTO},
    {nullptr, 0}};

// BANDWIDTH_HZ is a number; 0 leaves the bandwidth to the tuner.
const StringTable dvbv5_bandwidth_table[] = {
    {"8000000", BANDWIDTH_8_MHZ},
    {"7000000", BANDWIDTH_7_MHZ},
    {"6000000", BANDWIDTH_6_MHZ},
    {"5000000", BANDWIDTH_5_MHZ},
    {"10000000", BANDWIDTH_10_MHZ},
    {"1712000", BANDWIDTH_1_712_MHZ},
    {"0", BANDWIDTH_AUTO},
    {nullptr, 0}};

const StringTable dvbv5_modulation_table[] = {
    {"QPSK", QPSK},
    {"QAM/16", QAM_16},
    {"QAM/32", QAM_32},
    {"QAM/64", QAM_64},
    {"QAM/128", QAM_128},
    {"QAM/256", QAM_256},
    {"QAM/AUTO", QAM_AUTO},
    {"VSB/8", VSB_8},
    {"VSB/16", VSB_16},
    {"PSK/8", PSK_8},
    {"APSK/16", APSK_16},
    {"APSK/32", APSK_32},
    {nullptr, 0}};

const StringTable dvbv5_transmission_mode_table[] = {
    {"2K", TRANSMISSION_MODE_2K},
    {"8K", TRANSMISSION_MODE_8K},
    {"1K", TRANSMISSION_MODE_1K},
    {"4K", TRANSMISSION_MODE_4K},
    {"16K", TRANSMISSION_MODE_16K},
    {"32K", TRANSMISSION_MODE_32K},
    {"AUTO", TRANSMISSION_MODE_AUTO},
    {nullptr, 0}};

const StringTable dvbv5_polarisation_table[] = {
    {"HORIZONTAL", 0},
    {"VERTICAL", 1},
    {"LEFT", 0},
    {"RIGHT", 1},
    {nullptr, 0}};

const StringTable dvbv5_pilot_table[] = {
    {"ON", PILOT_ON},
    {"OFF", PILOT_OFF},
    {"AUTO", PILOT_AUTO},
    {nullptr, 0}};
