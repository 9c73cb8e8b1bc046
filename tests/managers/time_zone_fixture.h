#ifndef QUIVA_TESTS_MANAGERS_TIME_ZONE_FIXTURE_H
#define QUIVA_TESTS_MANAGERS_TIME_ZONE_FIXTURE_H

#include <cstdlib>
#include <ctime>
#include <string>

// Sets TZ for the life of the object (central Europe with its summer time
// rules unless told otherwise) and puts the old value back afterwards.
class TimeZone
{
public:
    explicit TimeZone(const char* zone = "CET-1CEST,M3.5.0,M10.5.0/3")
    {
        const char* old = getenv("TZ");
        had_old = old != nullptr;
        if (had_old)
        {
            saved = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (had_old)
        {
            setenv("TZ", saved.c_str(), 1);
        }
        else
        {
            unsetenv("TZ");
        }
        tzset();
    }

    // Seconds since the epoch of a local wall-clock time.
    static time_t local(int year, int month, int day, int hour, int minute)
    {
        struct tm tm = {};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_isdst = -1;
        return mktime(&tm);
    }

    // "2027-03-29 Mon 20:00" in local time.
    static std::string text(time_t t)
    {
        struct tm tm;
        localtime_r(&t, &tm);
        char buffer[64];
        strftime(buffer, sizeof(buffer), "%Y-%m-%d %a %H:%M", &tm);
        return buffer;
    }

private:
    bool had_old;
    std::string saved;
};

#endif
