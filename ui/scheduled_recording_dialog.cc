#include "ui/scheduled_recording_dialog.h"

#include "core/common.h"
#include "core/configuration.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/epg_event.h"
#include "managers/channel_manager.h"
#include "managers/scheduled_recording_manager.h"
#include "streaming/stream_manager.h"
#include "ui/channel_combo_box.h"
#include "ui/widgets.h"
#include "managers/core.h"

#include <iomanip>

ScheduledRecordingDialog::ScheduledRecordingDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                                                   Core& core)
    : Gtk::Dialog(cobject), builder(builder), core(core), recordings(&core.get_scheduled_recording_manager()),
      scheduled_recording_id(0), device_channel_id(0)
{
    entry_description = &require_widget<Gtk::Entry>(builder, "entry_description");
    combo_box_channel = &require_derived_widget<ChannelComboBox>(builder, "combo_box_channel");
    calendar_start_time_date = &require_widget<Gtk::Calendar>(builder, "calendar_start_time_date");
    spin_button_start_time_hour = &require_widget<Gtk::SpinButton>(builder, "spin_button_start_time_hour");
    spin_button_start_time_minute = &require_widget<Gtk::SpinButton>(builder, "spin_button_start_time_minute");
    spinbutton_duration = &require_widget<Gtk::SpinButton>(builder, "spinbutton_duration");
    combo_box_recurring = &require_widget<Gtk::ComboBox>(builder, "combo_box_recurring");
    combo_box_action_after = &require_widget<Gtk::ComboBox>(builder, "combo_box_action_after");
    label_error = &require_widget<Gtk::Label>(builder, "label_scheduled_recording_error");
    combo_box_channel->load(core.get_channel_manager().get_channels());
    // Read as a clock: 12:05, not 12:5.
    for (Gtk::SpinButton* spin : {spin_button_start_time_hour, spin_button_start_time_minute})
    {
        spin->signal_output().connect([spin]() {
            spin->set_text(Glib::ustring::format(std::setfill(L'0'), std::setw(2), spin->get_value_as_int()));
            return true;
        });
    }
}

void ScheduledRecordingDialog::prepare(Gtk::Window* parent, int id)
{
    if (parent != nullptr)
    {
        set_transient_for(*parent);
    }
    combo_box_channel->load(core.get_channel_manager().get_channels());
    scheduled_recording_id = id;
    device.clear();
    device_channel_id = 0;
}

void ScheduledRecordingDialog::set_choices(int recurring_type, int action_after)
{
    combo_box_recurring->set_active(recurring_type);
    combo_box_action_after->set_active(action_after);
}

void ScheduledRecordingDialog::set_time(time_t t)
{
    if (t == 0)
    {
        t = time(nullptr);
    }
    struct tm local = {};
    localtime_r(&t, &local);
    spin_button_start_time_hour->set_value(local.tm_hour);
    spin_button_start_time_minute->set_value(local.tm_min);
    // Day 1 first: the 31st cannot be selected while a shorter month shows.
    calendar_start_time_date->select_day(1);
    calendar_start_time_date->select_month(local.tm_mon, local.tm_year + 1900);
    calendar_start_time_date->select_day(local.tm_mday);
}

ScheduledRecording ScheduledRecordingDialog::read_widgets() const
{
    guint year = 0, month = 0, day = 0;
    calendar_start_time_date->get_date(year, month, day);
    struct tm local = {};
    local.tm_year = static_cast<int>(year) - 1900;
    local.tm_mon = static_cast<int>(month);
    local.tm_mday = static_cast<int>(day);
    local.tm_hour = spin_button_start_time_hour->get_value_as_int();
    local.tm_min = spin_button_start_time_minute->get_value_as_int();
    local.tm_isdst = -1;
    const int typed_time_of_day = local.tm_hour * 3600 + local.tm_min * 60;

    ScheduledRecording recording;
    recording.scheduled_recording_id = scheduled_recording_id;
    recording.description = entry_description->get_text();
    recording.recurring_type = combo_box_recurring->get_active_row_number();
    recording.action_after = combo_box_action_after->get_active_row_number();
    recording.channel_id = static_cast<int>(combo_box_channel->get_selected_channel_id());
    recording.start_time = mktime(&local);
    // What was typed, not what mktime made of it: 02:30 on the day summer
    // time begins is 03:30 that day only.
    recording.time_of_day = typed_time_of_day;
    recording.duration = static_cast<int>(spinbutton_duration->get_value()) * 60;
    // A running recording must not be moved to another tuner by an edit.
    if (scheduled_recording_id != 0 && recording.channel_id == device_channel_id)
    {
        recording.device = device;
    }
    return recording;
}

bool ScheduledRecordingDialog::save()
{
    g_debug("Pressed OK on scheduled recording dialog");
    try
    {
        const ScheduledRecording recording = read_widgets();
        g_debug("Got SR details for '%s'", recording.description.c_str());
        recordings->set_scheduled_recording(recording);
    }
    catch (const Glib::Exception& exception)
    {
        g_message("%s", exception.what().c_str());
        label_error->set_text(exception.what());
        label_error->show();
        return false;
    }
    label_error->set_text("");
    label_error->hide();
    return true;
}

int ScheduledRecordingDialog::run(Gtk::Window* parent, bool is_new)
{
    if (is_new)
    {
        prepare(parent, 0);
        combo_box_channel->set_selected_channel_id(core.get_stream_manager().get_display_channel().channel_id);
        entry_description->set_text(_("Unknown description"));
        set_choices(0, 0);
        set_time(0);
        spinbutton_duration->set_value(30);
    }
    else if (parent != nullptr)
    {
        set_transient_for(*parent);
    }
    label_error->set_text("");
    label_error->hide();
    int response = Gtk::RESPONSE_CANCEL;
    do
    {
        response = Gtk::Dialog::run();
    } while (response == Gtk::RESPONSE_OK && !save());
    hide();
    core.get_events().post(EventKind::STATE_CHANGED);
    return response;
}

int ScheduledRecordingDialog::run_for(Gtk::Window* parent, const ScheduledRecording& recording)
{
    prepare(parent, recording.scheduled_recording_id);
    device = recording.device;
    device_channel_id = recording.channel_id;
    combo_box_channel->set_selected_channel_id(static_cast<guint>(recording.channel_id));
    entry_description->set_text(recording.description);
    set_time(recording.start_time);
    spinbutton_duration->set_value(recording.duration / 60);
    set_choices(recording.recurring_type, recording.action_after);
    return run(parent, false);
}

int ScheduledRecordingDialog::run_for_event(Gtk::Window* parent, const EpgEvent& event)
{
    prepare(parent, 0);
    Configuration& configuration = core.get_configuration();
    const int before = configuration.get_int("record_extra_before");
    const int after = configuration.get_int("record_extra_after");
    combo_box_channel->set_selected_channel_id(event.channel_id);
    entry_description->set_text(event.get_title());
    const time_t start = convert_to_local_time(event.start_time) - before * 60;
    const time_t end = convert_to_local_time(event.get_end_time()) + after * 60;
    set_time(start);
    // The widgets hold whole minutes: round the length up from the shown
    // start so that the recording still covers the whole programme.
    spinbutton_duration->set_value(static_cast<double>((end - (start - start % 60) + 59) / 60));
    set_choices(0, 0);
    return run(parent, false);
}
