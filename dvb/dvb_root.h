#ifndef QUIVA_DVB_DVB_ROOT_H
#define QUIVA_DVB_DVB_ROOT_H

#include <glibmm/ustring.h>

// Directory holding the adapterN folders: QUIVA_DVB_ROOT when set and not
// empty, otherwise /dev/dvb. Read at each call so a test can point the
// process at a virtual adapter for a while.
Glib::ustring get_dvb_root();

#endif
