#ifndef QUIVA_TESTS_UI_UI_FIXTURE_H
#define QUIVA_TESTS_UI_UI_FIXTURE_H

#include "dvb/channel.h"
#include "managers/core.h"
#include "tests/support/log_capture.h"

#include <functional>
#include <gtest/gtest.h>
#include <gtkmm/builder.h>
#include <gtkmm/window.h>
#include <memory>
#include <string>
#include <vector>

// The windows of the real UI file on a core of the test's own, with the
// sample networks of quiva-sample-mux on the virtual adapter, as the
// program runs them: GDK threads on, the GTK lock held by the test's GUI
// thread and released only while the main loop polls. The lock checks
// itself, so a thread that takes it twice, or a wait for it that lasts
// ten seconds (a deadlock), aborts the test with a message instead of
// hanging. GTK is initialised once, so every test needs a process of its
// own, as ctest runs them.
class UiFixture : public ::testing::Test
{
protected:
    // networks: "dvb-t", "atsc", "dvb-t,atsc" or "" for no tuner at all;
    // more_config is appended to the virtual adapter's key file (its files
    // are named "<network>-<name>.ts"). Makes and starts the core, on an
    // empty database.
    void set_up(const std::string& networks, const std::string& more_config = "");
    // The same without the core, for a test that runs the Application on
    // a core of its own (the Application takes the GDK lock itself: leave
    // it before).
    void set_up_environment(const std::string& networks, const std::string& more_config = "");
    void TearDown() override;

    // The sample folder of a network ("dvb-t"), holding initial-tuning,
    // channels.conf and the streams.
    std::string get_samples(const std::string& network) const;
    const std::string& get_home() const;
    // The program's database file in the test's home.
    std::string get_database() const;
    // The core set_up made; TearDown ends it.
    Core& core() { return *core_; }
    std::string write_file(const std::string& name, const std::string& text) const;
    // The sample channels.conf of the network, imported for its delivery
    // system, ids 0.
    ChannelList import_samples(const std::string& network) const;

    // Builds the UI file, or takes the application's builder once one exists.
    Glib::RefPtr<Gtk::Builder> get_builder();

    // Remembers the files of the recordings running now; TearDown removes
    // them with those still running then (the recording folder is shared).
    void note_recordings();

    LogCapture log;

private:
    std::unique_ptr<Core> core_;
    std::vector<std::string> recordings;
    Glib::RefPtr<Gtk::Builder> builder;
};

// Scripted steps for what runs inside a nested main loop (a dialog's run,
// the wizard's own loop): every 20 ms, with the GTK lock, the current
// step's action runs once its condition holds. A step that does not come
// within its time fails the test and closes every window, so the nested
// loops end and the test can report.
class UiSteps
{
public:
    UiSteps& then(const std::string& name, std::function<bool()> ready, std::function<void()> action,
                  int timeout_ms = 20000);
    UiSteps& then(const std::string& name, std::function<void()> action)
    {
        return then(name, []() { return true; }, std::move(action));
    }
    void start();
    bool is_done() const { return next >= steps.size(); }
    ~UiSteps();

private:
    static int on_tick(void* data);
    void tick();

    struct Step
    {
        std::string name;
        std::function<bool()> ready;
        std::function<void()> action;
        int timeout_ms;
    };
    std::vector<Step> steps;
    size_t next = 0;
    int waited_ms = 0;
    unsigned int source = 0;
};

// Runs the main loop as gtk_main does (the lock released while it polls)
// until ready() holds; false after timeout_ms.
bool wait_until(const std::function<bool()>& ready, int timeout_ms = 20000);
void pump(int milliseconds);

// Closes every visible window and dialog, ending their loops.
void close_all_windows();
// Whether the named widget of the builder is visible (mapped or not).
bool is_shown(const Glib::RefPtr<Gtk::Builder>& builder, const char* name);
// Clicks the named button the way a person does: press and release.
void click(const Glib::RefPtr<Gtk::Builder>& builder, const char* name);

#endif
