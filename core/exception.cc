#include "core/exception.h"

#include "core/i18n.h"

#include <cerrno>
#include <cstring>
#include <exception>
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

Glib::ustring get_current_exception_text()
{
    try
    {
        throw;
    }
    catch (const Glib::Exception& exception)
    {
        return exception.what();
    }
    catch (const std::exception& exception)
    {
        return exception.what();
    }
    catch (...)
    {
        return _("An unhandled error occurred");
    }
}
