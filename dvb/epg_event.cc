#include "dvb/epg_event.h"

#include "core/common.h"
#include "core/i18n.h"

#include <string>

EpgEventText EpgEvent::get_default_text() const
{
    if (!texts.empty())
    {
        return texts.front();
    }
    EpgEventText text;
    text.title = _("Unknown title");
    text.subtitle = _("Unknown subtitle");
    text.description = _("Unknown description");
    return text;
}

Glib::ustring EpgEvent::get_title() const
{
    return get_default_text().title;
}

Glib::ustring EpgEvent::get_subtitle() const
{
    return get_default_text().subtitle;
}

Glib::ustring EpgEvent::get_description() const
{
    return get_default_text().description;
}

Glib::ustring EpgEvent::get_start_time_text() const
{
    return get_time_text(convert_to_local_time(start_time), "%A, %d %B %Y, %H:%M");
}

Glib::ustring EpgEvent::get_duration_text() const
{
    int hours = duration / 3600;
    int minutes = (duration % 3600) / 60;
    Glib::ustring text;
    if (hours != 0)
    {
        text = Glib::ustring::compose(ngettext("1 hour", "%1 hours", hours), std::to_string(hours));
        if (minutes != 0)
        {
            text += ", ";
        }
    }
    if (minutes != 0)
    {
        text += Glib::ustring::compose(ngettext("1 minute", "%1 minutes", minutes), std::to_string(minutes));
    }
    return text;
}
