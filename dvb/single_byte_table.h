#ifndef QUIVA_DVB_SINGLE_BYTE_TABLE_H
#define QUIVA_DVB_SINGLE_BYTE_TABLE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// A single-byte character table of the ISO 8859 family as the UTF-8 of each
// byte, made once through iconv: converting every broadcast text through
// iconv and filtering the result again cost more than parsing its section.
// The control codes of EN 300 468 Annex A are applied as the table is read
// (0x86/0x87 dropped, 0x8A a line break, other 0x80..0x9F a '.', C0 codes
// other than the line feed dropped); a NUL ends the text. Immutable once
// made, so threads may share one.
class SingleByteTable
{
public:
    // Valid only when iconv knows the character set.
    explicit SingleByteTable(const char* codeset);

    bool is_valid() const { return valid; }
    // Appends the UTF-8 of the bytes; false when one of them has no character
    // in the set (it became U+FFFD).
    bool convert(const uint8_t* bytes, size_t count, std::string& utf8) const;

private:
    struct Entry
    {
        char bytes[3];
        uint8_t length;
        bool refused;
    };

    static Entry control_code(uint8_t byte);

    std::array<Entry, 256> entries;
    bool valid;
};

#endif
