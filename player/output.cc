#include "player/output.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

const char prefix[] = "quiva-player (xine): ";

void print(FILE* file, const char* format, va_list arguments)
{
    fputs(prefix, file);
    vfprintf(file, format, arguments);
    fflush(file);
}

}

void print_progress(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    print(stdout, format, arguments);
    va_end(arguments);
}

void print_failure(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    print(stderr, format, arguments);
    va_end(arguments);
}

void print_report(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    print(stderr, format, arguments);
    va_end(arguments);
}

std::string format_text(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char* text = nullptr;
    const int length = vasprintf(&text, format, arguments);
    va_end(arguments);
    if (length < 0)
    {
        return format;
    }
    std::string result(text, length);
    free(text);
    return result;
}
