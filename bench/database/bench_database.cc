// Saves 1000 channels of 300 guide events (two languages each) once, saves
// again after 1% of the events changed, and loads everything back, on a real
// database file. Prints wall time and peak resident memory of each phase;
// with --profile also the SQLite time per kind of statement (which itself
// costs some time). The floor beside the first save: the same rows written
// by a plain C loop of prepared inserts in one transaction into a fresh file
// with the same tables and settings, measured in the same run. As in the
// program, a CheckpointThread copies the log back into the file while the
// saving thread goes on; after each save the bench waits for it and prints
// how much longer that took. Every channel carries the same 300 texts, so
// the guide held in memory shares them all; the last load is of the same
// guide with no two events' texts alike, what sharing cannot help.

#include "data/checkpoint_thread.h"
#include "data/connection.h"
#include "data/database_initialiser.h"
#include "data/database_schema.h"
#include "data/schema.h"
#include "managers/channel_manager.h"
#include "tests/support/database_test_support.h"

#include <algorithm>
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

long read_status_kib(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = strlen(field);
    while (std::getline(status, line))
    {
        if (line.compare(0, length, field) == 0)
        {
            return std::stol(line.substr(length));
        }
    }
    return -1;
}

long read_peak_kib()
{
    return read_status_kib("VmHWM:");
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

// The texts depend on the event's number only, so every channel carries the
// same 300 (the guide shared as much as it can be); with unique_texts each
// description starts with the channel's number instead, same length.
EpgEvent make_event(unsigned int channel_id, int event_id, int version, time_t start, bool unique_texts = false)
{
    EpgEvent event;
    event.channel_id = static_cast<int>(channel_id);
    event.event_id = event_id;
    event.version_number = version;
    event.start_time = start;
    event.duration = 1800;
    std::string number = std::to_string(event_id);
    auto filler = [&](char letter) {
        std::string text(300, letter);
        if (unique_texts)
        {
            const std::string channel = std::to_string(channel_id);
            text.replace(0, channel.size(), channel);
        }
        return text;
    };
    event.texts.push_back({ 0, 0, "deu", "Titel " + number, "Untertitel " + number,
                            filler('b') + " Beschreibung " + number });
    event.texts.push_back({ 0, 0, "eng", "Title " + number, "Subtitle " + number,
                            filler('d') + " Description " + number });
    return event;
}

void check(sqlite3* database, int result, int expected)
{
    if (result != expected)
    {
        fprintf(stderr, "floor: %s\n", sqlite3_errmsg(database));
        exit(2);
    }
}

void run(sqlite3* database, const char* sql)
{
    check(database, sqlite3_exec(database, sql, nullptr, nullptr, nullptr), SQLITE_OK);
}

// The first save's rows (the same texts, ids from the table) with nothing
// but SQLite's C interface: what any program pays to store them here.
double measure_floor(const std::string& path, time_t now, bool unique_texts = false)
{
    auto start = std::chrono::steady_clock::now();
    sqlite3* database = nullptr;
    check(database, sqlite3_open(path.c_str(), &database), SQLITE_OK);
    run(database, "PRAGMA page_size=8192");
    run(database, "PRAGMA journal_mode=WAL");
    run(database, "PRAGMA synchronous=NORMAL");
    run(database, "PRAGMA temp_store=MEMORY");
    for (const auto& entry : get_database_schema().tables)
    {
        run(database, Schema::get_create_table_sql(entry.second).c_str());
    }
    run(database, "BEGIN");
    sqlite3_stmt* channel = nullptr;
    sqlite3_stmt* event = nullptr;
    sqlite3_stmt* text = nullptr;
    sqlite3_prepare_v2(database, "INSERT INTO channel (name, type, sort_order, service_id, frequency) "
                                 "VALUES (?, 2, ?, ?, ?)", -1, &channel, nullptr);
    sqlite3_prepare_v2(database, "INSERT INTO epg_event (channel_id, version_number, event_id, start_time, duration) "
                                 "VALUES (?, 0, ?, ?, 1800)", -1, &event, nullptr);
    sqlite3_prepare_v2(database, "INSERT INTO epg_event_text (epg_event_id, language, title, subtitle, description) "
                                 "VALUES (?, ?, ?, ?, ?)", -1, &text, nullptr);
    for (int c = 0; c < CHANNELS; c++)
    {
        std::string name = "Channel " + std::to_string(c);
        sqlite3_bind_text(channel, 1, name.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(channel, 2, c + 1);
        sqlite3_bind_int(channel, 3, c);
        sqlite3_bind_int(channel, 4, 474000000 + (c % 40) * 8000000);
        check(database, sqlite3_step(channel), SQLITE_DONE);
        sqlite3_reset(channel);
        const sqlite3_int64 channel_id = sqlite3_last_insert_rowid(database);
        for (int e = 0; e < EVENTS; e++)
        {
            EpgEvent source = make_event(static_cast<unsigned int>(channel_id), e, 0, now + e * 1800, unique_texts);
            sqlite3_bind_int64(event, 1, channel_id);
            sqlite3_bind_int(event, 2, e);
            sqlite3_bind_int64(event, 3, source.start_time);
            check(database, sqlite3_step(event), SQLITE_DONE);
            sqlite3_reset(event);
            const sqlite3_int64 event_id = sqlite3_last_insert_rowid(database);
            for (const EpgEventText& t : source.texts)
            {
                sqlite3_bind_int64(text, 1, event_id);
                sqlite3_bind_text(text, 2, t.language.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(text, 3, t.title.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(text, 4, t.subtitle.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(text, 5, t.description.c_str(), -1, SQLITE_STATIC);
                check(database, sqlite3_step(text), SQLITE_DONE);
                sqlite3_reset(text);
            }
        }
    }
    sqlite3_finalize(channel);
    sqlite3_finalize(event);
    sqlite3_finalize(text);
    run(database, "COMMIT");
    sqlite3_close(database);
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

template <typename Action>
double measure(const char* phase, Profile& profile, Action action)
{
    reset_peak();
    auto start = std::chrono::steady_clock::now();
    action();
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    printf("%-36s %8.3f s   peak RSS %7ld KiB\n", phase, elapsed.count(), read_peak_kib());
    profile.print_and_clear();
    return elapsed.count();
}

// The next phase starts with the log copied, as a minute later it would.
void wait_for_checkpoint(CheckpointThread& checkpoints, int count_before)
{
    auto start = std::chrono::steady_clock::now();
    checkpoints.wait_until_idle();
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (checkpoints.get_checkpoint_count() != count_before)
    {
        printf("%-36s %8.3f s   more, off the saving thread\n", "  its log checkpoint", elapsed.count());
    }
}

// Loads every channel of connection's file into a new manager; prints the
// memory that the loaded guides hold.
size_t measure_load(const char* phase, Profile& profile, Connection& connection)
{
    malloc_trim(0);
    size_t loaded_events = 0;
    long before_load = read_status_kib("VmRSS:");
    long loaded_kib = 0;
    measure(phase, profile, [&] {
        ChannelManager loaded;
        loaded.load(connection);
        for (const Channel& channel : loaded.get_channels())
        {
            loaded_events += channel.epg_events.size();
        }
        loaded_kib = read_status_kib("VmRSS:") - before_load;
    });
    printf("held after load: %ld KiB, %.3f KiB per event\n", loaded_kib,
           static_cast<double>(loaded_kib) / static_cast<double>(std::max<size_t>(loaded_events, 1)));
    return loaded_events;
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
    CheckpointThread checkpoints(path);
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

    int count = checkpoints.get_checkpoint_count();
    double first_save = measure("first save", profile, [&] { manager.save(connection); });
    wait_for_checkpoint(checkpoints, count);
    double floor = measure_floor(folder.file("floor.db"), now);
    printf("%-36s %8.3f s   first save = %.2f x floor\n", "floor: plain C inserts", floor, first_save / floor);

    // 1%: three events per channel in a new version.
    for (Channel& channel : manager.get_channels())
    {
        for (int e = 0; e < EVENTS; e += 100)
        {
            channel.epg_events.add(make_event(channel.channel_id, e, 1, now + e * 1800));
        }
    }
    count = checkpoints.get_checkpoint_count();
    measure("save after 1% changed", profile, [&] { manager.save(connection); });
    wait_for_checkpoint(checkpoints, count);
    count = checkpoints.get_checkpoint_count();
    measure("save with nothing changed", profile, [&] { manager.save(connection); });
    wait_for_checkpoint(checkpoints, count);

    // Load as at start: without the saved list in memory.
    manager.clear();
    size_t loaded_events = measure_load("load at start", profile, connection);
    connection.close();
    struct stat file;
    stat(path.c_str(), &file);
    printf("loaded %zu events; database file %lld KiB\n", loaded_events,
           static_cast<long long>(file.st_size) / 1024);

    // What sharing cannot help: the same guide without two events alike.
    const std::string unique_path = folder.file("unique.db");
    measure_floor(unique_path, now, true);
    Connection unique(unique_path);
    Profile unique_profile(unique.get_database(), profile_enabled);
    printf("the same guide with every event's texts unique:\n");
    loaded_events += measure_load("load at start", unique_profile, unique);
    return loaded_events == 2 * static_cast<size_t>(CHANNELS) * EVENTS ? 0 : 1;
}
