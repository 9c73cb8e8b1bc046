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
    {nullptr, 0}};

const StringTable channels_conf_transmission_mode_table[] = {
    {"TRANSMISSION_MODE_2K", TRANSMISSION_MODE_2K},
    {"TRANSMISSION_MODE_8K", TRANSMISSION_MODE_8K},
    {"TRANSMISSION_MODE_AUTO", TRANSMISSION_MODE_AUTO},
    {nullptr, 0}};

const StringTable channels_conf_guard_interval_table[] = {
    {"GUARD_INTERVAL_1_32", GUARD_INTERVAL_1_32},
    {"GUARD_INTERVAL_1_16", GUARD_INTERVAL_1_16},
    {"GUARD_INTERVAL_1_8", GUARD_INTERVAL_1_8},
    {"GUARD_INTERVAL_1_4", GUARD_INTERVAL_1_4},
    {"GUARD_INTERVAL_AUTO", GUARD_INTERVAL_AUTO},
    {nullptr, 0}};

const StringTable channels_conf_hierarchy_table[] = {
    {"HIERARCHY_NONE", HIERARCHY_NONE},
    {"HIERARCHY_1", HIERARCHY_1},
    {"HIERARCHY_2", HIERARCHY_2},
    {"HIERARCHY_4", HIERARCHY_4},
    {"HIERARCHY_AUTO", HIERARCHY_AUTO},
    {nullptr, 0}};

const StringTable channels_conf_polarisation_table[] = {
    {"h", 0},
    {"v", 1},
    {nullptr, 0}};

const StringTable initial_tuning_file_bandwidth_table[] = {
    {"8MHz", BANDWIDTH_8_MHZ},
    {"7MHz", BANDWIDTH_7_MHZ},
    {"6MHz", BANDWIDTH_6_MHZ},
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
    {nullptr, 0}};

const StringTable initial_tuning_file_transmission_mode_table[] = {
    {"2k", TRANSMISSION_MODE_2K},
    {"8k", TRANSMISSION_MODE_8K},
    {"AUTO", TRANSMISSION_MODE_AUTO},
    {nullptr, 0}};

const StringTable initial_tuning_file_guard_interval_table[] = {
    {"1/32", GUARD_INTERVAL_1_32},
    {"1/16", GUARD_INTERVAL_1_16},
    {"1/8", GUARD_INTERVAL_1_8},
    {"1/4", GUARD_INTERVAL_1_4},
    {"AUTO", GUARD_INTERVAL_AUTO},
    {nullptr, 0}};

const StringTable initial_tuning_file_hierarchy_table[] = {
    {"NONE", HIERARCHY_NONE},
    {"1", HIERARCHY_1},
    {"2", HIERARCHY_2},
    {"4", HIERARCHY_4},
    {"AUTO", HIERARCHY_AUTO},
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
    {nullptr, 0}};

const StringTable dvbv5_transmission_mode_table[] = {
    {"2K", TRANSMISSION_MODE_2K},
    {"8K", TRANSMISSION_MODE_8K},
    {"AUTO", TRANSMISSION_MODE_AUTO},
    {nullptr, 0}};

const StringTable dvbv5_polarisation_table[] = {
    {"HORIZONTAL", 0},
    {"VERTICAL", 1},
    {"LEFT", 0},
    {"RIGHT", 1},
    {nullptr, 0}};
