/*
 * Decodes one control line into a ControlCommand, with kind none for what it does not accept. The
 * bare words are compared whole; otherwise the text after the first blank goes undivided to
 * read_milliseconds(), so a second blank or trailing text refuses the line.
 */
#include "player/control_command.h"

#include <cerrno>
#include <cstdlib>

namespace {

// A whole decimal number and nothing else; a sign only where a step is
// expected. Times beyond a day are nobody's recording.
bool read_milliseconds(const std::string& text, bool signed_allowed, int64_t& value)
{
    const int64_t longest_ms = 24LL * 3600 * 1000;
    if (text.empty() || (!signed_allowed && (text[0] == '-' || text[0] == '+')))
    {
        return false;
    }
    const size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
    // Refuses a sign with no digits after it.
    if (digits == text.size() || text.find_first_not_of("0123456789", digits) != std::string::npos)
    {
        return false;
    }
    // strtoll reports overflow through errno and leaves it alone on success, so an old value must
    // be cleared first.
    errno = 0;
    const long long number = strtoll(text.c_str(), nullptr, 10);
    if (errno != 0 || number > longest_ms || number < -longest_ms)
    {
        return false;
    }
    value = number;
    return true;
}

}

ControlCommand decode_control_line(const std::string& line)
{
    if (line.size() > longest_control_line)
    {
        return {};
    }
    if (line == "pause")
    {
        return {ControlCommand::pause, 0};
    }
    if (line == "resume")
    {
        return {ControlCommand::resume, 0};
    }
    const size_t blank = line.find(' ');
    if (blank == std::string::npos)
    {
        return {};
    }
    const std::string verb = line.substr(0, blank);
    if (verb == "seek-position")
    {
        ControlCommand command{ControlCommand::seek_position, 0};
        // 65536 passes as a number but is too large a share, and an empty command is returned
        // instead.
        const bool valid = read_milliseconds(line.substr(blank + 1), false, command.value) && command.value <= 65535;
        return valid ? command : ControlCommand();
    }
    // Steps alone may carry a sign: "seek-by -5000" is accepted, "seek-to -5000" is not.
    const bool step = verb == "seek-by";
    if (!step && verb != "seek-to")
    {
        return {};
    }
    ControlCommand command{step ? ControlCommand::seek_by : ControlCommand::seek_to, 0};
    if (!read_milliseconds(line.substr(blank + 1), step, command.value))
    {
        return {};
    }
    return command;
}
