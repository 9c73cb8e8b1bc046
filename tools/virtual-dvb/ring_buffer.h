#ifndef QUIVA_VIRTUAL_DVB_RING_BUFFER_H
#define QUIVA_VIRTUAL_DVB_RING_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <vector>

// The byte FIFO behind every demux filter and dvr0, like the kernel's
// dvb_ringbuffer: a write that does not fit is refused whole, and a pending
// error (EOVERFLOW, ETIMEDOUT) is reported once, flushing the data.
class RingBuffer
{
public:
    explicit RingBuffer(size_t capacity);

    bool write(const uint8_t* data, size_t length);
    size_t read(uint8_t* data, size_t length);
    // A device read that does not wait: the pending error once (flushing),
    // -EWOULDBLOCK when empty, else the bytes read.
    long read_or_error(uint8_t* data, size_t length);
    void flush();
    void resize(size_t capacity);

    size_t available() const { return count; }
    size_t free_space() const { return storage.size() - count; }
    size_t capacity() const { return storage.size(); }
    bool empty() const { return count == 0; }

    int error = 0;

private:
    std::vector<uint8_t> storage;
    size_t head = 0;
    size_t count = 0;
};

#endif
