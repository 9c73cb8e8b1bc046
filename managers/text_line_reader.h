#ifndef QUIVA_MANAGERS_TEXT_LINE_READER_H
#define QUIVA_MANAGERS_TEXT_LINE_READER_H

#include <string>
#include <glibmm/iochannel.h>
#include <glibmm/ustring.h>

// Reads an imported text file line by line through a GLib I/O channel.
class TextLineReader
{
public:
    // Opens the file for reading; Exception with GLib's text when it cannot.
    // With validate_utf8, reading a line that is not UTF-8 throws
    // Glib::ConvertError; without it the bytes come as they are (initial
    // tuning files carry Latin-1 in their comments).
    TextLineReader(const Glib::ustring& path, bool validate_utf8);

    // The next line with its line break; false at the end of the file.
    bool read_line(std::string& line);

private:
    Glib::RefPtr<Glib::IOChannel> channel;
};

#endif
