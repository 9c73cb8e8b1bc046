#include "ui/edit_channel_dialog.h"

#include "core/common.h"
#include "core/i18n.h"
#include "dvb/delivery_system.h"
#include "dvb/tuning_names.h"
#include "ui/widgets.h"

#include <string>

namespace {

// The channels.conf name of a value, or the number when it has none.
Glib::ustring name_of(const StringTable* table, int value)
{
    for (const StringTable* entry = table; entry->text != nullptr; entry++)
    {
        if (entry->value == value)
        {
            return entry->text;
        }
    }
    return std::to_string(value);
}

// A stream id, or nothing for none.
Glib::ustring describe_stream(const Transponder& transponder)
{
    return transponder.stream_id == NO_STREAM_ID_FILTER
               ? Glib::ustring()
               : Glib::ustring::compose(_(", stream %1"), std::to_string(transponder.stream_id));
}

Glib::ustring describe_terrestrial(const Transponder& transponder)
{
    const dvb_ofdm_parameters& ofdm = transponder.frontend_parameters.u.ofdm;
    return Glib::ustring::compose(_("%1, %2, code rates %3 and %4, %5, %6, guard interval %7, %8"),
                                  get_delivery_system_text(transponder.get_delivery_system()),
                                  name_of(channels_conf_bandwidth_table, ofdm.bandwidth),
                                  name_of(channels_conf_fec_table, ofdm.code_rate_HP),
                                  name_of(channels_conf_fec_table, ofdm.code_rate_LP),
                                  name_of(channels_conf_modulation_table, ofdm.constellation),
                                  name_of(channels_conf_transmission_mode_table, ofdm.transmission_mode),
                                  name_of(channels_conf_guard_interval_table, ofdm.guard_interval),
                                  name_of(channels_conf_hierarchy_table, ofdm.hierarchy_information)) +
           describe_stream(transponder);
}

Glib::ustring describe_satellite(const Transponder& transponder)
{
    const dvb_qpsk_parameters& qpsk = transponder.frontend_parameters.u.qpsk;
    Glib::ustring text = Glib::ustring::compose(
        _("%1, %2 polarisation, %3 symbols/s, %4"), get_delivery_system_text(transponder.get_delivery_system()),
        transponder.polarisation == 0 ? _("horizontal") : _("vertical"), qpsk.symbol_rate,
        name_of(channels_conf_fec_table, qpsk.fec_inner));
    if (transponder.get_delivery_system() == SYS_DVBS2)
    {
        text += ", " + name_of(channels_conf_modulation_table, transponder.satellite_modulation) + ", " +
                name_of(channels_conf_rolloff_table, transponder.rolloff) + ", " +
                name_of(channels_conf_pilot_table, transponder.pilot) + describe_stream(transponder);
    }
    return text;
}

}

EditChannelDialog::EditChannelDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Dialog(cobject), builder(builder)
{
    entry_name = &require_widget<Gtk::Entry>(builder, "entry_channel_name");
    label_frequency = &require_widget<Gtk::Label>(builder, "label_edit_channel_frequency");
    label_service_id = &require_widget<Gtk::Label>(builder, "label_edit_channel_service_id");
    label_tuning = &require_widget<Gtk::Label>(builder, "label_edit_channel_tuning");
    label_message = &require_widget<Gtk::Label>(builder, "label_edit_channel_message");
}

Glib::ustring EditChannelDialog::describe_tuning(const Transponder& transponder)
{
    const dvb_frontend_parameters& p = transponder.frontend_parameters;
    const Glib::ustring inversion = name_of(channels_conf_inversion_table, p.inversion);
    switch (transponder.frontend_type)
    {
    case FE_OFDM:
        return describe_terrestrial(transponder) + ", " + inversion;
    case FE_QAM:
        return Glib::ustring::compose(_("DVB-C, %1 symbols/s, %2, %3, %4"), p.u.qam.symbol_rate,
                                      name_of(channels_conf_fec_table, p.u.qam.fec_inner),
                                      name_of(channels_conf_modulation_table, p.u.qam.modulation), inversion);
    case FE_QPSK:
        return describe_satellite(transponder) + ", " + inversion;
    case FE_ATSC:
        return Glib::ustring::compose(_("ATSC, %1, %2"), name_of(channels_conf_modulation_table, p.u.vsb.modulation),
                                      inversion);
    default:
        return _("Unknown frontend type");
    }
}

Glib::ustring EditChannelDialog::check_name(const Glib::ustring& name, const std::set<Glib::ustring>& taken) const
{
    if (name.empty())
    {
        return _("A channel needs a name");
    }
    if (taken.count(name) != 0)
    {
        return Glib::ustring::compose(_("A channel named '%1' is already listed"), name);
    }
    return Glib::ustring();
}

bool EditChannelDialog::edit(Gtk::Window& parent, Channel& channel, const std::set<Glib::ustring>& taken)
{
    entry_name->set_text(channel.name);
    label_frequency->set_text(Glib::ustring::compose(
        channel.transponder.frontend_type == FE_QPSK ? _("%1 kHz") : _("%1 Hz"), channel.get_transponder_frequency()));
    label_service_id->set_text(std::to_string(channel.service_id));
    label_tuning->set_text(describe_tuning(channel.transponder));
    label_message->hide();
    set_transient_for(parent);
    entry_name->grab_focus();
    bool changed = false;
    for (;;)
    {
        if (run() != Gtk::RESPONSE_OK)
        {
            break;
        }
        const Glib::ustring name = trim_string(entry_name->get_text());
        if (name == channel.name)
        {
            break;
        }
        const Glib::ustring problem = check_name(name, taken);
        if (problem.empty())
        {
            channel.name = name;
            changed = true;
            break;
        }
        label_message->set_text(problem);
        label_message->show();
    }
    hide();
    return changed;
}
