#include "frontend_device.h"

#include "clock.h"
#include "transponder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace
{

// The kernel's ring of MAX_EVENT (8) slots keeps one free: 7 events.
const size_t MAX_EVENTS = 7;
const uint32_t LOF_LOW_KHZ = 9750000;
const uint32_t LOF_HIGH_KHZ = 10600000;
const fe_status_t LOCKED = fe_status_t(FE_HAS_SIGNAL | FE_HAS_CARRIER | FE_HAS_VITERBI | FE_HAS_SYNC | FE_HAS_LOCK);

// As the kernel's int: a system without a type gets 4, none of the four,
// which fe_type_t itself cannot hold.
unsigned int type_of(DeliverySystem system)
{
    switch (system)
    {
    case DeliverySystem::DVB_S:
    case DeliverySystem::DVB_S2: return FE_QPSK;
    case DeliverySystem::DVB_C: return FE_QAM;
    case DeliverySystem::DVB_T:
    case DeliverySystem::DVB_T2: return FE_OFDM;
    case DeliverySystem::ATSC: return FE_ATSC;
    default: return 4;
    }
}

// Fields compare equal when either side leaves them to the tuner.
bool same(int requested, int configured, int automatic)
{
    return requested == automatic || configured == automatic || requested == configured;
}

bool near(uint32_t a, uint32_t b, uint32_t tolerance)
{
    return (a > b ? a - b : b - a) <= tolerance;
}

template <typename T> void put(void* out, T value)
{
    memcpy(out, &value, sizeof value);
}

}

FrontendDevice::FrontendDevice(const AdapterConfig& adapter, std::vector<Transponder*> list)
    : config(adapter), transponders(std::move(list))
{
}

int FrontendDevice::get_info(dvb_frontend_info& info) const
{
    struct Limits
    {
        DeliverySystem system;
        uint32_t frequency_min, frequency_max, frequency_stepsize, symbol_rate_min, symbol_rate_max;
        unsigned caps;
    };
    // DVB-T also stands for the types that are none of the four.
    static const Limits limits[] = {
        { DeliverySystem::DVB_S, 950000, 2150000, 125, 1000000, 45000000, FE_CAN_QPSK },
        { DeliverySystem::DVB_C, 47000000, 862000000, 62500, 870000, 7200000,
            FE_CAN_QAM_16 | FE_CAN_QAM_32 | FE_CAN_QAM_64 | FE_CAN_QAM_128 | FE_CAN_QAM_256 | FE_CAN_QAM_AUTO },
        { DeliverySystem::ATSC, 54000000, 858000000, 62500, 0, 0, FE_CAN_8VSB | FE_CAN_QAM_64 | FE_CAN_QAM_256 },
        { DeliverySystem::DVB_T, 51000000, 858000000, 166667, 0, 0,
            FE_CAN_QPSK | FE_CAN_QAM_16 | FE_CAN_QAM_64 | FE_CAN_QAM_AUTO | FE_CAN_TRANSMISSION_MODE_AUTO
                | FE_CAN_GUARD_INTERVAL_AUTO | FE_CAN_HIERARCHY_AUTO | FE_CAN_BANDWIDTH_AUTO },
    };
    const Limits* l = &limits[3];
    for (const Limits& candidate : limits)
    {
        if (candidate.system == config.type || (is_satellite(config.type) && is_satellite(candidate.system)))
        {
            l = &candidate;
        }
    }
    memset(&info, 0, sizeof info);
    strncpy(info.name, config.name.c_str(), sizeof info.name - 1);
    const unsigned int type = type_of(config.type);
    static_assert(sizeof type == sizeof info.type, "the kernel's enum is an int");
    memcpy(&info.type, &type, sizeof type);
    info.frequency_min = l->frequency_min;
    info.frequency_max = l->frequency_max;
    info.frequency_stepsize = l->frequency_stepsize;
    info.symbol_rate_min = l->symbol_rate_min;
    info.symbol_rate_max = l->symbol_rate_max;
    unsigned second_generation = config.type == DeliverySystem::DVB_T2 || config.type == DeliverySystem::DVB_S2
        ? FE_CAN_2G_MODULATION | FE_CAN_MULTISTREAM : 0;
    info.caps = fe_caps(FE_CAN_INVERSION_AUTO | FE_CAN_FEC_AUTO | FE_CAN_RECOVER | l->caps | second_generation);
    return 0;
}

