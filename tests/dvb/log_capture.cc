#include "tests/dvb/log_capture.h"

LogCapture::LogCapture()
{
    const GLogLevelFlags levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
    handler_id = g_log_set_handler(nullptr, levels, &LogCapture::handle, this);
}

LogCapture::~LogCapture()
{
    g_log_remove_handler(nullptr, handler_id);
}

void LogCapture::handle(const gchar*, GLogLevelFlags level, const gchar* message, gpointer data)
{
    const GLogLevelFlags plain = static_cast<GLogLevelFlags>(level & G_LOG_LEVEL_MASK);
    static_cast<LogCapture*>(data)->lines.push_back({plain, message != nullptr ? message : ""});
}

bool LogCapture::contains(GLogLevelFlags level, const std::string& message) const
{
    for (const Line& line : lines)
    {
        if (line.level == level && line.message == message)
        {
            return true;
        }
    }
    return false;
}

std::vector<std::string> LogCapture::starting_with(GLogLevelFlags level, const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const Line& line : lines)
    {
        if (line.level == level && line.message.compare(0, prefix.size(), prefix) == 0)
        {
            found.push_back(line.message);
        }
    }
    return found;
}
