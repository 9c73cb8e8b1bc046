#include "dvb/text_decoding.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>
#include <glib.h>

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/single_byte_table.h"

// DVB strings (EN 300 468 Annex A) to UTF-8.

namespace
{

enum class Form { SINGLE_BYTE, UTF8, UTF16, ISO6937, NOT_DECODABLE };

struct CharacterTable
{
    const char* codeset;
    size_t start; // index of the first text byte after the length byte
    Form form;
};

// By part number; 0 is not a part.
const char* const ISO_8859_PARTS[] = {
    nullptr, "ISO-8859-1", "ISO-8859-2", "ISO-8859-3", "ISO-8859-4", "ISO-8859-5", "ISO-8859-6",
    "ISO-8859-7", "ISO-8859-8", "ISO-8859-9", "ISO-8859-10", "ISO-8859-11", "ISO-8859-12",
    "ISO-8859-13", "ISO-8859-14", "ISO-8859-15"};

// EN 300 468 Annex A: the character table follows the first text byte;
// fallback (its codeset and form) stands for texts without a prefix and
// with a reserved code. A set the user chose may have such bytes of its own
// (the ESC of ISO 2022 sets): they stay in its texts, where C0 codes are
// dropped after decoding; a leading NUL would end the text.
CharacterTable select_character_table(const uint8_t* text, size_t length, const CharacterTable& fallback,
                                      bool chosen)
{
    const uint8_t first = text[1];
    if (first >= 0x20)
    {
        return {fallback.codeset, 1, fallback.form};
    }
    if (first >= 0x01 && first <= 0x0A)
    {
        return {ISO_8859_PARTS[first + 4], 2, Form::SINGLE_BYTE};
    }
    switch (first)
    {
    case 0x10:
    {
        if (length >= 2 && text[2] != 0)
        {
            g_message("Second byte of code table id was not 0");
        }
        const uint8_t part = length >= 3 ? text[3] : 0; // a prefix cut short holds no text
        return {ISO_8859_PARTS[part >= 1 && part <= 14 ? part : 15], 4, Form::SINGLE_BYTE};
    }
    case 0x11:
    case 0x14:
        return {"UTF-16BE", 2, Form::UTF16};
    case 0x12:
        return {"EUC-KR", 2, Form::SINGLE_BYTE};
    case 0x13:
        return {"GB2312", 2, Form::SINGLE_BYTE};
    case 0x15:
        return {"UTF-8", 2, Form::UTF8};
    case 0x1F:
        return {"encoding_type_id", 2, Form::NOT_DECODABLE};
    default:
        return {fallback.codeset, chosen && first != 0x00 ? 1u : 2u, fallback.form};
    }
}

// Character set names are compared as bytes: Glib::ustring's own comparison
// collates, which is slow and locale dependent.
Form form_of_setting(const char* name)
{
    if (strcmp(name, "iso6937") == 0)
    {
        return Form::ISO6937;
    }
    if (g_ascii_strcasecmp(name, "UTF-16BE") == 0)
    {
        return Form::UTF16;
    }
    if (g_ascii_strcasecmp(name, "UTF-8") == 0 || g_ascii_strcasecmp(name, "UTF8") == 0)
    {
        return Form::UTF8;
    }
    return Form::SINGLE_BYTE;
}

// Sets that keep 0x20..0x7E as ASCII, so such bytes need no converter.
bool keeps_ascii(const char* codeset, Form form)
{
    return form == Form::UTF8 || g_ascii_strncasecmp(codeset, "ISO-8859-", 9) == 0
        || g_ascii_strncasecmp(codeset, "ISO8859-", 8) == 0;
}

bool is_printable_ascii(const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; i++)
    {
        if (bytes[i] < 0x20 || bytes[i] > 0x7E)
        {
            return false;
        }
    }
    return true;
}

// Single-byte control codes of EN 300 468 Annex A.
size_t filter_control_codes(const uint8_t* text, size_t count, char* work)
{
    size_t length = 0;
    for (size_t i = 0; i < count; i++)
    {
        const uint8_t c = text[i];
        if (c == 0x86 || c == 0x87)
        {
            continue;
        }
        if (c == 0x8A)
        {
            work[length++] = '\n';
        }
        else if (c >= 0x80 && c <= 0x9F)
        {
            work[length++] = '.';
        }
        else
        {
            work[length++] = static_cast<char>(c);
        }
    }
    return length;
}

// Valid UTF-8 onto target without counting characters, which
// ustring::append(const char*, n) would do byte by byte.
void append_raw(Glib::ustring& target, std::string&& utf8)
{
    if (target.empty())
    {
        target = std::move(utf8);
    }
    else
    {
        target += Glib::ustring(std::move(utf8));
    }
}