int FrontendDevice::ioctl(unsigned int command, uintptr_t arg, const void* in, void* out, bool writable)
{
    if (!writable && (_IOC_DIR(command) != _IOC_READ || command == FE_GET_EVENT
        || command == FE_DISEQC_RECV_SLAVE_REPLY))
    {
        return -EPERM;
    }
    Transponder* heard = (status & FE_HAS_SIGNAL) ? match : nullptr;
    switch (command)
    {
    case FE_GET_INFO:
        return get_info(*static_cast<dvb_frontend_info*>(out));
    case FE_SET_FRONTEND:
    {
        TuneRequest legacy;
        memcpy(&legacy.legacy, in, sizeof legacy.legacy);
        legacy.system = get_legacy_system();
        return tune(legacy);
    }
    case FE_GET_FRONTEND:
        read_parameters(*static_cast<dvb_frontend_parameters*>(out));
        return 0;
    case FE_READ_STATUS:
        put<fe_status_t>(out, status);
        return 0;
    case FE_READ_SIGNAL_STRENGTH:
        put<uint16_t>(out, heard == nullptr ? 0
            : signal_override >= 0 ? (uint16_t)signal_override : heard->config.signal_strength);
        return 0;
    case FE_READ_SNR:
        put<uint16_t>(out, heard == nullptr ? 0 : heard->config.snr);
        return 0;
    case FE_READ_BER:
        // Bit errors counted since the previous read, as many demodulators
        // report them.
        put<uint32_t>(out, heard == nullptr ? 0 : bit_errors);
        bit_errors = 0;
        return 0;
    case FE_READ_UNCORRECTED_BLOCKS:
        put<uint32_t>(out, uncorrected);
        return 0;
    case FE_SET_FRONTEND_TUNE_MODE:
        return 0;
    case FE_SET_TONE:
    case FE_SET_VOLTAGE:
    case FE_DISEQC_SEND_BURST:
    case FE_DISEQC_SEND_MASTER_CMD:
    case FE_ENABLE_HIGH_LNB_VOLTAGE:
    case FE_DISEQC_RESET_OVERLOAD:
    case FE_DISEQC_RECV_SLAVE_REPLY:
    case FE_DISHNETWORK_SEND_LEGACY_CMD:
        return set_sec(command, arg, in);
    default:
        return -ENOTTY;
    }
}

uint32_t FrontendDevice::get_legacy_system() const
{
    switch (config.type)
    {
    case DeliverySystem::DVB_T:
    case DeliverySystem::DVB_T2: return SYS_DVBT;
    case DeliverySystem::DVB_S:
    case DeliverySystem::DVB_S2: return SYS_DVBS;
    case DeliverySystem::DVB_C: return SYS_DVBC_ANNEX_A;
    case DeliverySystem::ATSC: return SYS_ATSC;
    default: return SYS_UNDEFINED;
    }
}

int FrontendDevice::tune(const TuneRequest& tuning)
{
    request = tuning;
    tune(now_us());
    committed_since_tune = false;
    return 0;
}

int FrontendDevice::set_sec(unsigned int command, uintptr_t arg, const void* in)
{
    if (!is_satellite(config.type))
    {
        return -EOPNOTSUPP;
    }
    switch (command)
    {
    case FE_SET_TONE:
        if (arg != SEC_TONE_ON && arg != SEC_TONE_OFF)
        {
            return -EINVAL;
        }
        tone = fe_sec_tone_mode_t(arg);
        break;
    case FE_SET_VOLTAGE:
        if (arg > SEC_VOLTAGE_OFF)
        {
            return -EINVAL;
        }
        voltage = fe_sec_voltage_t(arg);
        break;
    case FE_DISEQC_SEND_BURST:
        if (arg != SEC_MINI_A && arg != SEC_MINI_B)
        {
            return -EINVAL;
        }
        // Behind a DiSEqC switch the burst that follows a committed command
        // only serves older toneburst switches: the position stands.
        if (!committed_since_tune)
        {
            satellite = arg == SEC_MINI_A ? 0 : 1;
        }
        break;
    case FE_DISEQC_SEND_MASTER_CMD:
    {
        const auto* message = static_cast<const dvb_diseqc_master_cmd*>(in);
        if (message->msg_len < 3 || message->msg_len > 6)
        {
            return -EINVAL;
        }
        // Committed switch command: framing E0..E3, any address, 0x38, then
        // option and position bits above band and polarisation.
        if (message->msg_len >= 4 && (message->msg[0] & 0xFC) == 0xE0 && message->msg[2] == 0x38)
        {
            satellite = (message->msg[3] >> 2) & 3;
            committed_since_tune = true;
        }
        break;
    }
    case FE_ENABLE_HIGH_LNB_VOLTAGE:
    case FE_DISEQC_RESET_OVERLOAD:
        return 0;
    default:
        return -EOPNOTSUPP;  // no slave replies, no legacy commands
    }
    // A real LNB answers a new band or polarisation with a new signal.
    if (tuned)
    {
        tune(now_us());
    }
    return 0;
}

