#include "managers/initial_tuning_directory.h"

#include <vector>
#include <glib.h>
#include <glibmm/fileutils.h>

#include "core/common.h"
#include "core/exception.h"
#include "core/i18n.h"

const char* const initial_tuning_directories =
    "/usr/share/dvb:/usr/share/doc/dvb-utils/examples/scan:/usr/share/dvb-apps";

namespace {

const char* get_type_folder(fe_type_t frontend_type)
{
    switch (frontend_type)
    {
    case FE_QPSK:
        return "/dvb-s";
    case FE_QAM:
        return "/dvb-c";
    case FE_OFDM:
        return "/dvb-t";
    case FE_ATSC:
        return "/atsc";
    default:
        throw Exception(_("Unknown frontend type"));
    }
}

}

Glib::ustring get_initial_tuning_directory(fe_type_t frontend_type, const Glib::ustring& candidates)
{
    const char* type_folder = get_type_folder(frontend_type);
    std::vector<Glib::ustring> directories;
    split_string(directories, candidates, ":", -1);
    for (const Glib::ustring& directory : directories)
    {
        g_debug("Checking '%s'", directory.c_str());
        if (Glib::file_test(directory, Glib::FILE_TEST_EXISTS))
        {
            Glib::ustring legacy = directory + "/dvb-legacy";
            Glib::ustring base = Glib::file_test(legacy, Glib::FILE_TEST_IS_DIR) ? legacy : directory;
            Glib::ustring result = base + type_folder;
            g_debug("Found '%s'", result.c_str());
            return result;
        }
    }
    return Glib::ustring();
}
