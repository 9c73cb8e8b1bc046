#include "managers/channels_conf_import.h"

#include <string>
#include <glib.h>

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/channels_conf_line.h"
#include "dvb/transponder_factory.h"
#include "dvb/tuning_names.h"
#include "managers/dvbv5_channel_file.h"
#include "managers/text_line_reader.h"

namespace {

// One layout of a line: its field count, where the tuning fields are and
// where the service id is.
struct ChannelsConfLayout
{
    fe_type_t frontend_type;
    int field_count;
    std::vector<TuningColumn> columns;
    int service_id_index;
};

const ChannelsConfLayout layouts[] = {
    // The older DVB-S layout: MHz, h or v, satellite number, ksymbol/s.
    {FE_QPSK, 8,
     {{TuningField::frequency, 1, 1000}, {TuningField::polarisation, 2}, {TuningField::symbol_rate, 4, 1000}}, 7},
    // The layout today's converters write: units as in the kernel API.
    {FE_QPSK, 7,
     {{TuningField::frequency, 1},
      {TuningField::polarisation, 2, 1, initial_tuning_file_polarisation_table},
      {TuningField::symbol_rate, 3}},
     6},
    {FE_QAM, 9,
     {{TuningField::frequency, 1}, {TuningField::inversion, 2}, {TuningField::symbol_rate, 3},
      {TuningField::fec_inner, 4}, {TuningField::modulation, 5}},
     8},
    {FE_OFDM, 13,
     {{TuningField::frequency, 1}, {TuningField::inversion, 2}, {TuningField::bandwidth, 3},
      {TuningField::code_rate_hp, 4}, {TuningField::code_rate_lp, 5}, {TuningField::constellation, 6},
      {TuningField::transmission_mode, 7}, {TuningField::guard_interval, 8}, {TuningField::hierarchy, 9}},
     12},
    {FE_ATSC, 6, {{TuningField::frequency, 1}, {TuningField::modulation, 2}}, 5},
};

bool is_supported(fe_type_t frontend_type)
{
    for (const ChannelsConfLayout& layout : layouts)
    {
        if (layout.frontend_type == frontend_type)
        {
            return true;
        }
    }
    return false;
}

// A line splits without its empty fields, so one left empty (the name,
// most often) makes a count that fits no layout: when the line with its
// empty fields fits one (of the frontend type, or of any when none), that
// empty field is named instead of the count.
bool is_blank(const std::string& field)
{
    return field.find_first_not_of(" \t\r\n") == std::string::npos;
}

Exception make_count_error(const std::string& text, int line_number, const fe_type_t* frontend_type)
{
    std::vector<std::string> fields(1);
    for (const char character : text)
    {
        if (character == ':')
        {
            fields.emplace_back();
        }
        else
        {
            fields.back() += character;
        }
    }
    for (const ChannelsConfLayout& layout : layouts)
    {
        if ((frontend_type != nullptr && layout.frontend_type != *frontend_type) ||
            layout.field_count != static_cast<int>(fields.size()))
        {
            continue;
        }
        if (is_blank(fields[0]))
        {
            return Exception(Glib::ustring::compose(_("The channel on line %1 has no name"), line_number));
        }
        for (size_t index = 1; index < fields.size(); index++)
        {
            if (is_blank(fields[index]))
            {
                return Exception(
                    Glib::ustring::compose(_("Field %1 on line %2 is empty"), std::to_string(index + 1), line_number));
            }
        }
    }
    return Exception(Glib::ustring::compose(_("Invalid parameter count on line %1"), line_number));
}

const ChannelsConfLayout& find_layout(const ChannelsConfLine& line, const std::string& text, int line_number,
                                      fe_type_t frontend_type)
{
    for (const ChannelsConfLayout& layout : layouts)
    {
        if (layout.frontend_type == frontend_type && layout.field_count == line.get_count())
        {
            return layout;
        }
    }
    throw make_count_error(text, line_number, &frontend_type);
}

int read_service_id(const ChannelsConfLine& line, int line_number, int index)
{
    const Glib::ustring where = Glib::ustring::compose(_("%1 on line %2"), _("service id"), line_number);
    const long long service_id = line.get_number(index, where);
    if (service_id < 0 || service_id > 0xFFFF)
    {
        throw Exception(
            Glib::ustring::compose(_("Invalid %1: %2 is out of range"), where, std::to_string(service_id)));
    }
    return static_cast<int>(service_id);
}

Channel read_channel(const ChannelsConfLine& line, const std::string& text, int line_number,
                     fe_type_t frontend_type)
{
    const ChannelsConfLayout& layout = find_layout(line, text, line_number, frontend_type);
    if (is_blank(line.get_text(0).raw()))
    {
        throw Exception(Glib::ustring::compose(_("The channel on line %1 has no name"), line_number));
    }
    Channel channel;
    channel.name = line.get_text(0);
    channel.sort_order = line_number;
    channel.transponder = make_transponder(frontend_type, TuningLineFields(line, line_number, layout.columns));
    channel.service_id = read_service_id(line, line_number, layout.service_id_index);
    return channel;
}

}

void import_channels_conf(const Glib::ustring& path, fe_type_t frontend_type,
                          const std::function<void(const Channel&)>& add_channel)
{
    if (!is_supported(frontend_type))
    {
        throw Exception(_("Failed to import: importing a channels.conf is only supported with "
                          "DVB-T, DVB-C, DVB-S and ATSC"));
    }
    if (is_dvbv5_channel_file(path))
    {
        import_dvbv5_channel_file(path, frontend_type, add_channel);
        return;
    }
    TextLineReader reader(path);
    std::string text;
    while (reader.read_line(text))
    {
        int line_number = reader.get_line_number();
        if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        {
            throw Exception(_("Failed to read data from file.  Please ensure that the channels file is "
                              "UTF-8 encoded."));
        }
        ChannelsConfLine line(text);
        std::string shown = text.substr(0, text.find_last_not_of("\r\n") + 1);
        g_debug("Line %d (%d parameters): '%s'", line_number, line.get_count(), shown.c_str());
        if (line.get_count() < 2)
        {
            continue;
        }
        add_channel(read_channel(line, text, line_number, frontend_type));
    }
    g_message("Finished importing channels");
}

bool find_channels_conf_type(const Glib::ustring& path, fe_type_t& frontend_type)
{
    TextLineReader reader(path);
    std::string text;
    while (reader.read_line(text))
    {
        const ChannelsConfLine line(text);
        if (line.get_count() < 2)
        {
            continue;
        }
        for (const ChannelsConfLayout& layout : layouts)
        {
            if (layout.field_count == line.get_count())
            {
                frontend_type = layout.frontend_type;
                return true;
            }
        }
        throw make_count_error(text, reader.get_line_number(), nullptr);
    }
    return false;
}
