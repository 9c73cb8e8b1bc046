#ifndef QUIVA_PLAYER_OUTPUT_H
#define QUIVA_PLAYER_OUTPUT_H

#include <stdexcept>
#include <string>

// The player's own lines: progress on standard output, failures and reports
// for the GUI on standard error, each behind "quiva-player (xine): ". The GUI
// reads standard error only: the last failure, and the report "Automatic
// audio driver '<id>'" that names what "auto" opened ("none" for nothing).
void print_progress(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print_failure(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print_report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A failure with its finished message (without the prefix). At start-up it
// ends the player with status 255; during a dual-language change it is only
// printed.
class PlayerError : public std::runtime_error
{
public:
    explicit PlayerError(const std::string& message) : std::runtime_error(message) {}
};

// printf into a std::string, for PlayerError messages.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
