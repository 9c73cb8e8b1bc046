#ifndef QUIVA_CORE_COMMAND_LINE_H
#define QUIVA_CORE_COMMAND_LINE_H

// Parses quiva's options (the "Quiva" group plus GLib's standard help
// options) into the process-wide option values of core/options.h and removes
// them from the arguments. Unknown or malformed options throw Glib::Error;
// --help prints the help text and exits.
void parse_command_line(int& argc, char**& argv);

#endif
