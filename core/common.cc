#include "core/common.h"

#include "core/exception.h"
#include "core/i18n.h"

#include <glib.h>
#include <glibmm/error.h>
#include <iterator>
#include <memory>

int get_value(const StringTable* table, const Glib::ustring& text)
{
    for (const StringTable* entry = table; entry->text != nullptr; entry++)
    {
        if (text == entry->text)
        {
            return entry->value;
        }
    }
    throw Exception(Glib::ustring::compose(_("Failed to find a value for '%1'"), text));
}

void replace_text(Glib::ustring& text, const Glib::ustring& from, const Glib::ustring& to)
{
    if (from.empty())
    {
        return;
    }
    Glib::ustring::size_type position = text.find(from);
    while (position != Glib::ustring::npos)
    {
        text.replace(position, from.length(), to);
        position = text.find(from, position + to.length());
    }
}

namespace {

bool is_bidi_control(gunichar c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}

Glib::ustring strip_controls(const Glib::ustring& text, bool keep_line_breaks)
{
    std::string result;
    result.reserve(text.bytes());
    for (Glib::ustring::const_iterator i = text.begin(); i != text.end(); ++i)
    {
        const gunichar c = *i;
        if (c == '\n')
        {
            result += keep_line_breaks ? '\n' : ' ';
        }
        else if (c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && !is_bidi_control(c))
        {
            result.append(i.base(), std::next(i).base());
        }
    }
    return result;
}

Glib::ustring encode_xml(const Glib::ustring& text)
{
    Glib::ustring result = strip_controls(text, true);
    replace_text(result, "&", "&amp;");
    replace_text(result, "<", "&lt;");
    replace_text(result, ">", "&gt;");
    replace_text(result, "'", "&apos;");
    replace_text(result, "\"", "&quot;");
    return result;
}

Glib::ustring trim_string(const Glib::ustring& text)
{
    std::unique_ptr<gchar, decltype(&g_free)> copy(g_strdup(text.c_str()), &g_free);
    g_strstrip(copy.get());
    return Glib::ustring(copy.get());
}

namespace {

template <typename Container>
void split_into(Container& parts, const Glib::ustring& text, const char* delimiters, int max_tokens)
{
    std::unique_ptr<gchar*, decltype(&g_strfreev)> tokens(
        g_strsplit_set(text.c_str(), delimiters, max_tokens), &g_strfreev);
    for (gchar** token = tokens.get(); *token != nullptr; token++)
    {
        if (**token != '\0')
        {
            parts.push_back(*token);
        }
    }
}

}

void split_string(std::vector<Glib::ustring>& parts, const Glib::ustring& text,
                  const char* delimiters, int max_tokens)
{
    split_into(parts, text, delimiters, max_tokens);
}

void split_string(std::list<Glib::ustring>& parts, const Glib::ustring& text,
                  const char* delimiters, int max_tokens)
{
    split_into(parts, text, delimiters, max_tokens);
}

Glib::ustring get_time_text(time_t t, const char* format)
{
    struct tm local;
    if (localtime_r(&t, &local) == nullptr)
    {
        throw Exception(_("Failed to get time"));
    }
    char buffer[100];
    size_t size = strftime(buffer, sizeof(buffer), format, &local);
    return Glib::ustring(buffer, size);
}

Glib::ustring get_local_time_text(const char* format)
{
    return get_time_text(time(nullptr), format);
}

time_t get_utc_time()
{
    return convert_to_utc_time(time(nullptr));
}

time_t convert_to_utc_time(time_t t)
{
    tzset();
    return t + timezone;
}

time_t convert_to_local_time(time_t t)
{
    tzset();
    return t - timezone;
}
