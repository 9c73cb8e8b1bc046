#ifndef QUIVA_DVB_TRANSPONDER_FACTORY_H
#define QUIVA_DVB_TRANSPONDER_FACTORY_H

#include <map>
#include <glibmm/ustring.h>
#include <linux/dvb/frontend.h>

#include "dvb/transponder.h"

// The delivery-system fields a transponder is built from.
enum class TuningField
{
    frequency,
    inversion,
    symbol_rate,
    fec_inner,
    modulation,
    polarisation,
    bandwidth,
    code_rate_hp,
    code_rate_lp,
    constellation,
    transmission_mode,
    guard_interval,
    hierarchy,
    rolloff,
    pilot,
    stream_id,
    scrambling_sequence_index
};

// Lower-case English name of the field for messages ("symbol rate").
const char* get_tuning_field_name(TuningField field);

// One entry of outside input: a line of a tuning file or channels.conf, a
// DVBv5 block, a delivery system descriptor, a database row. The reader
// knows where its fields are and how they are spelt; the factory knows
// which fields a delivery system has and which values they may take.
class TuningFields
{
public:
    virtual ~TuningFields() = default;
    // The field's number, or the enumeration value its name stands for;
    // false when the entry leaves the field out. A reader throws its own
    // Exception for a field it cannot read (an unknown name).
    virtual bool find(TuningField field, long long& value) const = 0;
    // The field and where it is, for messages: "frequency on line 3".
    virtual Glib::ustring describe(TuningField field) const = 0;
};

// The transponder of the delivery system with every field that system uses.
// Numbers (frequency, symbol rate) must lie within 0 to 2147483647, an
// enumeration must be one of the kernel's values for its field, the
// polarisation 0 (horizontal) or 1 (vertical). An absent enumeration means
// AUTO, an absent polarisation horizontal.
//
// Exception "Invalid %1: %2 is out of range" (the described field, the
// value), "Missing %1" for an absent number, "Unknown frontend type" for a
// type other than FE_QPSK, FE_QAM, FE_OFDM and FE_ATSC.
Transponder make_transponder(fe_type_t frontend_type, const TuningFields& fields);
// The same for any system Quiva tunes. DVB-T2 adds the stream id (PLP) to
// the DVB-T fields, DVB-S2 the modulation, roll-off, pilot, stream id and
// scrambling Gold code (0 to 262142) to the DVB-S ones; an absent stream id
// means none (NO_STREAM_ID_FILTER), an absent code 0.
Transponder make_transponder(fe_delivery_system_t system, const TuningFields& fields);

// Fields held as plain values, for readers that decode their entry whole
// (a delivery system descriptor). Fields not set are absent.
class TuningValues : public TuningFields
{
public:
    // where completes "frequency in %1" in messages.
    explicit TuningValues(const Glib::ustring& where) : where(where) {}

    void set(TuningField field, long long value) { values[field] = value; }
    bool find(TuningField field, long long& value) const override;
    Glib::ustring describe(TuningField field) const override;

private:
    Glib::ustring where;
    std::map<TuningField, long long> values;
};

#endif
