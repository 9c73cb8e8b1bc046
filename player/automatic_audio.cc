/*
 * Chooses an audio output by trying libxine's plugins in their listed order, and keeps libjack
 * from starting a server where none is found. For an id, the plugin catalog is searched for its
 * priority, and the first port that opens ends the search. The JACK choice is passed through the
 * environment, so it has to be made before libjack looks there.
 */
#include "player/automatic_audio.h"

#include <cstdlib>
#include <pthread.h>
#include <unistd.h>
#include <xine/xine_internal.h>

namespace {

struct CatalogLock
{
    // Holds the mutex until the end of the scope, whichever way it is left.
    explicit CatalogLock(pthread_mutex_t& mutex) : mutex(mutex) { pthread_mutex_lock(&mutex); }
    ~CatalogLock() { pthread_mutex_unlock(&mutex); }
    CatalogLock(const CatalogLock&) = delete;
    CatalogLock& operator=(const CatalogLock&) = delete;
    pthread_mutex_t& mutex;
};

// libxine leaves plugins with a negative priority out of its "auto".
bool is_automatic(xine_t* xine, const char* id)
{
    plugin_catalog_t* catalog = xine->plugin_catalog;
    CatalogLock lock(catalog->lock);
    // Plugin types count from 1, the catalog's lists from 0.
    xine_sarray_t* list = catalog->plugin_lists[PLUGIN_AUDIO_OUT - 1];
    // An id that the catalog does not hold counts as not automatic.
    bool automatic = false;
    for (size_t index = 0; index < xine_sarray_size(list); index++)
    {
        const plugin_node_t* node = static_cast<const plugin_node_t*>(xine_sarray_get(list, index));
        if (std::string(node->info->id) == id)
        {
            automatic = static_cast<const ao_info_t*>(node->info->special_info)->priority >= 0;
            break;
        }
    }
    return automatic;
}

bool exists(const std::string& path, int mode)
{
    return access(path.c_str(), mode) == 0;
}

}

xine_audio_port_t* open_automatic_audio_driver(xine_t* xine, std::string& chosen_id)
{
    for (const char* const* ids = xine_list_audio_output_plugins(xine); ids != nullptr && *ids != nullptr; ids++)
    {
        if (!is_automatic(xine, *ids))
        {
            continue;
        }
        xine_audio_port_t* port = xine_open_audio_driver(xine, *ids, nullptr);
        if (port != nullptr)
        {
            chosen_id = *ids;
            return port;
        }
    }
    chosen_id = "none";
    return nullptr;
}

void skip_jack_server_start_when_absent()
{
    const char* home = getenv("HOME");
    const bool configured = (home != nullptr && exists(std::string(home) + "/.jackdrc", F_OK)) ||
                            exists("/etc/jackdrc", F_OK);
    if (!configured && !exists("/usr/bin/jackd", X_OK))
    {
        // The final 0 keeps a value that the environment already has.
        setenv("JACK_NO_START_SERVER", "1", 0);
    }
}
