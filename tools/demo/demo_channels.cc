// quiva-demo-channels DATABASE NETWORK=channels.conf...
//
// Puts the sample channels into a quiva database through quiva's own import
// and save code, so that the demo and the journey tests start with channels
// as a user who had scanned would. NETWORK is dvb-t, dvb-c, dvb-s or atsc.

#include "core/exception.h"
#include "data/connection.h"
#include "data/database_initialiser.h"
#include "data/database_schema.h"
#include "data/schema.h"
#include "managers/channel_manager.h"
#include "managers/channels_conf_import.h"

#include <cstdio>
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
};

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
    if (argc < 3)
    {
        fprintf(stderr, "usage: %s DATABASE NETWORK=channels.conf...\n", argv[0]);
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
        ChannelManager& channels = get_channel_manager();
        channels.load(connection);
        for (int i = 2; i < argc; i++)
        {
            const std::string argument = argv[i];
            const size_t equals = argument.find('=');
            fe_type_t type = FE_OFDM;
            if (equals == std::string::npos || !find_type(argument.substr(0, equals), type))
            {
                fprintf(stderr, "%s: expected NETWORK=channels.conf with NETWORK dvb-t, dvb-c, dvb-s or atsc\n",
                        argument.c_str());
                return 2;
            }
            import_channels_conf(argument.substr(equals + 1), type,
                                 [&channels](const Channel& channel) { channels.add_channel(channel); });
        }
        channels.save(connection);
        printf("%zu channels in %s\n", channels.get_channels().size(), argv[1]);
    }
    catch (const Glib::Exception& exception)
    {
        fprintf(stderr, "%s\n", exception.what().c_str());
        return 1;
    }
    return 0;
}
