#ifndef QUIVA_TESTS_SUPPORT_LOG_CAPTURE_H
#define QUIVA_TESTS_SUPPORT_LOG_CAPTURE_H

#include <atomic>
#include <glib.h>
#include <mutex>
#include <string>
#include <vector>

// Collects the lines logged in the unnamed domain while it lives, from any
// thread, debug lines included, so tests can check the lines that carry
// behaviour.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every message, in order, whatever its level.
    std::vector<std::string> get_lines() const;
    std::string text() const;
    int count(const std::string& line) const;
    int count_containing(const std::string& text) const;
    bool has(const std::string& line) const { return count(line) > 0; }

    bool contains(GLogLevelFlags level, const std::string& message) const;
    // Messages of the level that start with prefix, in order.
    std::vector<std::string> starting_with(GLogLevelFlags level, const std::string& prefix) const;

private:
    static void handle(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data);

    struct Line
    {
        GLogLevelFlags level;
        std::string message;
    };
    // Set once the members are made, before the handler is.
    std::atomic<bool> ready;
    mutable std::mutex mutex;
    std::vector<Line> lines;
    guint handler_id;
};

#endif
