#include "dvb/dvb_root.h"

#include <cstdlib>

Glib::ustring get_dvb_root()
{
    const char* root = getenv("QUIVA_DVB_ROOT");
    if (root == nullptr || *root == '\0')
    {
        return "/dev/dvb";
    }
    return root;
}
