/*
 * Gives each user interface test a private home, optional virtual tuners, GTK with a self-checking
 * GDK lock and, if wanted, a running Core. Set-up leaves the GDK lock held by the test's thread;
 * wait_until() and pump() release it around main loop iterations, and TearDown() takes it again if
 * the test gave it up. UiSteps drives nested loops from a timer: a tick checks the current step
 * and queues its action as an idle source. What must last as long as the process sits in one
 * static Environment, while the core, builder and noted recordings belong to the fixture.
 */
#include "tests/ui/ui_fixture.h"

#include "core/exception.h"
#include "managers/channels_conf_import.h"
#include "managers/core.h"
#include "tests/support/child_process.h"
#include "tests/support/virtual_adapter.h"
#include "ui/gdk_lock.h"
#include "ui/ui_file.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/main.h>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

// The GDK lock, checked: GDK's own is a plain mutex that hangs silently.
std::timed_mutex gdk_mutex;
// A default id means that nobody holds the lock. It is atomic because threads compare it with
// their own id before they have the mutex.
std::atomic<std::thread::id> gdk_owner;

// The owner is checked before the mutex is tried, since locking a timed_mutex again from the
// thread that holds it is undefined behaviour.
void checked_enter()
{
    if (gdk_owner.load() == std::this_thread::get_id())
    {
        fprintf(stderr, "FATAL: the GDK lock was taken twice by one thread\n");
        abort();
    }
    if (!gdk_mutex.try_lock_for(std::chrono::seconds(10)))
    {
        fprintf(stderr, "FATAL: the GDK lock was not free for 10 s: a deadlock\n");
        abort();
    }
    gdk_owner = std::this_thread::get_id();
}

// The owner is cleared while the mutex is still held. After unlock() another thread could already
// have entered, and its id would be wiped, hiding a second entry by it.
void checked_leave()
{
    gdk_owner = std::thread::id();
    gdk_mutex.unlock();
}

// A file that cannot be opened gives an empty vector.
std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// What lives as long as the process: GTK, once initialised, and the
// adapter, which outlives every core of the test.
struct Environment
{
    std::string folder;
    std::unique_ptr<VirtualAdapter> adapter;
    std::unique_ptr<Gtk::Main> kit;
    bool used = false;

    // Runs at process exit. The adapter ends before its folder is deleted; kit is a member, so it
    // is destroyed only after this body.
    ~Environment()
    {
        adapter.reset();
        if (!folder.empty())
        {
            std::string output;
            run_program({"rm", "-rf", folder}, output);
        }
    }
};

Environment& get_environment()
{
    static Environment environment;
    return environment;
}

// Keys join network and file name with a hyphen: mux.ts in the folder dvb-t becomes
// "dvb-t-mux.ts". A folder that cannot be opened adds nothing, as the loop below then ends at
// once.
VirtualAdapter::Files read_streams(const std::string& samples, const std::string& networks)
{
    VirtualAdapter::Files files;
    std::vector<std::string> names;
    std::stringstream list(networks);
    for (std::string network; std::getline(list, network, ',');)
    {
        DIR* directory = opendir((samples + "/" + network).c_str());
        while (dirent* entry = directory != nullptr ? readdir(directory) : nullptr)
        {
            const std::string name = entry->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".ts") == 0)
            {
                files[network + "-" + name] = read_bytes(samples + "/" + network + "/" + name);
            }
        }
        if (directory != nullptr)
        {
            closedir(directory);
        }
    }
    return files;
}

}

void UiFixture::set_up(const std::string& networks, const std::string& more_config)
{
    set_up_environment(networks, more_config);
    // A failed ASSERT returns only from the function it stands in, so the failure has to be looked
    // for here before a core is built on half an environment.
    if (HasFatalFailure())
    {
        return;
    }
    // The environment makes the home only as far as .local/share; the database's own folder is
    // added before the core gets the path.
    g_mkdir_with_parents((get_home() + "/.local/share/quiva").c_str(), 0700);
    core_.reset(new Core(Options(), get_database()));
    ASSERT_TRUE(core_->initialise_database({}));
    core_->start();
}

std::string UiFixture::get_database() const
{
    return get_home() + "/.local/share/quiva/quiva.db";
}

