#include "core/command_line.h"

#include "core/i18n.h"
#include "core/options.h"

#include <glibmm/optioncontext.h>
#include <glibmm/optionentry.h>
#include <glibmm/optiongroup.h>

namespace {

Glib::OptionEntry make_entry(const char* long_name, char short_name, const char* description)
{
    Glib::OptionEntry entry;
    entry.set_long_name(long_name);
    if (short_name != 0)
    {
        entry.set_short_name(short_name);
    }
    entry.set_description(_(description));
    return entry;
}

struct FlagOption
{
    const char* long_name;
    char short_name;
    const char* description;
    bool* value;
};

}

void parse_command_line(int& argc, char**& argv, Options& values)
{
    CommandLineOptions options(values);
    options.get_context().parse(argc, argv);
}

CommandLineOptions::CommandLineOptions(Options& values)
    : group("Quiva", "", _("Show Quiva help options")), context("")
{
    const FlagOption flags[] = {
        {"verbose", 'v', N_("Enable verbose messages"), &values.verbose_logging},
        {"safe-mode", 's', N_("Start in safe mode"), &values.safe_mode},
        {"minimised", 'm', N_("Start minimised in notification area"), &values.minimised_mode},
        {"disable-epg-thread", 0, N_("Disable the EPG thread.  Quiva will stop collecting EPG events."),
         &values.disable_epg_thread},
        {"disable-epg", 0, N_("Stops the rendering of the EPG event buttons on the UI."), &values.disable_epg},
        {"no-screensaver-inhibit", 0,
         N_("Tells Quiva not to call the screensaver Inhibit/UnInhibit methods for GNOME Screensaver."),
         &values.no_screensaver_inhibit},
    };

    for (const FlagOption& flag : flags)
    {
        Glib::OptionEntry entry = make_entry(flag.long_name, flag.short_name, flag.description);
        group.add_entry(entry, *flag.value);
    }
    Glib::OptionEntry devices = make_entry("devices", 0,
        N_("Only use the specified frontend devices (e.g. --devices=/dev/dvb/adapter0/frontend0,/dev/dvb/adapter0/frontend1)"));
    group.add_entry(devices, values.devices);
    Glib::OptionEntry timeout = make_entry("read-timeout", 0,
        N_("How long to wait (in seconds) before timing out while waiting for data from demuxer (default 5)."));
    group.add_entry(timeout, values.read_timeout);

    context.set_summary(_("Quiva is a digital television viewer for GTK"));
    context.set_description(_("Quiva was developed for the modern digital lounge room with a PC for a media "
                              "centre that is capable of normal PC tasks (web surfing, word processing and "
                              "watching TV).\n"));
    context.set_main_group(group);
}
