#include "managers/channels_conf_import.h"

#include <glib.h>
#include <glibmm/error.h>

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/channels_conf_line.h"
#include "dvb/tuning_names.h"
#include "managers/text_line_reader.h"

namespace {

void refuse_count(int line_number)
{
    throw Exception(Glib::ustring::compose(_("Invalid parameter count on line %1"), line_number));
}

void read_satellite(const ChannelsConfLine& line, int line_number, Channel& channel)
{
    dvb_frontend_parameters& parameters = channel.transponder.frontend_parameters;
    parameters.inversion = INVERSION_AUTO;
    parameters.u.qpsk.fec_inner = FEC_AUTO;
    if (line.get_count() == 8)
    {
        parameters.frequency = line.get_int(1) * 1000;
        channel.transponder.polarisation = line.get_polarisation(2);
        parameters.u.qpsk.symbol_rate = line.get_int(4) * 1000;
        channel.service_id = line.get_int(7);
    }
    else if (line.get_count() == 7)
    {
        // The layout today's converters write: units as in the kernel API.
        parameters.frequency = line.get_int(1);
        channel.transponder.polarisation = get_value(initial_tuning_file_polarisation_table, line.get_text(2));
        parameters.u.qpsk.symbol_rate = line.get_int(3);
        channel.service_id = line.get_int(6);
    }
    else
    {
        refuse_count(line_number);
    }
}

void read_cable(const ChannelsConfLine& line, int line_number, Channel& channel)
{
    if (line.get_count() != 9)
    {
        refuse_count(line_number);
    }
    dvb_frontend_parameters& parameters = channel.transponder.frontend_parameters;
    parameters.frequency = line.get_int(1);
    parameters.inversion = (fe_spectral_inversion_t)line.get_inversion(2);
    parameters.u.qam.symbol_rate = line.get_int(3);
    parameters.u.qam.fec_inner = (fe_code_rate_t)line.get_fec(4);
    parameters.u.qam.modulation = (fe_modulation_t)line.get_modulation(5);
    channel.service_id = line.get_int(8);
}

void read_terrestrial(const ChannelsConfLine& line, int line_number, Channel& channel)
{
    if (line.get_count() != 13)
    {
        refuse_count(line_number);
    }
    dvb_frontend_parameters& parameters = channel.transponder.frontend_parameters;
    parameters.frequency = line.get_int(1);
    parameters.inversion = (fe_spectral_inversion_t)line.get_inversion(2);
    parameters.u.ofdm.bandwidth = (fe_bandwidth_t)line.get_bandwidth(3);
    parameters.u.ofdm.code_rate_HP = (fe_code_rate_t)line.get_fec(4);
    parameters.u.ofdm.code_rate_LP = (fe_code_rate_t)line.get_fec(5);
    parameters.u.ofdm.constellation = (fe_modulation_t)line.get_modulation(6);
    parameters.u.ofdm.transmission_mode = (fe_transmit_mode_t)line.get_transmission_mode(7);
    parameters.u.ofdm.guard_interval = (fe_guard_interval_t)line.get_guard_interval(8);
    parameters.u.ofdm.hierarchy_information = (fe_hierarchy_t)line.get_hierarchy(9);
    channel.service_id = line.get_int(12);
}

void read_atsc(const ChannelsConfLine& line, int line_number, Channel& channel)
{
    if (line.get_count() != 6)
    {
        refuse_count(line_number);
    }
    dvb_frontend_parameters& parameters = channel.transponder.frontend_parameters;
    parameters.frequency = line.get_int(1);
    parameters.inversion = INVERSION_AUTO;
    parameters.u.vsb.modulation = (fe_modulation_t)line.get_modulation(2);
    channel.service_id = line.get_int(5);
}

Channel read_channel(const ChannelsConfLine& line, int line_number, fe_type_t frontend_type)
{
    Channel channel;
    channel.name = line.get_text(0);
    channel.sort_order = line_number;
    channel.transponder.frontend_type = frontend_type;
    switch (frontend_type)
    {
    case FE_QPSK:
        read_satellite(line, line_number, channel);
        break;
    case FE_QAM:
        read_cable(line, line_number, channel);
        break;
    case FE_OFDM:
        read_terrestrial(line, line_number, channel);
        break;
    case FE_ATSC:
        read_atsc(line, line_number, channel);
        break;
    default:
        throw Exception(_("Failed to import: importing a channels.conf is only supported with "
                          "DVB-T, DVB-C, DVB-S and ATSC"));
    }
    return channel;
}

bool read_utf8_line(TextLineReader& reader, std::string& text)
{
    try
    {
        return reader.read_line(text);
    }
    catch (const Glib::Error&)
    {
        throw Exception(_("Failed to read data from file.  Please ensure that the channels file is "
                          "UTF-8 encoded."));
    }
}

}

void import_channels_conf(const Glib::ustring& path, fe_type_t frontend_type,
                          const std::function<void(const Channel&)>& add_channel)
{
    TextLineReader reader(path, true);
    std::string text;
    int line_number = 0;
    while (read_utf8_line(reader, text))
    {
        line_number++;
        ChannelsConfLine line(text);
        std::string shown = text.substr(0, text.find_last_not_of("\r\n") + 1);
        g_debug("Line %d (%d parameters): '%s'", line_number, line.get_count(), shown.c_str());
        if (line.get_count() < 2)
        {
            continue;
        }
        add_channel(read_channel(line, line_number, frontend_type));
    }
    g_message("Finished importing channels");
}
