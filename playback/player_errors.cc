/*
 * Reads a player's standard error without blocking, copies the bytes to our own, and picks the
 * last failure and the automatic audio driver out of the complete lines. The main loop's watch and
 * drain() both go through read_some(), which fills partial and lets take_lines() consume it, until
 * the end of the stream closes the descriptor. describe_player_end() puts a failure text or a wait
 * status into words.
 */
#include "playback/player_errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <glib-unix.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/i18n.h"

namespace {

const char failure_mark[] = "quiva-player (xine): ";
// A report, not a failure: "auto" opened this driver.
const char automatic_audio_mark[] = "quiva-player (xine): Automatic audio driver '";

// The quoted id of an automatic audio report; empty for any other line.
std::string automatic_audio_id(const std::string& line)
{
    const size_t mark = strlen(automatic_audio_mark);
    // The mark must be followed by at least one character and the closing quote, so a line ending
    // in 'alsa' gives "alsa" and one ending in '' gives nothing.
    if (line.compare(0, mark, automatic_audio_mark) != 0 || line.size() < mark + 2 || line.back() != '\'')
    {
        return std::string();
    }
    return line.substr(mark, line.size() - mark - 1);
}

}

PlayerErrors::PlayerErrors(int descriptor) : fd(descriptor), source(0)
{
    // With a blocking descriptor the read loops would stall the main loop once the pipe is empty;
    // this way they end on EAGAIN.
    fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
    source = g_unix_fd_add(fd.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                           &PlayerErrors::on_readable, this);
}

PlayerErrors::~PlayerErrors()
{
    // source is 0 once on_readable() has let the watch go, and its id must not be removed a second
    // time.
    if (source != 0)
    {
        g_source_remove(source);
    }
}

gboolean PlayerErrors::on_readable(gint, GIOCondition, gpointer data)
{
    PlayerErrors* errors = static_cast<PlayerErrors*>(data);
    while (errors->read_some())
    {
    }
    // read_some() also returns false when nothing is waiting, so the descriptor tells a pause from
    // the end.
    if (errors->fd.is_open())
    {
        return G_SOURCE_CONTINUE;
    }
    // A closed end stays readable: the watch must go with it.
    errors->source = 0;
    return G_SOURCE_REMOVE;
}

void PlayerErrors::drain()
{
    while (fd.is_open() && read_some())
    {
    }
}

bool PlayerErrors::read_some()
{
    char buffer[4096];
    const ssize_t count = ::read(fd.get(), buffer, sizeof(buffer));
    if (count < 0 && errno == EINTR)
    {
        return true;
    }
    if (count < 0 && errno == EAGAIN)
    {
        return false;
    }
    if (count <= 0)
    {
        // A last line without its newline gets one here, or take_lines() would never see it.
        if (!partial.empty())
        {
            partial += '\n';
        }
        take_lines();
        fd.reset();
        return false;
    }
    // Passed on as it came; a short write of our own log costs only log.
    if (::write(STDERR_FILENO, buffer, count) < 0)
    {
        g_debug("The player's lines were not passed on: %s", g_strerror(errno));
    }
    partial.append(buffer, count);
    take_lines();
    return true;
}

void PlayerErrors::take_lines()
{
    size_t start = 0;
    for (size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1)
    {
        const std::string line = partial.substr(start, end - start);
        const std::string audio_id = automatic_audio_id(line);
        // This report begins with the failure mark too, so it is tested first; otherwise it would
        // be stored as the last failure.
        if (!audio_id.empty())
        {
            automatic_audio_driver = audio_id;
        }
        else if (line.compare(0, strlen(failure_mark), failure_mark) == 0 && line.size() > strlen(failure_mark))
        {
            last_failure = line.substr(strlen(failure_mark));
        }
    }
    // The unfinished rest stays for the next read: "a\nbc" leaves "bc".
    partial.erase(0, start);
}

Glib::ustring describe_player_end(int wait_status, const std::string& last_failure)
{
    if (!last_failure.empty())
    {
        // The player's bytes may not be UTF-8, which Glib::ustring expects.
        gchar* valid = g_utf8_make_valid(last_failure.c_str(), last_failure.size());
        const Glib::ustring text(valid);
        g_free(valid);
        return text;
    }
    if (WIFSIGNALED(wait_status))
    {
        const int signal = WTERMSIG(wait_status);
        return Glib::ustring::compose(_("%1 (signal %2)"), strsignal(signal), signal);
    }
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) != 0)
    {
        return Glib::ustring::compose(_("it ended with status %1"), WEXITSTATUS(wait_status));
    }
    return Glib::ustring();
}
