#include "managers/text_line_reader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/exception.h"
#include "core/i18n.h"

namespace {

const size_t chunk_size = 16384;
const char byte_order_mark[] = "\xEF\xBB\xBF";

}

TextLineReader::TextLineReader(const Glib::ustring& path) : path(path)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    file.reset(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.is_open())
    {
        throw SystemException(Glib::ustring::compose(_("Failed to open '%1'"), path));
    }
    struct stat status;
    if (fstat(file.get(), &status) != 0)
    {
        throw SystemException(Glib::ustring::compose(_("Failed to open '%1'"), path));
    }
    if (!S_ISREG(status.st_mode))
    {
        throw Exception(Glib::ustring::compose(_("'%1' is not a regular file"), path));
    }
}

bool TextLineReader::fill()
{
    if (start > 0)
    {
        buffer.erase(buffer.begin(), buffer.begin() + start);
        end -= start;
        start = 0;
    }
    buffer.resize(end + chunk_size);
    ssize_t count;
    do
    {
        count = read(file.get(), buffer.data() + end, chunk_size);
    } while (count < 0 && errno == EINTR);
    if (count < 0)
    {
        throw SystemException(Glib::ustring::compose(_("Failed to read '%1'"), path));
    }
    end += count;
    buffer.resize(end);
    at_end = count == 0;
    return !at_end;
}

bool TextLineReader::read_line(std::string& line)
{
    size_t searched = start;
    while (true)
    {
        const char* found = end > searched
            ? static_cast<const char*>(memchr(buffer.data() + searched, '\n', end - searched))
            : nullptr;
        size_t line_end = found != nullptr ? found - buffer.data() + 1 : end;
        if (line_end - start > max_line_length)
        {
            throw Exception(Glib::ustring::compose(_("Line %1 of '%2' is too long"), line_number + 1, path));
        }
        if (found != nullptr || (at_end && end > start))
        {
            line.assign(buffer.data() + start, line_end - start);
            start = line_end;
            // Editors on some systems begin a UTF-8 file with a byte-order
            // mark; it is no part of the first line.
            if (line_number++ == 0 && line.compare(0, sizeof(byte_order_mark) - 1, byte_order_mark) == 0)
            {
                line.erase(0, sizeof(byte_order_mark) - 1);
            }
            return true;
        }
        if (at_end)
        {
            return false;
        }
        searched = end - start;
        fill();
        // fill moved the unread bytes to the front.
    }
}

Glib::ustring to_message_text(const std::string& text)
{
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    Glib::ustring result(valid);
    g_free(valid);
    return result;
}
