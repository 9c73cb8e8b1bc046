#include "ui/epg_event_dialog.h"

#include "core/common.h"
#include "managers/scheduled_recording_manager.h"
#include "ui/widgets.h"
#include "managers/core.h"

#include <algorithm>
#include <gtkmm/adjustment.h>

namespace {

// The label wraps at this width, so that its height can be known before the
// dialog shows.
const int INFORMATION_WIDTH = 460;

enum Response
{
    RESPONSE_RECORD = 1,
    RESPONSE_VIEW_SCHEDULE = 2,
    RESPONSE_WATCH_NOW = 3
};

}

EpgEventDialog::EpgEventDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Core& core)
    : Gtk::Dialog(cobject), builder(builder), scrolled_information(nullptr), core(core), label_information(nullptr),
      hbox_scheduled(nullptr),
      button_record(nullptr), button_watch_now(nullptr), button_view_schedule(nullptr)
{
    builder->get_widget("scrolled_window_epg_event_information", scrolled_information);
    builder->get_widget("label_epg_event_information", label_information);
    builder->get_widget("hbox_epg_event_dialog_scheduled", hbox_scheduled);
    builder->get_widget("button_epg_event_dialog_record", button_record);
    builder->get_widget("button_epg_event_dialog_watch_now", button_watch_now);
    builder->get_widget("button_epg_event_dialog_view_schedule", button_view_schedule);
}

Glib::ustring EpgEventDialog::get_information_markup(const EpgEvent& event, const Glib::ustring& channel)
{
    const Glib::ustring title = encode_xml(event.get_title());
    const Glib::ustring subtitle = encode_xml(event.get_subtitle());
    const Glib::ustring description = encode_xml(event.get_description());
    Glib::ustring times = event.get_start_time_text() + " - " +
                          get_time_text(convert_to_local_time(event.get_end_time()), "%H:%M");
    if (!channel.empty())
    {
        times = encode_xml(channel) + ", " + times;
    }
    return Glib::ustring::compose("<b>%1</b>\n<b><i>%2</i></b>\n<i>%4 (%5)</i>\n\n%3", title,
                                  description.empty() ? Glib::ustring() : subtitle,
                                  description.empty() ? subtitle : description, times, event.get_duration_text());
}

void EpgEventDialog::fit_information()
{
    if (scrolled_information == nullptr)
    {
        return;
    }
    label_information->set_size_request(INFORMATION_WIDTH, -1);
    const int text_height = label_information->size_request().height;
    const int most = get_screen()->get_height() / 2;
    scrolled_information->set_size_request(-1, std::min(text_height, most));
    scrolled_information->get_vadjustment()->set_value(0);
    // The dialog is reused: a short text after a long one must not keep
    // the long one's height.
    resize(1, 1);
}

bool EpgEventDialog::is_on_now(const EpgEvent& event, time_t now)
{
    return event.start_time <= now && now <= event.get_end_time();
}

void EpgEventDialog::show_event(const EpgEvent& event)
{
    const Channel* channel = core.get_channel_manager().find_channel(event.channel_id);
    label_information->set_markup(get_information_markup(event, channel != nullptr ? channel->name : ""));
    fit_information();
    const bool scheduled = core.get_scheduled_recording_manager().is_scheduled(event);
    hbox_scheduled->set_visible(scheduled);
    button_view_schedule->set_visible(scheduled);
    button_record->set_visible(!scheduled);
    button_watch_now->set_visible(is_on_now(event, get_utc_time()));
    const int response = run();
    hide();
    switch (response)
    {
    case RESPONSE_RECORD:
        record(event);
        core.get_events().post(EventKind::STATE_CHANGED);
        break;
    case RESPONSE_VIEW_SCHEDULE:
        view_schedule.emit();
        break;
    case RESPONSE_WATCH_NOW:
        core.get_events().post(EventKind::DISPLAY_REQUESTED, event.channel_id);
        break;
    default:
        break;
    }
}
