#include "dvb/buffer.h"

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/crc32.h"

void Buffer::set_length(int n)
{
    if (n == get_length())
    {
        return;
    }
    if (n < 0)
    {
        throw Exception(_("Invalid buffer length"));
    }
    data.clear();
    data.resize(static_cast<size_t>(n));
}

unsigned int Buffer::get_bits(unsigned int bit_start, unsigned int bit_count) const
{
    return get_bits(0, bit_start, bit_count);
}

unsigned int Buffer::get_bits(unsigned int byte_index, unsigned int bit_start, unsigned int bit_count) const
{
    if (bit_count > 32)
    {
        throw Exception(_("Cannot read more than 32 bits at once"));
    }
    const uint64_t first_bit = static_cast<uint64_t>(byte_index) * 8 + bit_start;
    const uint64_t end_bit = first_bit + bit_count;
    if (end_bit > static_cast<uint64_t>(data.size()) * 8)
    {
        throw Exception(Glib::ustring::compose(
            _("Read of %1 bits at bit %2 is outside the section of %3 bytes"),
            bit_count, first_bit, data.size()));
    }
    if (bit_count == 0)
    {
        return 0;
    }
    // Whole bytes covering the field, at most five, then shift out the rest.
    const uint64_t first_byte = first_bit / 8;
    const uint64_t last_byte = (end_bit - 1) / 8;
    uint64_t window = 0;
    for (uint64_t i = first_byte; i <= last_byte; i++)
    {
        window = (window << 8) | data[i];
    }
    const unsigned int trailing = static_cast<unsigned int>((last_byte + 1) * 8 - end_bit);
    const uint64_t mask = (uint64_t(1) << bit_count) - 1;
    return static_cast<unsigned int>((window >> trailing) & mask);
}

uint8_t Buffer::operator[](unsigned int index) const
{
    return static_cast<uint8_t>(get_bits(index, 0, 8));
}

const uint8_t* Buffer::get_range(unsigned int index, unsigned int count) const
{
    if (static_cast<uint64_t>(index) + count > data.size())
    {
        throw Exception(Glib::ustring::compose(
            _("Range of %1 bytes at byte %2 is outside the section of %3 bytes"), count, index, data.size()));
    }
    return data.data() + index;
}

unsigned int Buffer::crc32() const
{
    return ::crc32(data.data(), data.size());
}
