#include "ring_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

RingBuffer::RingBuffer(size_t capacity) : storage(capacity)
{
}

bool RingBuffer::write(const uint8_t* data, size_t length)
{
    if (length > free_space())
    {
        return false;
    }
    size_t tail = (head + count) % storage.size();
    size_t first = std::min(length, storage.size() - tail);
    memcpy(&storage[tail], data, first);
    memcpy(&storage[0], data + first, length - first);
    count += length;
    return true;
}

size_t RingBuffer::read(uint8_t* data, size_t length)
{
    length = std::min(length, count);
    size_t first = std::min(length, storage.size() - head);
    memcpy(data, &storage[head], first);
    memcpy(data + first, &storage[0], length - first);
    head = (head + length) % storage.size();
    count -= length;
    return length;
}

void RingBuffer::flush()
{
    head = 0;
    count = 0;
    error = 0;
}

void RingBuffer::resize(size_t capacity)
{
    storage.assign(std::max<size_t>(capacity, 1), 0);
    flush();
}

long RingBuffer::read_or_error(uint8_t* data, size_t length)
{
    if (error != 0)
    {
        long result = error;
        flush();
        return result;
    }
    if (count == 0)
    {
        return -EWOULDBLOCK;
    }
    return (long)read(data, length);
}
