#include "streaming/display_pipe.h"

#include "core/exception.h"
#include "core/i18n.h"

#include <cerrno>
#include <glib.h>
#include <glib/gstdio.h>
#include <glibmm/miscutils.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The cause is the errno of the step that failed: composing the message
// may change errno, so it is kept across.
[[noreturn]] void fail(const char* message, const std::string& path)
{
    const int cause = errno;
    const Glib::ustring text = Glib::ustring::compose(message, path);
    errno = cause;
    throw SystemException(text);
}

void make_private_folder(const std::string& folder)
{
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
    {
        fail(_("Failed to create the folder '%1'"), folder);
    }
    struct stat status;
    if (stat(folder.c_str(), &status) != 0)
    {
        fail(_("Failed to read the folder '%1'"), folder);
    }
    if (!S_ISDIR(status.st_mode))
    {
        throw Exception(Glib::ustring::compose(_("'%1' is not a folder"), folder));
    }
    if (status.st_uid != geteuid())
    {
        throw Exception(Glib::ustring::compose(_("The folder '%1' belongs to another user"), folder));
    }
    if ((status.st_mode & 077) != 0)
    {
        if (chmod(folder.c_str(), 0700) != 0)
        {
            fail(_("Failed to make the folder '%1' private"), folder);
        }
        g_message("Made the folder '%s' private (its mode was %04o)", folder.c_str(), status.st_mode & 07777);
    }
}

}

void make_display_pipe(const std::string& path)
{
    make_private_folder(Glib::path_get_dirname(path));
    // unlink never follows a link, so a dangling one goes as well.
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
    {
        fail(_("Failed to remove the old FIFO '%1'"), path);
    }
    if (mkfifo(path.c_str(), 0660) != 0)
    {
        fail(_("Failed to create FIFO '%1'"), path);
    }
}
