#ifndef QUIVA_TESTS_DVB_LOG_CAPTURE_H
#define QUIVA_TESTS_DVB_LOG_CAPTURE_H

#include <glib.h>
#include <string>
#include <vector>

// Collects the unnamed domain's log lines (debug included) while it lives,
// so tests can check the lines that carry behaviour.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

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
    std::vector<Line> lines;
    guint handler_id;
};

#endif