void FrontendDevice::tune(int64_t now)
{
    tuned = true;
    events.clear();
    event_overflow = false;
    status = fe_status_t(0);
    push_event();
    match = find_match();
    int delay_ms = 100;
    if (match != nullptr)
    {
        delay_ms = match->config.lock_delay_ms;
    }
    else
    {
        for (Transponder* t : transponders)
        {
            delay_ms = std::max(delay_ms, t->config.lock_delay_ms);
        }
    }
    lock_at = now + (int64_t)delay_ms * 1000;
}

void FrontendDevice::update(int64_t now)
{
    if (lock_at == 0 || now < lock_at)
    {
        return;
    }
    lock_at = 0;
    if (match == nullptr)
    {
        set_status(FE_TIMEDOUT);
    }
    else if (lock_forced_off)
    {
        set_status(FE_HAS_SIGNAL);
    }
    else
    {
        set_status(corrupt_percent >= 100 ? fe_status_t(FE_HAS_SIGNAL | FE_HAS_CARRIER) : LOCKED);
    }
}

void FrontendDevice::follow_signal(int64_t now)
{
    if (lock_at == 0 && tuned)
    {
        lock_at = now;
        update(now);
    }
}

void FrontendDevice::force_lock(bool on, int64_t now)
{
    lock_forced_off = !on;
    follow_signal(now);
}

void FrontendDevice::set_corruption(int percent, int64_t now)
{
    corrupt_percent = percent;
    follow_signal(now);
}

uint32_t FrontendDevice::system_of(const TransponderConfig& t) const
{
    return t.delivery_system != SYS_UNDEFINED ? (uint32_t)t.delivery_system : get_legacy_system();
}

// Without a stream id the demodulator takes the multiplex's first PLP or
// input stream; with one, only a multiplex that carries it. A transponder
// configured without one carries a single stream, whatever its id.
Transponder* FrontendDevice::find_match() const
{
    if (config.type == DeliverySystem::UNSUPPORTED || config.type == DeliverySystem::BROKEN)
    {
        return nullptr;
    }
    Transponder* first = nullptr;
    for (Transponder* t : transponders)
    {
        if (!matches(t->config))
        {
            continue;
        }
        uint32_t id = t->config.stream_id;
        if (request.stream_id != NO_STREAM_ID_FILTER && (id == NO_STREAM_ID_FILTER || id == request.stream_id))
        {
            return t;
        }
        if (request.stream_id == NO_STREAM_ID_FILTER && (first == nullptr || id < first->config.stream_id))
        {
            first = t;
        }
    }
    return first;
}

// The carrier: a multiplex of another delivery system is noise to the
// demodulator (DVB-T2 tuned as DVB-T does not lock, as on air).
bool FrontendDevice::matches(const TransponderConfig& t) const
{
    const dvb_frontend_parameters& r = request.legacy;
    if (system_of(t) != request.system)
    {
        return false;
    }
    switch (config.type)
    {
    case DeliverySystem::DVB_T:
    case DeliverySystem::DVB_T2:
        // The demodulator reads constellation, code rates, mode, guard
        // interval and hierarchy from the signal (TPS, L1 signalling).
        return near(r.frequency, t.frequency, 500000) && same(r.u.ofdm.bandwidth, t.bandwidth, BANDWIDTH_AUTO);
    case DeliverySystem::DVB_C:
        return near(r.frequency, t.frequency, 500000)
            && (t.symbol_rate == 0 || near(r.u.qam.symbol_rate, t.symbol_rate, t.symbol_rate / 200))
            && same(r.u.qam.modulation, t.modulation, QAM_AUTO)
            && same(r.u.qam.fec_inner, t.fec_inner, FEC_AUTO);
    case DeliverySystem::ATSC:
        return near(r.frequency, t.frequency, 500000)
            && same(r.u.vsb.modulation, t.modulation == QAM_AUTO ? VSB_8 : t.modulation, QAM_AUTO);
    case DeliverySystem::DVB_S:
    case DeliverySystem::DVB_S2:
        return matches_satellite(t);
    default:
        return false;
    }
}

