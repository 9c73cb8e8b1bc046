#include "dvb/epg_event.h"

#include "core/common.h"
#include "core/i18n.h"
#include "dvb/duration_text.h"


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
    // TRANSLATORS: a programme's start, a strftime format ("%-d": the day without a leading zero).
    return get_time_text(convert_to_local_time(start_time), _("%A, %-d %B %Y, %H:%M"));
}

Glib::ustring EpgEvent::get_duration_text() const
{
    return ::get_duration_text(duration);
}