void UiFixture::set_up_environment(const std::string& networks, const std::string& more_config)
{
    Environment& environment = get_environment();
    ASSERT_FALSE(environment.used) << "the user interface tests need a process each, as ctest runs them";
    environment.used = true;
    environment.folder = Glib::build_filename(Glib::get_tmp_dir(), "quiva-ui-XXXXXX");
    ASSERT_NE(nullptr, mkdtemp(&environment.folder[0]));
    // Everything the program keeps under ~ goes into the test's own folder.
    setenv("HOME", (environment.folder + "/home").c_str(), 1);
    g_mkdir_with_parents((environment.folder + "/home/.local/share").c_str(), 0700);
    // GLib looks this variable up once and keeps the answer, so it is set before GTK or the core
    // can ask for the data folder.
    setenv("XDG_DATA_HOME", (environment.folder + "/home/.local/share").c_str(), 1);
    setenv("QUIVA_UI_FILE", QUIVA_SOURCE_DIR "/glade/quiva.ui", 1);
    // The build's player folder comes first, so a player started by name is found there before an
    // installed one.
    setenv("PATH", (QUIVA_BINARY_DIR "/player:" + std::string(getenv("PATH"))).c_str(), 1);

    if (networks.empty())
    {
        g_mkdir_with_parents((environment.folder + "/no-dvb").c_str(), 0700);
        setenv("QUIVA_DVB_ROOT", (environment.folder + "/no-dvb").c_str(), 1);
    }
    else
    {
        std::string output;
        ASSERT_EQ(0, run_program({QUIVA_BINARY_DIR "/tools/sample-mux/quiva-sample-mux", "--output",
                                  environment.folder + "/samples", "--networks", networks, "--seconds", "2"},
                                 output))
            << output;
        std::string config = Glib::file_get_contents(environment.folder + "/samples/virtual-dvb.conf");
        // The generated file names streams as "file=dvb-t/mux.ts", which becomes
        // "file=dvb-t-mux.ts" to match the keys of read_streams(). more_config is added after the
        // replacement, so its names must already have the joined form.
        config = std::regex_replace(config, std::regex("file=([a-z-]+)/"), "file=$1-") + more_config;
        environment.adapter.reset(new VirtualAdapter(config, read_streams(environment.folder + "/samples", networks)));
    }

    // GDK wants its lock functions replaced before gdk_threads_init().
    gdk_threads_set_lock_functions(checked_enter, checked_leave);
    gdk_threads_init();
    int argc = 1;
    char name[] = "test_ui";
    char* args[] = {name, nullptr};
    char** argv = args;
    environment.kit.reset(new Gtk::Main(argc, argv));
    // Still held on return; wait_until() and the tests' own GTK calls rely on that.
    gdk_threads_enter();
}

void UiFixture::TearDown()
{
    // Without kit, set-up failed before GTK was initialised, and there is neither a lock to take
    // nor a window to close.
    if (get_environment().kit == nullptr)
    {
        return;
    }
    // A test may have left the lock to something that takes it itself; entering without this check
    // would abort when it is still held.
    if (gdk_owner.load() != std::this_thread::get_id())
    {
        gdk_threads_enter();
    }
    close_all_windows();
    if (!core_)
    {
        builder.reset();
        gdk_threads_leave();
        return;
    }
    // Must come before the recordings are stopped, because it finds files through is_recording().
    note_recordings();
    StreamManager& streams = core_->get_stream_manager();
    // Channels are collected first so that stop_recording() is not called while the thread and
    // stream lists are being walked.
    std::vector<Channel*> recorded;
    for (const std::unique_ptr<FrontendThread>& thread : streams.get_frontend_threads())
    {
        for (const std::shared_ptr<ChannelStream>& stream : thread->get_streams())
        {
            if (stream->is_recording())
            {
                recorded.push_back(&stream->get_channel());
            }
        }
    }
    for (Channel* channel : recorded)
    {
        streams.stop_recording(*channel);
    }
    // The core ends before the files are unlinked, and the builder is dropped while the GDK lock
    // is still held.
    core_.reset();
    for (const std::string& recording : recordings)
    {
        unlink(recording.c_str());
    }
    builder.reset();
    gdk_threads_leave();
}

// Adds to the list without looking for duplicates; a file noted twice is harmless, as the second
// unlink() merely fails.
void UiFixture::note_recordings()
{
    if (!core_)
    {
        return;
    }
    for (const std::unique_ptr<FrontendThread>& thread : core_->get_stream_manager().get_frontend_threads())
    {
        for (const std::shared_ptr<ChannelStream>& stream : thread->get_streams())
        {
            if (stream->is_recording())
            {
                recordings.push_back(stream->get_filename());
            }
        }
    }
}

std::string UiFixture::get_samples(const std::string& network) const
{
    return get_environment().folder + "/samples/" + network;
}

// Worked out on the first call and then kept, so it must not be called before set_up_environment()
// has chosen the folder.
const std::string& UiFixture::get_home() const
{
    static const std::string home = get_environment().folder + "/home";
    return home;
}

