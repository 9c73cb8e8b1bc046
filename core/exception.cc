#include "core/exception.h"

#include "core/i18n.h"

#include <cerrno>
#include <cstring>
#include <glib.h>

Exception::Exception(const Glib::ustring& message) : message(message)
{
    g_debug("Exception: %s", message.c_str());
}

Exception::~Exception() throw() {}

Glib::ustring Exception::what() const
{
    return message;
}

namespace {

Glib::ustring compose_system_message(const Glib::ustring& message, int error_number)
{
    char buffer[256];
    // GNU strerror_r returns a pointer that may or may not be the buffer.
    const char* text = strerror_r(error_number, buffer, sizeof(buffer));
    Glib::ustring error_text = (text != nullptr && *text != '\0') ? Glib::ustring(text)
                                                                  : Glib::ustring(_("Failed to get error message"));
    return Glib::ustring::compose("%1: %2", message, error_text);
}

}

SystemException::SystemException(const Glib::ustring& message)
    : Exception(compose_system_message(message, errno))
{
}

SystemException::~SystemException() throw() {}

TimeoutException::TimeoutException(const Glib::ustring& message) : Exception(message) {}

TimeoutException::~TimeoutException() throw() {}
