#ifndef QUIVA_CORE_COMMON_H
#define QUIVA_CORE_COMMON_H

#include <ctime>
#include <list>
#include <vector>
#include <glibmm/ustring.h>

// Small text and time functions shared across the program.

// A constant table of names and values, ended by an entry whose text is null.
struct StringTable
{
    const char* text;
    int value;
};

// Value of the first entry whose text equals text exactly (case-sensitive);
// throws Exception "Failed to find a value for '%1'" when none does.
int get_value(const StringTable* table, const Glib::ustring& text);

// Replaces every occurrence of from, resuming after each inserted replacement.
void replace_text(Glib::ustring& text, const Glib::ustring& from, const Glib::ustring& to);
// Escapes the five XML special characters for Pango markup ("&" first),
// after strip_controls keeping line breaks.
Glib::ustring encode_xml(const Glib::ustring& text);
// A text from the air or a file as it may be shown or named: without C0
// and C1 control codes and without the bidirectional formatting controls
// (embeddings, overrides, isolates, marks), which would reorder what is
// around them ("gpj.exe" shown for a name ending in "exe.gpj"). A line
// break stays when keep_line_breaks, else becomes a blank.
Glib::ustring strip_controls(const Glib::ustring& text, bool keep_line_breaks = false);
// Without leading and trailing ASCII white space.
Glib::ustring trim_string(const Glib::ustring& text);
// Splits at any delimiter character, drops empty tokens and appends the rest;
// once max_tokens is reached the last token holds the unsplit remainder.
void split_string(std::vector<Glib::ustring>& parts, const Glib::ustring& text,
                  const char* delimiters, int max_tokens);
void split_string(std::list<Glib::ustring>& parts, const Glib::ustring& text,
                  const char* delimiters, int max_tokens);

// Local time of t through strftime (100-byte buffer); Exception "Failed to get time".
Glib::ustring get_time_text(time_t t, const char* format);
Glib::ustring get_local_time_text(const char* format);

// The broadcast time scale: true time plus libc's fixed timezone offset.
time_t get_utc_time();
time_t convert_to_utc_time(time_t t);
time_t convert_to_local_time(time_t t);

#endif
