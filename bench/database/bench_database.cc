// Saves 1000 channels of 300 guide events (two languages each) once, saves
// again after 1% of the events changed, and loads everything back, on a real
// database file. Prints wall time and peak resident memory of each phase;
// with --profile also the SQLite time per kind of statement (which itself
// costs some time).

#include "data/connection.h"
#include "data/database_initialiser.h"
#include "data/database_schema.h"
#include "managers/channel_manager.h"
#include "tests/support/database_test_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <map>
#include <string>
#include <sys/stat.h>

namespace {

int CHANNELS = 1000; // --channels N for a quicker run
const int EVENTS = 300;

long read_peak_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.compare(0, 6, "VmHWM:") == 0)
        {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

void reset_peak()
{
    // Linux: "5" resets the peak resident set size to the current one.
    std::ofstream("/proc/self/clear_refs") << "5";
}

class Profile
{
public:
    explicit Profile(sqlite3* database, bool enabled) : database(database), enabled(enabled)
    {
        if (enabled)
        {
            sqlite3_trace_v2(database, SQLITE_TRACE_PROFILE, on_profile, this);
        }
    }
    ~Profile()
    {
        if (enabled)
        {
            sqlite3_trace_v2(database, 0, nullptr, nullptr);
        }
    }
    void print_and_clear()
    {
        for (const auto& entry : totals)
        {
            printf("    %-60.60s %8d runs %9.3f s\n", entry.first.c_str(), entry.second.runs,
                   entry.second.nanoseconds / 1e9);
        }
        totals.clear();
    }

private:
    struct Total
    {
        int runs = 0;
        double nanoseconds = 0;
    };

    static int on_profile(unsigned int, void* context, void* statement, void* nanoseconds)
    {
        std::string sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        // Group the per-event text selects and the like by their fixed part.
        size_t equals = sql.find(" = ");
        if (equals != std::string::npos)
        {
            sql = sql.substr(0, equals + 3) + "N";
        }
        Total& total = static_cast<Profile*>(context)->totals[sql];
        total.runs++;
        total.nanoseconds += static_cast<double>(*static_cast<sqlite3_int64*>(nanoseconds));
        return 0;
    }

    sqlite3* database;
    bool enabled;
    std::map<std::string, Total> totals;
};

EpgEvent make_event(unsigned int channel_id, int event_id, int version, time_t start)
{
    EpgEvent event;
    event.channel_id = static_cast<int>(channel_id);
    event.event_id = event_id;
    event.version_number = version;
    event.start_time = static_cast<int>(start);
    event.duration = 1800;
    std::string number = std::to_string(event_id);
    event.texts.push_back({ 0, 0, "deu", "Titel " + number, "Untertitel " + number,
                            std::string(300, 'b') + " Beschreibung " + number });
    event.texts.push_back({ 0, 0, "eng", "Title " + number, "Subtitle " + number,
                            std::string(300, 'd') + " Description " + number });
    return event;
}

template <typename Action>
void measure(const char* phase, Profile& profile, Action action)
{
    reset_peak();
    auto start = std::chrono::steady_clock::now();
    action();
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    printf("%-36s %8.3f s   peak RSS %7ld KiB\n", phase, elapsed.count(), read_peak_kib());
    profile.print_and_clear();
}

}

int main(int argc, char** argv)
{
    bool profile_enabled = false;
    for (int i = 1; i < argc; i++)
    {
        if (strcmp(argv[i], "--profile") == 0)
        {
            profile_enabled = true;
        }
        else if (strcmp(argv[i], "--channels") == 0 && i + 1 < argc)
        {
            CHANNELS = atoi(argv[++i]);
        }
    }
    TemporaryFolder folder;
    std::string path = folder.file("quiva.db");
    Connection connection(path);
    initialise_database(connection, get_database_schema(), nullptr);
    Profile profile(connection.get_database(), profile_enabled);
    time_t now = get_utc_time();

    ChannelManager manager;
    for (int c = 0; c < CHANNELS; c++)
    {
        Channel channel;
        channel.name = "Channel " + std::to_string(c);
        channel.service_id = c;
        channel.transponder.frontend_parameters.frequency = 474000000 + (c % 40) * 8000000;
        manager.add_channel(channel);
    }
    // The guide arrives once the channels have ids, as from the EPG threads.
    manager.save(connection);
    for (Channel& channel : manager.get_channels())
    {
        for (int e = 0; e < EVENTS; e++)
        {
            channel.epg_events.add(make_event(channel.channel_id, e, 0, now + e * 1800));
        }
    }
    printf("%d channels, %d events each, 2 texts per event\n", CHANNELS, EVENTS);

    measure("first save", profile, [&] { manager.save(connection); });

    // 1%: three events per channel in a new version.
    for (Channel& channel : manager.get_channels())
    {
        for (int e = 0; e < EVENTS; e += 100)
        {
            channel.epg_events.add(make_event(channel.channel_id, e, 1, now + e * 1800));
        }
    }
    measure("save after 1% changed", profile, [&] { manager.save(connection); });
    measure("save with nothing changed", profile, [&] { manager.save(connection); });

    // Load as at start: without the saved list in memory.
    manager.clear();
    malloc_trim(0);
    size_t loaded_events = 0;
    measure("load at start", profile, [&] {
        ChannelManager loaded;
        loaded.load(connection);
        for (const Channel& channel : loaded.get_channels())
        {
            loaded_events += channel.epg_events.size();
        }
    });
    connection.close();
    struct stat file;
    stat(path.c_str(), &file);
    printf("loaded %zu events; database file %lld KiB\n", loaded_events,
           static_cast<long long>(file.st_size) / 1024);
    return loaded_events == static_cast<size_t>(CHANNELS) * EVENTS ? 0 : 1;
}
