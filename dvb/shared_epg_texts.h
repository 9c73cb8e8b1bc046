#ifndef QUIVA_DVB_SHARED_EPG_TEXTS_H
#define QUIVA_DVB_SHARED_EPG_TEXTS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class EpgTextPool;

// A hold on one packed run of guide texts, kept once in its pool for every
// event whose texts are byte for byte the same: guides repeat a lot
// (series, repeats, one programme on several channels, the HD and SD
// versions of a channel). The bytes never change while held and stay valid
// as long as the hold; a hold keeps its pool alive.
class SharedEpgTexts
{
public:
    SharedEpgTexts() = default; // holds nothing: size 0
    // The copy of bytes in pool, made when the pool holds none yet.
    SharedEpgTexts(EpgTextPool& pool, const char* bytes, size_t size);
    SharedEpgTexts(const SharedEpgTexts& other);
    SharedEpgTexts& operator=(const SharedEpgTexts& other);
    SharedEpgTexts(SharedEpgTexts&& other) noexcept;
    SharedEpgTexts& operator=(SharedEpgTexts&& other) noexcept;
    ~SharedEpgTexts();

    const char* data() const;
    size_t size() const;

    struct Entry;

private:
    Entry* entry = nullptr;
};

// The runs of guide texts of one core's guides (its channel manager owns
// it; a guide made elsewhere has its own). EPG threads and the GUI thread
// make, copy and drop holds at once: its lock is taken by nothing else and
// takes nothing else, so it may be taken under any other lock. It lives
// until the last owner and the last hold are gone, so a guide copied out of
// a core may outlive the core.
class EpgTextPool
{
public:
    static std::shared_ptr<EpgTextPool> create();
    EpgTextPool(const EpgTextPool&) = delete;
    EpgTextPool& operator=(const EpgTextPool&) = delete;

    // Distinct runs held now.
    size_t size() const;

private:
    friend class SharedEpgTexts;
    EpgTextPool() = default;
    ~EpgTextPool() = default;

    SharedEpgTexts::Entry* acquire(const char* bytes, size_t size);
    void acquire(SharedEpgTexts::Entry* entry);
    void release(SharedEpgTexts::Entry* entry);
    // The last owner let go: gone now, or with the last hold.
    void abandon();
    size_t mask() const { return slots.size() - 1; }
    void grow();
    void remove(size_t slot);

    mutable std::mutex mutex;
    // Open addressing with linear probing: one pointer a slot, at most three
    // quarters full, so the pool adds little to each distinct run it holds.
    std::vector<SharedEpgTexts::Entry*> slots;
    size_t used = 0;
    bool abandoned = false;
};

#endif