bool FrontendDevice::matches_satellite(const TransponderConfig& t) const
{
    if (voltage == SEC_VOLTAGE_OFF)
    {
        return false;
    }
    // The LNB mixes the satellite band with its local oscillator; the tuner
    // only sees the difference, so a transponder below the oscillator
    // (an inverted band) is found at the same intermediate frequency.
    uint32_t oscillator = tone == SEC_TONE_ON ? LOF_HIGH_KHZ : LOF_LOW_KHZ;
    uint32_t intermediate = t.frequency > oscillator ? t.frequency - oscillator : oscillator - t.frequency;
    char polarisation = voltage == SEC_VOLTAGE_18 ? 'H' : 'V';
    const dvb_frontend_parameters& r = request.legacy;
    // A DVB-S2 demodulator needs the constellation and the scrambling code;
    // roll-off and pilots it finds.
    bool modulation = request.system != SYS_DVBS2 || (same((int)request.modulation, t.modulation, QAM_AUTO)
        && request.scrambling_sequence_index == t.scrambling_sequence_index);
    return near(r.frequency, intermediate, 2000) && polarisation == t.polarisation && satellite == t.satellite
        && (t.symbol_rate == 0 || near(r.u.qpsk.symbol_rate, t.symbol_rate, t.symbol_rate / 200))
        && same(r.u.qpsk.fec_inner, t.fec_inner, FEC_AUTO) && modulation;
}

void FrontendDevice::set_status(fe_status_t value)
{
    if (value != status)
    {
        status = value;
        push_event();
    }
}

void FrontendDevice::push_event()
{
    if (events.size() >= MAX_EVENTS)
    {
        event_overflow = true;  // like the kernel: lose the oldest, say so once
        events.pop_front();
    }
    dvb_frontend_event event {};
    event.status = status;
    read_parameters(event.parameters);
    events.push_back(event);
}

int FrontendDevice::pop_event(dvb_frontend_event& event)
{
    if (event_overflow)
    {
        event_overflow = false;
        return -EOVERFLOW;
    }
    if (events.empty())
    {
        return -EWOULDBLOCK;
    }
    event = events.front();
    events.pop_front();
    return 0;
}

void FrontendDevice::read_parameters(dvb_frontend_parameters& out) const
{
    out = get_found().legacy;
}

TuneRequest FrontendDevice::get_found() const
{
    TuneRequest out = request;
    if (!(status & FE_HAS_LOCK) || match == nullptr)
    {
        return out;
    }
    // With lock the tuner knows what the fields really are, whatever the
    // request said.
    const TransponderConfig& t = match->config;
    auto found = [](auto& field, int configured, int automatic) {
        if (configured != automatic)
        {
            field = std::remove_reference_t<decltype(field)>(configured);
        }
    };
    dvb_frontend_parameters& legacy = out.legacy;
    found(legacy.inversion, t.inversion, INVERSION_AUTO);
    if (is_terrestrial(config.type))
    {
        found(legacy.u.ofdm.bandwidth, t.bandwidth, BANDWIDTH_AUTO);
        found(legacy.u.ofdm.code_rate_HP, t.code_rate_HP, FEC_AUTO);
        found(legacy.u.ofdm.code_rate_LP, t.code_rate_LP, FEC_AUTO);
        found(legacy.u.ofdm.constellation, t.constellation, QAM_AUTO);
        found(legacy.u.ofdm.transmission_mode, t.transmission_mode, TRANSMISSION_MODE_AUTO);
        found(legacy.u.ofdm.guard_interval, t.guard_interval, GUARD_INTERVAL_AUTO);
        found(legacy.u.ofdm.hierarchy_information, t.hierarchy_information, HIERARCHY_AUTO);
    }
    else if (config.type == DeliverySystem::DVB_C)
    {
        found(legacy.u.qam.modulation, t.modulation, QAM_AUTO);
        found(legacy.u.qam.fec_inner, t.fec_inner, FEC_AUTO);
    }
    else if (is_satellite(config.type))
    {
        found(legacy.u.qpsk.fec_inner, t.fec_inner, FEC_AUTO);
        found(out.modulation, request.system == SYS_DVBS ? QPSK : t.modulation, QAM_AUTO);
        found(out.pilot, t.pilot, PILOT_AUTO);
        found(out.rolloff, request.system == SYS_DVBS ? ROLLOFF_35 : t.rolloff, ROLLOFF_AUTO);
    }
    found(out.stream_id, (int)t.stream_id, (int)NO_STREAM_ID_FILTER);
    out.scrambling_sequence_index = t.scrambling_sequence_index;
    return out;
}
