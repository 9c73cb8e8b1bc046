#ifndef QUIVA_TESTS_UI_DIALOG_FIXTURE_H
#define QUIVA_TESTS_UI_DIALOG_FIXTURE_H

#include <deque>
#include <functional>
#include <glibmm/main.h>
#include <gtkmm/dialog.h>
#include <gtkmm/main.h>

// GTK for dialogs of the real UI file, and a way to act inside their modal
// loops: each step runs on its own tick of whichever loop is running, so a
// dialog that stays open after OK gets the next step in its next run.
class DialogSteps
{
public:
    static void start_gtk()
    {
        static int argc = 1;
        static char name[] = "test_ui";
        static char* args[] = {name, nullptr};
        static char** argv = args;
        static Gtk::Main kit(argc, argv);
    }

    explicit DialogSteps(std::deque<std::function<void()>> steps) : steps(std::move(steps))
    {
        connection = Glib::signal_timeout().connect(
            [this]() {
                if (this->steps.empty())
                {
                    return false;
                }
                std::function<void()> step = this->steps.front();
                this->steps.pop_front();
                step();
                return true;
            },
            30);
    }
    ~DialogSteps() { connection.disconnect(); }

    bool done() const { return steps.empty(); }

    static void pump()
    {
        while (Gtk::Main::events_pending())
        {
            Gtk::Main::iteration(false);
        }
    }

private:
    std::deque<std::function<void()>> steps;
    sigc::connection connection;
};

#endif
