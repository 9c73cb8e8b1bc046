#ifndef QUIVA_MANAGERS_GUIDE_LOADER_H
#define QUIVA_MANAGERS_GUIDE_LOADER_H

#include "core/thread.h"

#include <glibmm/ustring.h>

class ChannelManager;
class EventChannel;

// Reads the stored guide into the channels once the list and the window
// are up, on a thread and a database connection of its own, so that the
// window never waits for it. Posts GUIDE_LOADED as the guides arrive (at
// most every quarter second) and once at the end; a failure to read is
// posted as an ERROR, and the guides it left unread stay unsaved.
class GuideLoader : public Thread
{
public:
    GuideLoader(ChannelManager& channels, const Glib::ustring& database_filename, EventChannel& events);
    ~GuideLoader() override;

protected:
    void run() override;

private:
    ChannelManager& channels;
    const Glib::ustring database_filename;
    EventChannel& events;
};

#endif
