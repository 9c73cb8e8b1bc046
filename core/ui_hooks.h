#ifndef QUIVA_CORE_UI_HOOKS_H
#define QUIVA_CORE_UI_HOOKS_H

#include <functional>

// Ways for the headless layers to reach user-interface actions. The GUI
// installs them at start-up; uninstalled hooks do nothing.

// Sets the "record current channel" toggle.
void set_record_action_hook(std::function<void(bool active)> hook);
void call_record_action_hook(bool active);

// Activates the quit action.
void set_quit_hook(std::function<void()> hook);
void call_quit_hook();

#endif
