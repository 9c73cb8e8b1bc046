#ifndef QUIVA_MANAGERS_TEXT_LINE_READER_H
#define QUIVA_MANAGERS_TEXT_LINE_READER_H

#include <string>
#include <vector>
#include <glibmm/ustring.h>

#include "dvb/file_descriptor.h"

// Reads an imported text file line by line, the bytes as they are (initial
// tuning files carry Latin-1 in their comments; callers that need UTF-8
// check it themselves). Only regular files are read, so a FIFO or device
// picked by mistake cannot block, and a line is at most max_line_length
// bytes, so a binary file cannot fill the memory.
class TextLineReader
{
public:
    static const size_t max_line_length = 65536;

    // Exception "Failed to open '%1'" with the system's reason, or "'%1' is
    // not a regular file".
    explicit TextLineReader(const Glib::ustring& path);

    // The next line with its line break, the first without a UTF-8
    // byte-order mark; false at the end of the file.
    // Exception "Failed to read '%1'" with the system's reason, or "Line %1
    // of '%2' is too long".
    bool read_line(std::string& line);
    // Lines returned so far.
    int get_line_number() const { return line_number; }

private:
    bool fill();

    Glib::ustring path;
    FileDescriptor file;
    std::vector<char> buffer;
    size_t start = 0;
    size_t end = 0;
    bool at_end = false;
    int line_number = 0;
};

// The text for a message: valid UTF-8 as it is, anything else with each
// bad byte replaced by U+FFFD.
Glib::ustring to_message_text(const std::string& text);

#endif
