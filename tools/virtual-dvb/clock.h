#ifndef QUIVA_VIRTUAL_DVB_CLOCK_H
#define QUIVA_VIRTUAL_DVB_CLOCK_H

#include <cstdint>
#include <time.h>

// Monotonic microseconds; every deadline of the adapter uses this scale.
inline int64_t now_us()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

#endif
