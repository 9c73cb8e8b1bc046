#ifndef QUIVA_DVB_ADAPTER_H
#define QUIVA_DVB_ADAPTER_H

#include <glibmm/ustring.h>

// One adapterN folder under the DVB root. Created during discovery and kept
// until the process ends; frontends refer to it.
class Adapter
{
public:
    // The path is fixed at construction from the DVB root of that moment.
    explicit Adapter(int index);
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    // The DVB root followed by "/adapter<index>".
    const Glib::ustring& get_path() const { return path; }
    int get_index() const { return index; }

    // Path of adapter index under the current DVB root.
    static Glib::ustring make_path(int index);

private:
    Glib::ustring path;
    int index;
};

#endif
