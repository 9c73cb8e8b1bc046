#ifndef QUIVA_DVB_DEMUXER_H
#define QUIVA_DVB_DEMUXER_H

#include "dvb/buffer.h"
#include "dvb/file_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <glibmm/ustring.h>
#include <linux/dvb/dmx.h>
#include <poll.h>

// One open descriptor of a demultiplexer device (the adapter folder followed
// by "/demux0"), carrying either one PES filter that routes packets to the
// dvr device or one section filter read through read_section. Used by one
// thread at a time. Every failure throws at once; nothing is retried.
class Demuxer
{
public:
    // Opens read-write, non-blocking; SystemException "Failed to open demux
    // device".
    explicit Demuxer(const Glib::ustring& path);
    // Stops the filter; the descriptor closes with its owner.
    ~Demuxer();
    Demuxer(const Demuxer&) = delete;
    Demuxer& operator=(const Demuxer&) = delete;

    // Packets of pid to the dvr device, started at once.
    void set_pes_filter(uint16_t pid, dmx_pes_type_t pes_type);
    // Sections on pid whose first byte matches table_id under mask (0 passes
    // every table, 0xFE two adjacent ids); no kernel time-out.
    void set_filter(uint16_t pid, uint8_t table_id, uint8_t mask);
    void stop();

    int get_fd() const { return fd.get(); }
    // A descriptor that, once readable, ends every later wait at once with
    // Exception "Interrupted" (a scan being stopped); -1 for none.
    void set_interrupt(int interrupt_fd) { interrupt = interrupt_fd; }
    // Whether the descriptor became ready within timeout_ms.
    bool poll(int timeout_ms);
    // One read() of at most count bytes after waiting timeout_ms;
    // TimeoutException "Read timeout" when nothing came.
    int read(uint8_t* buffer, size_t count, int timeout_ms);
    // One whole section into buffer: the 3-byte header within timeout_ms,
    // the body within timeout_ms again, then the CRC checked. After a
    // failure the buffer holds a partial section and the demuxer stays open.
    void read_section(Buffer& buffer, int timeout_ms);

private:
    FileDescriptor fd;
    struct pollfd pfd;
    int interrupt = -1;
};

#endif
