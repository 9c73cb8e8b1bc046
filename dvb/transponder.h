#ifndef QUIVA_DVB_TRANSPONDER_H
#define QUIVA_DVB_TRANSPONDER_H

#include <linux/dvb/frontend.h>

// Tuning parameters of one transponder. Frequencies are in kHz for DVB-S
// and DVB-S2 (the satellite frequency) and in Hz otherwise. The members of
// dvb_frontend_parameters hold what the first generation has; DVB-T2 uses
// the ofdm members too (the kernel's enumerations name its bandwidths,
// modes, guard intervals and QAM-256) and DVB-S2 the qpsk ones, with the
// satellite modulation, roll-off and pilot beside them.
class Transponder
{
public:
    Transponder();

    fe_type_t frontend_type; // the family: FE_OFDM for DVB-T and DVB-T2
    struct dvb_frontend_parameters frontend_parameters;
    int polarisation; // satellite only: 0 horizontal, 1 vertical
    // Satellite only; DVB-S is always QPSK with roll-off 0.35.
    fe_modulation_t satellite_modulation;
    fe_rolloff_t rolloff;
    fe_pilot_t pilot;
    // DVB-T2 PLP id or DVB-S2 input stream id; NO_STREAM_ID_FILTER for none.
    unsigned int stream_id;
    // DVB-S2: the Gold code of the physical layer scrambling, 0 (the
    // standard's default) unless a multistream transponder names another.
    unsigned int scrambling_sequence_index;
    // The stream the tuner delivers: the stream id, 0 for none.
    unsigned int get_stream() const;

    // SYS_DVBT2, SYS_DVBS ...: set explicitly, or else the first generation
    // of frontend_type; for the ATSC family SYS_ATSC with a VSB modulation,
    // SYS_DVBC_ANNEX_B (North American cable) with any other.
    fe_delivery_system_t get_delivery_system() const;
    // Sets the system and the family it belongs to; Exception "Unknown
    // frontend type" for a system Quiva does not tune.
    void set_delivery_system(fe_delivery_system_t system);

    // Same transponder: equal frequency, delivery system and stream id (none
    // counts as the default stream 0),
    // plus, judged by the family of the argument, bandwidth (DVB-T),
    // modulation (DVB-C, ATSC) or polarisation (DVB-S).
    bool operator==(const Transponder& transponder) const;
    bool operator!=(const Transponder& transponder) const { return !(*this == transponder); }
    // The member the rule compares besides the frequency when judged by
    // type, read as its bytes whatever system this transponder is of; false
    // for a type that is never equal.
    bool get_compared_member(fe_type_t type, int& member) const;

private:
    fe_delivery_system_t delivery_system; // SYS_UNDEFINED: from frontend_type
};

#endif
