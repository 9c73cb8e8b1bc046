#include "dvb/demuxer.h"

#include "core/exception.h"
#include "core/i18n.h"

#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

Demuxer::Demuxer(const Glib::ustring& path) : fd(::open(path.c_str(), O_RDWR | O_NONBLOCK))
{
    if (!fd.is_open())
    {
        throw SystemException(_("Failed to open demux device"));
    }
    memset(&pfd, 0, sizeof(pfd));
    pfd.fd = fd.get();
    pfd.events = POLLIN | POLLPRI | POLLOUT;
}

Demuxer::~Demuxer()
{
    try
    {
        stop();
    }
    catch (const Exception&)
    {
        // Already logged when constructed; the descriptor goes anyway.
    }
}

void Demuxer::set_pes_filter(uint16_t pid, dmx_pes_type_t pes_type)
{
    dmx_pes_filter_params parameters;
    memset(&parameters, 0, sizeof(parameters));
    parameters.pid = pid;
    parameters.input = DMX_IN_FRONTEND;
    parameters.output = DMX_OUT_TS_TAP;
    parameters.pes_type = pes_type;
    parameters.flags = DMX_CHECK_CRC | DMX_IMMEDIATE_START;
    if (ioctl(fd.get(), DMX_SET_PES_FILTER, &parameters) < 0)
    {
        throw SystemException(_("Failed to set PES filter"));
    }
}

void Demuxer::set_filter(uint16_t pid, uint8_t table_id, uint8_t mask)
{
    g_debug("Demuxer::set_filter(%d,%d,%d)", pid, table_id, mask);
    dmx_sct_filter_params parameters;
    memset(&parameters, 0, sizeof(parameters));
    parameters.pid = pid;
    parameters.filter.filter[0] = table_id;
    parameters.filter.mask[0] = mask;
    parameters.timeout = 0;
    parameters.flags = DMX_CHECK_CRC | DMX_IMMEDIATE_START;
    if (ioctl(fd.get(), DMX_SET_FILTER, &parameters) < 0)
    {
        throw SystemException(_("Failed to set section filter for demuxer"));
    }
}

void Demuxer::stop()
{
    if (ioctl(fd.get(), DMX_STOP) < 0)
    {
        throw SystemException(_("Failed to stop demuxer"));
    }
}

bool Demuxer::poll(int timeout_ms)
{
    struct pollfd descriptors[2] = {pfd, {interrupt, POLLIN, 0}};
    const int result = ::poll(descriptors, interrupt >= 0 ? 2 : 1, timeout_ms);
    if (result == -1)
    {
        throw SystemException(_("Failed to poll"));
    }
    if (interrupt >= 0 && (descriptors[1].revents & POLLIN))
    {
        throw Exception(_("Interrupted"));
    }
    return descriptors[0].revents != 0;
}

int Demuxer::read(uint8_t* buffer, size_t count, int timeout_ms)
{
    if (!poll(timeout_ms))
    {
        throw TimeoutException(_("Read timeout"));
    }
    const ssize_t bytes_read = ::read(fd.get(), buffer, count);
    if (bytes_read == -1)
    {
        throw SystemException(_("Failed to read data from demuxer"));
    }
    return static_cast<int>(bytes_read);
}

void Demuxer::read_section(Buffer& buffer, int timeout_ms)
{
    uint8_t header[3];
    if (read(header, sizeof(header), timeout_ms) != 3)
    {
        throw Exception(_("Failed to read header"));
    }
    const int section_length = ((header[1] & 0x0F) << 8) | header[2];
    buffer.set_length(section_length + 3);
    memcpy(buffer.get_buffer(), header, sizeof(header));
    if (read(buffer.get_buffer() + 3, section_length, timeout_ms) != section_length)
    {
        throw Exception(_("Failed to read section"));
    }
    if (buffer.crc32() != 0)
    {
        throw Exception(_("CRC32 check failed"));
    }
}
