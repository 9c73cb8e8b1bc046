#ifndef QUIVA_CORE_COMMAND_LINE_H
#define QUIVA_CORE_COMMAND_LINE_H

#include "core/options.h"

// Parses quiva's options (the "Quiva" group plus GLib's standard help
// options) into values and removes them from the arguments. Unknown or
// malformed options throw Glib::Error; --help prints the help text and exits.
void parse_command_line(int& argc, char**& argv, Options& values);

#include <glibmm/optioncontext.h>
#include <glibmm/optiongroup.h>

// The same options as a context that a caller can extend before parsing:
// the GUI adds GTK's group, so that --help and --help-gtk answer before any
// display is opened.
class CommandLineOptions
{
public:
    // The parse writes into values, which must outlive it.
    explicit CommandLineOptions(Options& values);
    CommandLineOptions(const CommandLineOptions&) = delete;
    CommandLineOptions& operator=(const CommandLineOptions&) = delete;

    Glib::OptionContext& get_context() { return context; }

private:
    Glib::OptionGroup group;
    Glib::OptionContext context;
};

#endif
