#include "core/log_handler.h"

#include <cstdio>
#include <ctime>

void log_handler(const gchar* /*domain*/, GLogLevelFlags level, const gchar* message, gpointer /*data*/)
{
    if (level == G_LOG_LEVEL_DEBUG && !g_log_get_debug_enabled())
    {
        return;
    }
    time_t now = time(nullptr);
    struct tm local;
    char time_text[100] = "";
    if (localtime_r(&now, &local) != nullptr)
    {
        strftime(time_text, sizeof(time_text), "%x %T", &local);
    }
    printf("%s: %s\n", time_text, message);
    fflush(stdout);
}

void install_log_handler()
{
    g_log_set_handler(nullptr, static_cast<GLogLevelFlags>(~0), log_handler, nullptr);
}
