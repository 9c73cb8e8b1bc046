#include "managers/text_line_reader.h"

#include "core/exception.h"

#include <glibmm/fileutils.h>

TextLineReader::TextLineReader(const Glib::ustring& path, bool validate_utf8)
{
    try
    {
        channel = Glib::IOChannel::create_from_file(path, "r");
        if (!validate_utf8)
        {
            channel->set_encoding("");
        }
    }
    catch (const Glib::FileError& error)
    {
        throw Exception(error.what());
    }
}

bool TextLineReader::read_line(std::string& line)
{
    Glib::ustring text;
    if (channel->read_line(text) == Glib::IO_STATUS_EOF)
    {
        return false;
    }
    line = text.raw();
    return true;
}
