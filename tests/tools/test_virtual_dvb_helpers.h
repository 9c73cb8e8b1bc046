#ifndef QUIVA_TESTS_TOOLS_TEST_VIRTUAL_DVB_HELPERS_H
#define QUIVA_TESTS_TOOLS_TEST_VIRTUAL_DVB_HELPERS_H

// Plain system calls on the virtual adapter's files, as a DVB application
// would make them on /dev/dvb.

#include "tests/support/transport_stream_builder.h"
#include "tests/support/virtual_adapter.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/dvb/dmx.h>
#include <linux/dvb/frontend.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

class Fd
{
public:
    Fd(const std::string& path, int flags) : fd(::open(path.c_str(), flags)), error(errno) {}
    ~Fd() { if (fd >= 0) ::close(fd); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    operator int() const { return fd; }
    bool ok() const { return fd >= 0; }
    int open_error() const { return error; }
    void close() { if (fd >= 0) ::close(fd); fd = -1; }

private:
    int fd;
    int error;
};

// errno of a failed call, 0 when it succeeded.
inline int error_of(int result)
{
    return result < 0 ? errno : 0;
}

inline int tune(int fd, uint32_t frequency, dvb_frontend_parameters parameters = {})
{
    parameters.frequency = frequency;
    return error_of(ioctl(fd, FE_SET_FRONTEND, &parameters));
}

inline dvb_frontend_parameters terrestrial(fe_bandwidth_t bandwidth = BANDWIDTH_AUTO)
{
    dvb_frontend_parameters p {};
    p.inversion = INVERSION_AUTO;
    p.u.ofdm.bandwidth = bandwidth;
    p.u.ofdm.code_rate_HP = FEC_AUTO;
    p.u.ofdm.code_rate_LP = FEC_AUTO;
    p.u.ofdm.constellation = QAM_AUTO;
    p.u.ofdm.transmission_mode = TRANSMISSION_MODE_AUTO;
    p.u.ofdm.guard_interval = GUARD_INTERVAL_AUTO;
    p.u.ofdm.hierarchy_information = HIERARCHY_AUTO;
    return p;
}

inline fe_status_t read_status(int fd)
{
    fe_status_t status = fe_status_t(0);
    EXPECT_EQ(0, ioctl(fd, FE_READ_STATUS, &status)) << strerror(errno);
    return status;
}

// Polls FE_READ_STATUS until lock or the time is up.
inline bool wait_for_lock(int fd, int timeout_ms = 2000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end)
    {
        if (read_status(fd) & FE_HAS_LOCK)
        {
            return true;
        }
        usleep(10000);
    }
    return false;
}

inline int set_section_filter(int fd, uint16_t pid, uint8_t table_id, uint8_t mask, uint32_t flags = DMX_IMMEDIATE_START,
    uint32_t timeout_ms = 0)
{
    dmx_sct_filter_params params {};
    params.pid = pid;
    params.filter.filter[0] = table_id;
    params.filter.mask[0] = mask;
    params.flags = flags;
    params.timeout = timeout_ms;
    return error_of(ioctl(fd, DMX_SET_FILTER, &params));
}

inline int set_tap_filter(int fd, uint16_t pid, dmx_output output = DMX_OUT_TS_TAP,
    dmx_pes_type_t pes_type = DMX_PES_OTHER)
{
    dmx_pes_filter_params params {};
    params.pid = pid;
    params.input = DMX_IN_FRONTEND;
    params.output = output;
    params.pes_type = pes_type;
    params.flags = DMX_IMMEDIATE_START;
    return error_of(ioctl(fd, DMX_SET_PES_FILTER, &params));
}

inline bool wait_readable(int fd, int timeout_ms)
{
    pollfd p = { fd, POLLIN, 0 };
    return ::poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN);
}

// One read after poll says there is data; the bytes, or empty on time-out.
inline Bytes read_after_poll(int fd, size_t count, int timeout_ms = 2000)
{
    if (!wait_readable(fd, timeout_ms))
    {
        return {};
    }
    Bytes data(count);
    ssize_t n = ::read(fd, data.data(), count);
    data.resize(n > 0 ? n : 0);
    return data;
}

// Reads fd as fast as it delivers for a while; the bytes it gave.
inline size_t bytes_read_within(int fd, int milliseconds)
{
    size_t total = 0;
    Bytes data(188 * 512);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (wait_readable(fd, 50))
        {
            ssize_t n = ::read(fd, data.data(), data.size());
            total += n > 0 ? n : 0;
        }
    }
    return total;
}

// What a shell command prints (stdout and stderr); status as from pclose.
inline std::string command_output(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
    {
        status = -1;
        return output;
    }
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    {
        output.append(buffer, n);
    }
    status = pclose(pipe);
    return output;
}

const uint16_t DemuxAllPids = 0x2000;  // a TS filter on every PID

// A mounted DVB-T adapter on one transponder at 578 MHz, ready to tune.
struct TunedAdapter
{
    TunedAdapter(const Bytes& stream, uint64_t bit_rate = 2000000, bool fast = false)
        : adapter(VirtualAdapterConfig().add_adapter("DVB-T", "Virtual T")
            .add_transponder("T1", "0", 578000000, "t1.ts", { { "bit_rate", std::to_string(bit_rate) },
                { "lock_delay_ms", "20" } }),
            { { "t1.ts", stream } }, fast),
          frontend(adapter.get_device(0, "frontend0"), O_RDWR | O_NONBLOCK)
    {
        EXPECT_TRUE(frontend.ok()) << strerror(frontend.open_error());
        EXPECT_EQ(0, tune(frontend, 578000000, terrestrial()));
        EXPECT_TRUE(wait_for_lock(frontend));
    }

    VirtualAdapter adapter;
    Fd frontend;
};

#endif