// Replaces a file of the same name. The temporary stream closes at the end of its statement, so
// the text is written out before the path is returned.
std::string UiFixture::write_file(const std::string& name, const std::string& text) const
{
    const std::string path = get_environment().folder + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

ChannelList UiFixture::import_samples(const std::string& network) const
{
    ChannelList channels;
    import_channels_conf(get_samples(network) + "/channels.conf", network == "atsc" ? FE_ATSC : FE_OFDM,
                         [&channels](const Channel& channel) { channels.push_back(channel); });
    return channels;
}

Glib::RefPtr<Gtk::Builder> UiFixture::get_builder()
{
    if (!builder)
    {
        builder = load_ui_file(QUIVA_SOURCE_DIR "/glade/quiva.ui", [](const Glib::RefPtr<Gtk::Builder>&) {});
    }
    return builder;
}

// The caller must hold the GDK lock, and ready() runs under it. The lock is released for the
// iterations because callbacks such as on_tick() take it themselves and would otherwise abort as a
// second entry. ready() is asked before the clock, so a condition that already holds succeeds even
// with a timeout of 0.
bool wait_until(const std::function<bool()>& ready, int timeout_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ready())
    {
        if (std::chrono::steady_clock::now() > end)
        {
            return false;
        }
        gdk_threads_leave();
        while (g_main_context_iteration(nullptr, FALSE))
        {
        }
        gdk_threads_enter();
        usleep(5000);
    }
    return true;
}

// The extra second keeps the timeout behind the condition: pump(200) ends just after 200 ms, while
// the wait would give up only at 1200.
void pump(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    wait_until([end]() { return std::chrono::steady_clock::now() > end; }, milliseconds + 1000);
}

UiSteps& UiSteps::then(const std::string& name, std::function<bool()> ready, std::function<void()> action,
                       int timeout_ms)
{
    steps.push_back({name, std::move(ready), std::move(action), timeout_ms});
    return *this;
}

// The timer keeps a bare pointer to this object, so the object must stay in place while the steps
// run; the destructor removes a timer that is still active.
void UiSteps::start()
{
    source = g_timeout_add(20, &UiSteps::on_tick, this);
}

UiSteps::~UiSteps()
{
    if (source != 0)
    {
        g_source_remove(source);
    }
}

int UiSteps::on_tick(void* data)
{
    UiSteps& steps = *static_cast<UiSteps*>(data);
    GdkLock gdk_lock;
    steps.tick();
    if (steps.is_done())
    {
        // Returning FALSE makes GLib destroy the source, so the id is cleared to keep the
        // destructor from removing it again. Done means that the last action was queued, not that
        // it has finished.
        steps.source = 0;
        return FALSE;
    }
    return TRUE;
}

namespace {

// A source being dispatched is not dispatched again inside a nested loop,
// so each action gets a source of its own and the ticks go on under it.
int run_action(void* data)
{
    // Takes over the function that tick() allocated, so it is freed even when the action throws.
    std::unique_ptr<std::function<void()>> action(static_cast<std::function<void()>*>(data));
    GdkLock gdk_lock;
    try
    {
        (*action)();
    }
    catch (const Glib::Exception& exception)
    {
        ADD_FAILURE() << "a step threw: " << exception.what().raw();
        close_all_windows();
    }
    return FALSE;
}

}

// Time is counted in ticks, not by the clock: with a limit of 20000 ms, the 1001st tick that finds
// the step not ready brings waited_ms to 20020 and fails it. Moving next to the end then drops the
// remaining steps and stops the timer.
void UiSteps::tick()
{
    if (next < steps.size())
    {
        Step& step = steps[next];
        if (!step.ready())
        {
            waited_ms += 20;
            if (waited_ms > step.timeout_ms)
            {
                ADD_FAILURE() << "step '" << step.name << "' was not ready within " << step.timeout_ms << " ms";
                next = steps.size();
                close_all_windows();
            }
            return;
        }
        // Advanced before the action runs, because the action may open a nested loop in which the
        // ticks must already look at the following step.
        next++;
        waited_ms = 0;
        g_idle_add(&run_action, new std::function<void()>(step.action));
    }
}

// A dialog gets a response before it is hidden, so that a run() waiting on it returns. The main
// window is left alone; windows not made by a builder may have no id, hence the null check.
void close_all_windows()
{
    for (Gtk::Window* window : Gtk::Window::list_toplevels())
    {
        const char* id = gtk_buildable_get_name(GTK_BUILDABLE(window->gobj()));
        if (!window->get_visible() || (id != nullptr && std::string(id) == "window_main"))
        {
            continue;
        }
        if (Gtk::Dialog* dialog = dynamic_cast<Gtk::Dialog*>(window))
        {
            dialog->response(Gtk::RESPONSE_DELETE_EVENT);
        }
        window->hide();
    }
}

bool is_shown(const Glib::RefPtr<Gtk::Builder>& builder, const char* name)
{
    Gtk::Widget* widget = nullptr;
    builder->get_widget(name, widget);
    return widget != nullptr && widget->get_visible();
}

// A failed ASSERT leaves only this function: the caller carries on, with the test marked as
// failed.
void click(const Glib::RefPtr<Gtk::Builder>& builder, const char* name)
{
    Gtk::Button* button = nullptr;
    builder->get_widget(name, button);
    ASSERT_NE(nullptr, button) << name;
    ASSERT_TRUE(button->get_visible() && button->is_sensitive()) << name << " cannot be clicked";
    button->clicked();
}
