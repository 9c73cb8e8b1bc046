#ifndef QUIVA_DVB_TRANSPONDER_H
#define QUIVA_DVB_TRANSPONDER_H

#include <linux/dvb/frontend.h>

// Tuning parameters of one transponder, in DVB API v3 terms. Frequencies are
// in kHz for DVB-S (the satellite frequency) and in Hz otherwise.
class Transponder
{
public:
    Transponder();

    fe_type_t frontend_type;
    struct dvb_frontend_parameters frontend_parameters;
    int polarisation; // satellite only: 0 horizontal, 1 vertical

    // Same transponder, judged by the delivery system of the argument: equal
    // frequency plus bandwidth (DVB-T), modulation (DVB-C, ATSC) or
    // polarisation (DVB-S).
    bool operator==(const Transponder& transponder) const;
    bool operator!=(const Transponder& transponder) const { return !(*this == transponder); }
    // The member the rule compares besides the frequency when judged by
    // type, read as its bytes whatever system this transponder is of; false
    // for a type that is never equal.
    bool get_compared_member(fe_type_t type, int& member) const;
};

#endif