// The last step for every form, on valid UTF-8: C0 controls go
// (the CR/LF of the tables already became '\n'). Multi-byte texts carry
// their control codes as characters: U+0080..U+009F, and U+E080..U+E09F in
// the two-byte tables; CR/LF is the 0x8A of either.
void append_filtered(Glib::ustring& target, const std::string& utf8, bool unicode_controls)
{
    std::string result;
    result.reserve(utf8.size());
    const char* end = utf8.c_str() + utf8.size();
    for (const char* p = utf8.c_str(); p < end; p = g_utf8_next_char(p))
    {
        const gunichar c = g_utf8_get_char(p);
        if (c < 0x20)
        {
            if (c == '\n')
            {
                result += '\n';
            }
            continue;
        }
        const bool control = unicode_controls && ((c >= 0x80 && c <= 0x9F) || (c >= 0xE080 && c <= 0xE09F));
        if (!control)
        {
            result.append(p, static_cast<size_t>(g_utf8_next_char(p) - p));
        }
        else if ((c & 0xFF) == 0x8A)
        {
            result += '\n';
        }
    }
    append_raw(target, std::move(result));
}

// Opening a converter costs more than converting a short text, and EPG
// threads convert thousands of strings a minute: each thread keeps the
// converters it has opened.
class ConverterCache
{
public:
    ~ConverterCache()
    {
        for (auto& entry : converters)
        {
            if (entry.second != nullptr)
            {
                g_iconv_close(entry.second);
            }
        }
    }

    // Null when the character set is unknown.
    GIConv get(const char* codeset)
    {
        auto found = converters.find(codeset);
        if (found != converters.end())
        {
            return found->second;
        }
        GIConv converter = g_iconv_open("UTF-8", codeset);
        if (converter == reinterpret_cast<GIConv>(-1))
        {
            converter = nullptr;
        }
        converters.emplace(codeset, converter);
        return converter;
    }

private:
    std::map<std::string, GIConv> converters;
};

// The table of a single-byte set of the ISO 8859 family, made on a thread's
// first use; null for other sets, which iconv converts.
const SingleByteTable* get_single_byte_table(const char* codeset)
{
    static thread_local std::vector<std::pair<std::string, std::unique_ptr<SingleByteTable>>> tables;
    for (const auto& entry : tables)
    {
        if (entry.first == codeset)
        {
            return entry.second.get();
        }
    }
    std::unique_ptr<SingleByteTable> table;
    if (keeps_ascii(codeset, Form::SINGLE_BYTE))
    {
        table = std::make_unique<SingleByteTable>(codeset);
        if (!table->is_valid())
        {
            table.reset();
        }
    }
    tables.emplace_back(codeset, std::move(table));
    return tables.back().second.get();
}

// What iconv refuses becomes U+FFFD: one per refused byte, one for a
// character cut off by the end. Returns why the text was not clean, or "".
std::string convert_leniently(GIConv converter, const char* bytes, size_t count, std::string& output)
{
    std::string reason;
    // A failed conversion leaves a stateful converter (ISO-2022-*) shifted;
    // every string starts from the initial state, as a fresh one would.
    g_iconv(converter, nullptr, nullptr, nullptr, nullptr);
    output.resize(count * 4 + 16);
    gchar* in = const_cast<gchar*>(bytes);
    gsize in_left = count;
    gchar* out = &output[0];
    gsize out_left = output.size();
    auto make_room = [&](size_t needed)
    {
        const size_t used = static_cast<size_t>(out - &output[0]);
        if (out_left < needed)
        {
            output.resize(output.size() * 2 + needed);
            out = &output[0] + used;
            out_left = output.size() - used;
        }
    };
    for (;;)
    {
        const gsize result = g_iconv(converter, in_left > 0 ? &in : nullptr, &in_left, &out, &out_left);
        if (result != static_cast<gsize>(-1))
        {
            break;
        }
        const int error = errno;
        if (error == E2BIG)
        {
            make_room(output.size());
            continue;
        }
        reason = error == EINVAL ? "incomplete character at the end" : g_strerror(error);
        make_room(3);
        memcpy(out, "\xEF\xBF\xBD", 3);
        out += 3;
        out_left -= 3;
        if (error != EILSEQ || in_left == 0)
        {
            break;
        }
        in++;
        in_left--;
    }
    output.resize(static_cast<size_t>(out - &output[0]));
    return reason;
}

// Without a converter only ASCII is certain.
void convert_ascii_only(const char* bytes, size_t count, std::string& output)
{
    for (size_t i = 0; i < count; i++)
    {
        if (static_cast<uint8_t>(bytes[i]) < 0x80)
        {
            output += bytes[i];
        }
        else
        {
            append_utf8(output, REPLACEMENT_CHARACTER);
        }
    }
}

