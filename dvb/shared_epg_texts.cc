#include "dvb/shared_epg_texts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

struct SharedEpgTexts::Entry
{
    EpgTextPool* pool;
    uint32_t references;
    uint32_t hash;
    uint32_t size;

    // The bytes follow the entry in the same allocation.
    char* bytes() { return reinterpret_cast<char*>(this + 1); }
    bool holds(uint32_t other_hash, const char* other, size_t other_size)
    {
        return hash == other_hash && size == other_size && memcmp(bytes(), other, other_size) == 0;
    }
};

namespace {

typedef SharedEpgTexts::Entry Entry;

uint32_t hash_of(const char* bytes, size_t size)
{
    return static_cast<uint32_t>(std::hash<std::string_view>()(std::string_view(bytes, size)));
}

}

std::shared_ptr<EpgTextPool> EpgTextPool::create()
{
    return std::shared_ptr<EpgTextPool>(new EpgTextPool(), [](EpgTextPool* pool) { pool->abandon(); });
}

size_t EpgTextPool::size() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return used;
}

Entry* EpgTextPool::acquire(const char* bytes, size_t size)
{
    const uint32_t hash = hash_of(bytes, size);
    std::lock_guard<std::mutex> guard(mutex);
    if ((used + 1) * 4 > slots.size() * 3)
    {
        grow();
    }
    size_t slot = hash & mask();
    while (slots[slot] != nullptr)
    {
        if (slots[slot]->holds(hash, bytes, size))
        {
            slots[slot]->references++;
            return slots[slot];
        }
        slot = (slot + 1) & mask();
    }
    Entry* entry = static_cast<Entry*>(::operator new(sizeof(Entry) + size));
    entry->pool = this;
    entry->references = 1;
    entry->hash = hash;
    entry->size = static_cast<uint32_t>(size);
    memcpy(entry->bytes(), bytes, size);
    slots[slot] = entry;
    used++;
    return entry;
}

void EpgTextPool::acquire(Entry* entry)
{
    std::lock_guard<std::mutex> guard(mutex);
    entry->references++;
}

void EpgTextPool::release(Entry* entry)
{
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (--entry->references != 0)
        {
            return;
        }
        size_t slot = entry->hash & mask();
        while (slots[slot] != entry)
        {
            slot = (slot + 1) & mask();
        }
        remove(slot);
        ::operator delete(entry);
        last = abandoned && used == 0;
    }
    if (last)
    {
        delete this;
    }
}

void EpgTextPool::abandon()
{
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(mutex);
        abandoned = true;
        last = used == 0;
    }
    if (last)
    {
        delete this;
    }
}

void EpgTextPool::grow()
{
    std::vector<Entry*> old(std::max<size_t>(64, slots.size() * 2), nullptr);
    old.swap(slots);
    for (Entry* entry : old)
    {
        if (entry != nullptr)
        {
            size_t slot = entry->hash & mask();
            while (slots[slot] != nullptr)
            {
                slot = (slot + 1) & mask();
            }
            slots[slot] = entry;
        }
    }
}

// Empties slot and moves later entries of the probe run back into the gap,
// so no search stops early at it.
void EpgTextPool::remove(size_t slot)
{
    slots[slot] = nullptr;
    used--;
    size_t next = (slot + 1) & mask();
    while (slots[next] != nullptr)
    {
        const size_t home = slots[next]->hash & mask();
        if (((next - home) & mask()) >= ((next - slot) & mask()))
        {
            slots[slot] = slots[next];
            slots[next] = nullptr;
            slot = next;
        }
        next = (next + 1) & mask();
    }
}

SharedEpgTexts::SharedEpgTexts(EpgTextPool& pool, const char* bytes, size_t size) : entry(pool.acquire(bytes, size))
{
}

SharedEpgTexts::SharedEpgTexts(const SharedEpgTexts& other) : entry(other.entry)
{
    if (entry != nullptr)
    {
        entry->pool->acquire(entry);
    }
}

SharedEpgTexts& SharedEpgTexts::operator=(const SharedEpgTexts& other)
{
    SharedEpgTexts copy(other);
    std::swap(entry, copy.entry);
    return *this;
}

SharedEpgTexts::SharedEpgTexts(SharedEpgTexts&& other) noexcept : entry(other.entry)
{
    other.entry = nullptr;
}

SharedEpgTexts& SharedEpgTexts::operator=(SharedEpgTexts&& other) noexcept
{
    std::swap(entry, other.entry);
    return *this;
}

SharedEpgTexts::~SharedEpgTexts()
{
    if (entry != nullptr)
    {
        entry->pool->release(entry);
    }
}

const char* SharedEpgTexts::data() const
{
    return entry != nullptr ? entry->bytes() : nullptr;
}

size_t SharedEpgTexts::size() const
{
    return entry != nullptr ? entry->size : 0;
}
