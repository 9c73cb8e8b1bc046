// Saves 1000 channels of 300 guide events (two languages each) once, saves
// again after 1% of the events changed, and loads everything back, on a real
// database file; then saves and loads the same number of events whose texts
// are all unique and of a real guide's lengths (guide_texts.h), what sharing
// cannot help. Prints wall time and peak resident memory of each phase; with
// --profile also the SQLite time per kind of statement (which itself costs
// some time); --large adds the unique guide at 1M and 3M events (3334 and
// 10,000 channels; several minutes and some 5 GB). The floor beside each
// first save: the same rows written by a plain C loop of prepared inserts in
// one transaction into a fresh file with the same tables and settings,
// measured in the same run. Both sides are timed until the rows are in the
// file: as in the program, a CheckpointThread copies the log back into the
// file while the saving thread goes on, and the bench waits for it after
// each save; the floor's own checkpoint is timed apart the same way.

#include "bench/database/guide_texts.h"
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
#include <functional>
#include <malloc.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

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

enum class Texts
{
    SHARED, // depend on the event's number only: every channel carries the same 300
    UNIQUE, // no two events alike, of a real guide's lengths
};

EpgEvent make_event(unsigned int channel_id, int event_id, int version, time_t start, Texts texts = Texts::SHARED)
{
    EpgEvent event;
    event.channel_id = static_cast<int>(channel_id);
    event.event_id = event_id;
    event.version_number = version;
    event.start_time = start;
    event.duration = 1800;
    for (const char* language : { "deu", "eng" })
    {
        if (texts == Texts::UNIQUE)
        {
            GuideText text = make_guide_text(language, static_cast<uint64_t>(channel_id) * EVENTS + event_id);
            event.texts.push_back({ 0, 0, language, text.title, text.subtitle, text.description });
            continue;
        }
        const bool german = strcmp(language, "deu") == 0;
        const std::string number = std::to_string(event_id);
        event.texts.push_back({ 0, 0, language, (german ? "Titel " : "Title ") + number,
                                (german ? "Untertitel " : "Subtitle ") + number,
                                std::string(300, german ? 'b' : 'd') +
                                    (german ? " Beschreibung " : " Description ") + number });
    }
    return event;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

struct Floor
{
    double rows = 0;       // inserts and commit
    double checkpoint = 0; // the log copied into the file
};

// The first save's rows (the same texts, ids from the table) with nothing
// but SQLite's C interface: what any program pays to store them here. Its
// one checkpoint comes after the commit, as SQLite's own would.
Floor measure_floor(const std::string& path, int channels, time_t now, Texts texts)
{
    auto start = std::chrono::steady_clock::now();
    double making = 0;
    sqlite3* database = nullptr;
    check(database, sqlite3_open(path.c_str(), &database), SQLITE_OK);
    run(database, "PRAGMA page_size=8192");
    run(database, "PRAGMA journal_mode=WAL");
    run(database, "PRAGMA wal_autocheckpoint=0");
    run(database, "PRAGMA synchronous=NORMAL");
    run(database, "PRAGMA temp_store=MEMORY");
    for (const auto& entry : make_database_schema().tables)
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
    for (int c = 0; c < channels; c++)
    {
        std::string name = "Channel " + std::to_string(c);
        sqlite3_bind_text(channel, 1, name.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(channel, 2, c + 1);
        sqlite3_bind_int(channel, 3, c);
        sqlite3_bind_int(channel, 4, 474000000 + (c % 40) * 8000000);
        check(database, sqlite3_step(channel), SQLITE_DONE);
        sqlite3_reset(channel);
        const sqlite3_int64 channel_id = sqlite3_last_insert_rowid(database);
        // Making up the texts is no part of storing them.
        const auto made = std::chrono::steady_clock::now();
        std::vector<EpgEvent> events;
        for (int e = 0; e < EVENTS; e++)
        {
            events.push_back(make_event(static_cast<unsigned int>(channel_id), e, 0, now + e * 1800, texts));
        }
        making += seconds_since(made);
        for (int e = 0; e < EVENTS; e++)
        {
            const EpgEvent& source = events[e];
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
    Floor floor;
    floor.rows = seconds_since(start) - making;
    start = std::chrono::steady_clock::now();
    run(database, "PRAGMA wal_checkpoint(PASSIVE)");
    sqlite3_close(database);
    floor.checkpoint = seconds_since(start);
    return floor;
}

using Action = std::function<void()>;

double measure(const char* phase, Profile& profile, const Action& action)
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
double wait_for_checkpoint(CheckpointThread& checkpoints, int count_before)
{
    auto start = std::chrono::steady_clock::now();
    checkpoints.wait_until_idle();
    const double elapsed = seconds_since(start);
    if (checkpoints.get_checkpoint_count() != count_before)
    {
        printf("%-36s %8.3f s   more, off the saving thread\n", "  its log checkpoint", elapsed);
    }
    return elapsed;
}

// Times save until its log is copied into the file.
double measure_save(const char* phase, Profile& profile, CheckpointThread& checkpoints, const Action& save)
{
    const int count = checkpoints.get_checkpoint_count();
    const double saving = measure(phase, profile, save);
    return saving + wait_for_checkpoint(checkpoints, count);
}

void add_channels(ChannelManager& manager, int channels)
{
    for (int c = 0; c < channels; c++)
    {
        Channel channel;
        channel.name = "Channel " + std::to_string(c);
        channel.service_id = c;
        channel.transponder.frontend_parameters.frequency = 474000000 + (c % 40) * 8000000;
        manager.add_channel(channel);
    }
}

// The guide arrives once the channels have ids, as from the EPG threads.
void add_guide(ChannelManager& manager, time_t now, Texts texts)
{
    for (Channel& channel : manager.get_channels())
    {
        for (int e = 0; e < EVENTS; e++)
        {
            channel.epg_events.add(make_event(channel.channel_id, e, 0, now + e * 1800, texts));
        }
    }
}

// The first save of manager's guide beside its floor, each with and without
// its checkpoint.
void measure_first_save(ChannelManager& manager, Connection& connection, CheckpointThread& checkpoints,
                        Profile& profile, const std::string& floor_path, time_t now, Texts texts)
{
    const int count = checkpoints.get_checkpoint_count();
    const double saving = measure("first save", profile, [&] { manager.save(connection); });
    const double saved = saving + wait_for_checkpoint(checkpoints, count);
    const Floor floor = measure_floor(floor_path, static_cast<int>(manager.get_channels().size()), now, texts);
    printf("%-36s %8.3f s   inserts and commit\n", "floor: plain C inserts", floor.rows);
    printf("%-36s %8.3f s   more\n", "  its log checkpoint", floor.checkpoint);
    printf("%-36s %8.3f s   against %.3f s: %.2f x floor (save alone %.2f x the floor's rows alone)\n",
           "first save until in the file", saved, floor.rows + floor.checkpoint,
           saved / (floor.rows + floor.checkpoint), saving / floor.rows);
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

// A fresh database file with its checkpoint thread, and a manager whose
// channels are saved and whose guide has arrived, not yet saved.
struct Guide
{
    Guide(int channels, Texts texts, bool profile_enabled)
        : path(folder.file("quiva.db")), connection(path), checkpoints(initialised(connection, path)),
          profile(connection.get_database(), profile_enabled)
    {
        add_channels(manager, channels);
        manager.save(connection);
        add_guide(manager, now, texts);
        printf("%d channels, %d events each, 2 texts per event, %s\n", channels, EVENTS,
               texts == Texts::SHARED ? "the same on every channel" : "every text unique");
        measure_first_save(manager, connection, checkpoints, profile, folder.file("floor.db"), now, texts);
    }

    // Loads as at start: without the saved list in memory.
    size_t load()
    {
        manager.clear();
        const size_t loaded_events = measure_load("load at start", profile, connection);
        struct stat file;
        stat(path.c_str(), &file);
        printf("loaded %zu events; database file %lld KiB\n", loaded_events,
               static_cast<long long>(file.st_size) / 1024);
        return loaded_events;
    }

    static const std::string& initialised(Connection& connection, const std::string& path)
    {
        initialise_database(connection, connection.get_schema(), nullptr);
        return path;
    }

    TemporaryFolder folder;
    const std::string path;
    Connection connection;
    CheckpointThread checkpoints;
    Profile profile;
    const time_t now = get_utc_time();
    ChannelManager manager;
};

// Every channel carries the same texts: saves first, again after 1%
// changed and with nothing changed, then the load at start.
size_t run_shared(int channels, bool profile_enabled)
{
    Guide guide(channels, Texts::SHARED, profile_enabled);
    // 1%: three events per channel in a new version.
    for (Channel& channel : guide.manager.get_channels())
    {
        for (int e = 0; e < EVENTS; e += 100)
        {
            channel.epg_events.add(make_event(channel.channel_id, e, 1, guide.now + e * 1800));
        }
    }
    auto save = [&] { guide.manager.save(guide.connection); };
    measure_save("save after 1% changed", guide.profile, guide.checkpoints, save);
    measure_save("save with nothing changed", guide.profile, guide.checkpoints, save);
    return guide.load();
}

// No two events' texts alike: the first save and the load at start.
size_t run_unique(int channels, bool profile_enabled)
{
    return Guide(channels, Texts::UNIQUE, profile_enabled).load();
}

}

int main(int argc, char** argv)
{
    bool profile_enabled = false;
    bool large = false;
    int channels = 1000;
    for (int i = 1; i < argc; i++)
    {
        if (strcmp(argv[i], "--profile") == 0)
        {
            profile_enabled = true;
        }
        else if (strcmp(argv[i], "--large") == 0)
        {
            large = true;
        }
        else if (strcmp(argv[i], "--channels") == 0 && i + 1 < argc)
        {
            channels = atoi(argv[++i]);
        }
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<int> sizes = { channels };
    if (large)
    {
        sizes.insert(sizes.end(), { 3334, 10000 });
    }
    bool complete = run_shared(channels, profile_enabled) == static_cast<size_t>(channels) * EVENTS;
    for (int size : sizes)
    {
        printf("\n");
        complete = run_unique(size, profile_enabled) == static_cast<size_t>(size) * EVENTS && complete;
    }
    return complete ? 0 : 1;
}