void log_conversion_failure(const std::string& reason, const char* codeset, const uint8_t* text, size_t length)
{
    static thread_local std::set<std::string> reported;
    if (reported.insert(codeset).second)
    {
        g_message(_("A broadcast text in %s could not be fully decoded (%s); the rest shows as U+FFFD"),
                  codeset, reason.c_str());
    }
    g_debug("Failed to convert to UTF-8: %s", reason.c_str());
    g_debug("Codeset: %s", codeset);
    g_debug("Length: %zu", length);
    for (size_t i = 0; i <= length; i++)
    {
        const uint8_t c = text[i];
        if (g_ascii_isprint(c))
        {
            g_debug("text_buffer[%d]\t= 0x%02X '%c'", static_cast<int>(i), c, c);
        }
        else
        {
            g_debug("text_buffer[%d]\t= 0x%02X", static_cast<int>(i), c);
        }
    }
}

// The bytes in the table's form, as UTF-8 that may still hold a NUL or
// invalid sequences; returns why the text was not clean, or "".
std::string to_utf8(const CharacterTable& table, const uint8_t* bytes, size_t count, std::string& utf8)
{
    if (table.form == Form::UTF8)
    {
        utf8.assign(reinterpret_cast<const char*>(bytes), count);
        const bool valid = g_utf8_validate(utf8.c_str(), static_cast<gssize>(strnlen(utf8.c_str(), count)), nullptr);
        return valid ? "" : "invalid UTF-8";
    }
    if (table.form == Form::UTF16)
    {
        return decode_utf16be(utf8, bytes, count) ? "" : "unpaired surrogate or odd length";
    }
    static thread_local ConverterCache cache;
    char work[256];
    count = filter_control_codes(bytes, count, work);
    GIConv converter = cache.get(table.codeset);
    if (converter == nullptr)
    {
        convert_ascii_only(work, count, utf8);
        return "unknown character set";
    }
    return convert_leniently(converter, work, count, utf8);
}

// Turns one string's bytes from start on into UTF-8 and appends them.
void convert(Glib::ustring& target, const uint8_t* text, size_t length, const CharacterTable& table)
{
    const uint8_t* bytes = text + table.start;
    const size_t count = length + 1 - table.start;
    if (table.form == Form::ISO6937)
    {
        target += decode_iso6937(bytes, count);
        return;
    }
    const SingleByteTable* single_bytes =
        table.form == Form::SINGLE_BYTE ? get_single_byte_table(table.codeset) : nullptr;
    if (single_bytes != nullptr && !is_printable_ascii(bytes, count))
    {
        std::string utf8;
        if (!single_bytes->convert(bytes, count, utf8))
        {
            log_conversion_failure(g_strerror(EILSEQ), table.codeset, text, length);
        }
        append_raw(target, std::move(utf8));
        return;
    }
    if ((single_bytes != nullptr || keeps_ascii(table.codeset, table.form)) && is_printable_ascii(bytes, count))
    {
        append_raw(target, std::string(reinterpret_cast<const char*>(bytes), count));
        return;
    }
    std::string utf8;
    const std::string reason = to_utf8(table, bytes, count, utf8);
    if (!reason.empty())
    {
        log_conversion_failure(reason, table.codeset, text, length);
    }
    // A NUL inside the text ends it, as it would for any C string.
    utf8.resize(strnlen(utf8.c_str(), utf8.size()));
    if (!g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr))
    {
        // Sequences that are not UTF-8 (bad bytes after table code 0x15,
        // code points beyond U+10FFFF) become U+FFFD.
        gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
        utf8 = valid;
        g_free(valid);
    }
    append_filtered(target, utf8, table.form != Form::SINGLE_BYTE);
}

} // namespace

size_t decode_dvb_text(Glib::ustring& target, const uint8_t* text, size_t available,
                       const Glib::ustring& text_encoding)
{
    if (available == 0)
    {
        throw Exception(_("Text has no length byte"));
    }
    const size_t length = text[0];
    if (length + 1 > available)
    {
        throw Exception(Glib::ustring::compose(
            _("Text length %1 reaches beyond the %2 bytes that follow it"), length, available - 1));
    }
    if (length == 0)
    {
        return 1;
    }
    // The setting stands in for the default table only: a prefix still
    // names its own table, and its bytes are no text.
    const std::string& setting = text_encoding.raw();
    const bool chosen = !setting.empty() && setting != "auto";
    const CharacterTable fallback = chosen ? CharacterTable{setting.c_str(), 1, form_of_setting(setting.c_str())}
                                           : CharacterTable{ISO_8859_PARTS[15], 1, Form::SINGLE_BYTE};
    const CharacterTable table = select_character_table(text, length, fallback, chosen);
    if (table.form == Form::NOT_DECODABLE)
    {
        g_debug("Text with table code 0x1F (encoding_type_id 0x%02X) is not decodable",
                length >= 2 ? text[2] : 0);
    }
    else if (table.start <= length)
    {
        convert(target, text, length, table);
    }
    return length + 1;
}
