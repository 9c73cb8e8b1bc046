#ifndef QUIVA_DVB_SHARED_EPG_TEXTS_H
#define QUIVA_DVB_SHARED_EPG_TEXTS_H

#include <cstddef>
#include <string>

// A hold on one packed run of guide texts, kept once for every event whose
// texts are byte for byte the same: guides repeat a lot (series, repeats,
// one programme on several channels, the HD and SD versions of a channel).
// The bytes never change while held and stay valid as long as the hold.
//
// The pool is process-wide: EPG threads and the GUI thread make, copy and
// drop holds at once. It has a lock of its own, taken by nothing else and
// taking nothing else, so it may be taken under any other lock.
class SharedEpgTexts
{
public:
    SharedEpgTexts() = default; // holds nothing: size 0
    // The pooled copy of bytes, made when none is held yet.
    SharedEpgTexts(const char* bytes, size_t size);
    SharedEpgTexts(const SharedEpgTexts& other);
    SharedEpgTexts& operator=(const SharedEpgTexts& other);
    SharedEpgTexts(SharedEpgTexts&& other) noexcept;
    SharedEpgTexts& operator=(SharedEpgTexts&& other) noexcept;
    ~SharedEpgTexts();

    const char* data() const;
    size_t size() const;

    // Distinct runs held in the pool now.
    static size_t get_pool_size();

    struct Entry;

private:
    Entry* entry = nullptr;
};

#endif
