#include "ui/current_error.h"

#include "core/i18n.h"

#include <glib.h>
#include <glibmm/exception.h>

Glib::ustring get_current_error()
{
    Glib::ustring message;
    try
    {
        throw;
    }
    catch (const Glib::Exception& exception)
    {
        message = exception.what();
    }
    catch (...)
    {
        message = _("An unhandled error occurred");
    }
    g_message("%s", message.c_str());
    return message;
}
