// quiva-demo-channels [--copies N --guide EVENTS] DATABASE NETWORK=channels.conf...
//
// Puts the sample channels into a quiva database through quiva's own import
// and save code, so that the demo and the journey tests start with channels
// as a user who had scanned would. NETWORK is dvb-t, dvb-c, dvb-s, atsc,
// dvb-t2 or dvb-s2; the last two take the DVBv5 channel file.
// For the benchmarks, --copies repeats the channels (each copy named
// "Name (k)", on the same transponders, so every one plays) up to N in all,
// and --guide gives each EVENTS half-hour programmes from an hour ago on.

#include "core/exception.h"
#include "data/connection.h"
#include "data/database_initialiser.h"
#include "data/database_schema.h"
#include "data/schema.h"
#include "managers/channel_manager.h"
#include "managers/channels_conf_import.h"

#include "core/common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glibmm/init.h>
#include <string>

namespace {

struct Network
{
    const char* name;
    fe_type_t type;
};

const Network networks[] = {
    {"dvb-t", FE_OFDM},
    {"dvb-c", FE_QAM},
    {"dvb-s", FE_QPSK},
    {"atsc", FE_ATSC},
    {"dvb-t2", FE_OFDM},
    {"dvb-s2", FE_QPSK},
};

void add_copies(ChannelManager& channels, unsigned int total)
{
    const ChannelList originals = channels.get_channels();
    for (unsigned int copy = 2; channels.get_channels().size() < total && !originals.empty(); copy++)
    {
        for (const Channel& original : originals)
        {
            if (channels.get_channels().size() >= total)
            {
                break;
            }
            Channel channel = original;
            channel.name = Glib::ustring::compose("%1 (%2)", original.name, copy);
            channels.add_channel(channel);
        }
    }
}

void add_guide(ChannelManager& channels, int events)
{
    const time_t first = convert_to_utc_time(time(nullptr) / 1800 * 1800 - 3600);
    for (Channel& channel : channels.get_channels())
    {
        for (int i = 0; i < events; i++)
        {
            EpgEvent event;
            event.channel_id = channel.channel_id;
            event.event_id = i + 1;
            event.start_time = first + i * 1800;
            event.duration = 1800;
            const std::string number = std::to_string(i + 1);
            event.texts.push_back({0, 0, "eng", "Programme " + number, "Episode " + number,
                                   "What happens in programme " + number + " of " + channel.name});
            channel.epg_events.add(event);
        }
    }
}

bool find_type(const std::string& name, fe_type_t& type)
{
    for (const Network& network : networks)
    {
        if (name == network.name)
        {
            type = network.type;
            return true;
        }
    }
    return false;
}

}

int main(int argc, char** argv)
{
    unsigned int copies = 0;
    int guide = 0;
    while (argc > 2 && (strcmp(argv[1], "--copies") == 0 || strcmp(argv[1], "--guide") == 0))
    {
        const int value = atoi(argv[2]);
        if (strcmp(argv[1], "--copies") == 0)
        {
            copies = value > 0 ? value : 0;
        }
        else
        {
            guide = value > 0 ? value : 0;
        }
        argv += 2;
        argc -= 2;
    }
    if (argc < 3)
    {
        fprintf(stderr, "usage: %s [--copies N --guide EVENTS] DATABASE NETWORK=channels.conf...\n", argv[0]);
        return 2;
    }
    Glib::init();
    try
    {
        Connection connection(argv[1]);
        Schema schema;
        build_database_schema(schema);
        if (!initialise_database(connection, schema, DatabaseVersionQuestion()))
        {
            fprintf(stderr, "%s: the database is not usable\n", argv[1]);
            return 1;
        }
        ChannelManager channels;
        channels.load(connection);
        for (int i = 2; i < argc; i++)
        {
            const std::string argument = argv[i];
            const size_t equals = argument.find('=');
            fe_type_t type = FE_OFDM;
            if (equals == std::string::npos || !find_type(argument.substr(0, equals), type))
            {
                fprintf(stderr,
                        "%s: expected NETWORK=channels.conf with NETWORK dvb-t, dvb-c, dvb-s, atsc, dvb-t2 or "
                        "dvb-s2\n",
                        argument.c_str());
                return 2;
            }
            import_channels_conf(argument.substr(equals + 1), type,
                                 [&channels](const Channel& channel) { channels.add_channel(channel); });
        }
        add_copies(channels, copies);
        // Saved once first: the guide's rows name their channel's id.
        channels.save(connection);
        if (guide > 0)
        {
            add_guide(channels, guide);
            channels.save(connection);
        }
        printf("%zu channels in %s\n", channels.get_channels().size(), argv[1]);
    }
    catch (const Glib::Exception& exception)
    {
        fprintf(stderr, "%s\n", exception.what().c_str());
        return 1;
    }
    return 0;
}
