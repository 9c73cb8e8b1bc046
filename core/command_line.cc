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

}

void parse_command_line(int& argc, char**& argv)
{
    Glib::OptionGroup group("Quiva", "", _("Show Quiva help options"));

    Glib::OptionEntry verbose = make_entry("verbose", 'v', N_("Enable verbose messages"));
    group.add_entry(verbose, verbose_logging);
    Glib::OptionEntry safe = make_entry("safe-mode", 's', N_("Start in safe mode"));
    group.add_entry(safe, safe_mode);
    Glib::OptionEntry minimised = make_entry("minimised", 'm', N_("Start minimised in notification area"));
    group.add_entry(minimised, minimised_mode);
    Glib::OptionEntry epg_thread = make_entry("disable-epg-thread", 0,
        N_("Disable the EPG thread.  Quiva will stop collecting EPG events."));
    group.add_entry(epg_thread, disable_epg_thread);
    Glib::OptionEntry epg = make_entry("disable-epg", 0,
        N_("Stops the rendering of the EPG event buttons on the UI."));
    group.add_entry(epg, disable_epg);
    Glib::OptionEntry screensaver = make_entry("no-screensaver-inhibit", 0,
        N_("Tells Quiva not to call the screensaver Inhibit/UnInhibit methods for GNOME Screensaver."));
    group.add_entry(screensaver, no_screensaver_inhibit);
    Glib::OptionEntry devices = make_entry("devices", 0,
        N_("Only use the specified frontend devices (e.g. --devices=/dev/dvb/adapter0/frontend0,/dev/dvb/adapter0/frontend1)"));
    group.add_entry(devices, devices_option);
    Glib::OptionEntry timeout = make_entry("read-timeout", 0,
        N_("How long to wait (in seconds) before timing out while waiting for data from demuxer (default 5)."));
    group.add_entry(timeout, read_timeout);

    Glib::OptionContext context("");
    context.set_summary(_("Quiva is a digital television viewer for GTK"));
    context.set_description(_("Quiva was developed for the modern digital lounge room with a PC for a media "
                              "centre that is capable of normal PC tasks (web surfing, word processing and "
                              "watching TV).\n"));
    context.set_main_group(group);
    context.parse(argc, argv);
}
