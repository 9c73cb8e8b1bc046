#include "dvb/duration_text.h"

#include "core/i18n.h"

#include <string>

Glib::ustring get_duration_text(int duration)
{
    int hours = duration / 3600;
    int minutes = (duration % 3600) / 60;
    Glib::ustring text;
    if (hours > 0)
    {
        text = Glib::ustring::compose(g_dngettext(GETTEXT_PACKAGE, "1 hour", "%1 hours", hours),
                                      std::to_string(hours));
    }
    if (minutes > 0)
    {
        if (hours > 0)
        {
            text += ", ";
        }
        text += Glib::ustring::compose(g_dngettext(GETTEXT_PACKAGE, "1 minute", "%1 minutes", minutes),
                                       std::to_string(minutes));
    }
    return text;
}
