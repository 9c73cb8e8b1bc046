#include "tests/support/log_capture.h"

// The handler reaches the logging threads under GLib's own lock, which
// ThreadSanitizer cannot see: the flag shows them the capture made whole.
LogCapture::LogCapture() : ready(false)
{
    const GLogLevelFlags levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
    ready.store(true, std::memory_order_release);
    handler_id = g_log_set_handler(nullptr, levels, &LogCapture::handle, this);
}

LogCapture::~LogCapture()
{
    g_log_remove_handler(nullptr, handler_id);
}

void LogCapture::handle(const gchar*, GLogLevelFlags level, const gchar* message, gpointer data)
{
    LogCapture* capture = static_cast<LogCapture*>(data);
    // Always set by now; the acquire is what matters.
    (void)capture->ready.load(std::memory_order_acquire);
    const GLogLevelFlags plain = static_cast<GLogLevelFlags>(level & G_LOG_LEVEL_MASK);
    std::lock_guard<std::mutex> lock(capture->mutex);
    capture->lines.push_back({plain, message != nullptr ? message : ""});
}

std::vector<std::string> LogCapture::get_lines() const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> messages;
    for (const Line& line : lines)
    {
        messages.push_back(line.message);
    }
    return messages;
}

std::string LogCapture::text() const
{
    std::string all;
    for (const std::string& line : get_lines())
    {
        all += line + "\n";
    }
    return all;
}

int LogCapture::count(const std::string& line) const
{
    int result = 0;
    for (const std::string& logged : get_lines())
    {
        result += logged == line;
    }
    return result;
}

int LogCapture::count_containing(const std::string& text) const
{
    int result = 0;
    for (const std::string& logged : get_lines())
    {
        result += logged.find(text) != std::string::npos;
    }
    return result;
}

bool LogCapture::contains(GLogLevelFlags level, const std::string& message) const
{
    std::lock_guard<std::mutex> lock(mutex);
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
    std::lock_guard<std::mutex> lock(mutex);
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
