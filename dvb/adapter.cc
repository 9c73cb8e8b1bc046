#include "dvb/adapter.h"

#include "dvb/dvb_root.h"

Adapter::Adapter(int index) : path(make_path(index)), index(index) {}

Glib::ustring Adapter::make_path(int index)
{
    return Glib::ustring::compose("%1/adapter%2", get_dvb_root(), index);
}
