#ifndef QUIVA_MANAGERS_DVBV5_CHANNEL_FILE_H
#define QUIVA_MANAGERS_DVBV5_CHANNEL_FILE_H

#include <functional>
#include <glibmm/ustring.h>
#include <linux/dvb/frontend.h>

#include "dvb/channel.h"

// Whether a file is a DVBv5 channel file (its first line that is not blank
// or a comment opens a "[...]" block) rather than a channels.conf.
bool is_dvbv5_channel_file(const Glib::ustring& path);

// Imports the channel file the v5 tools write ("dvbv5-scan -o DVBV5"): one
// block per service, named after it, with SERVICE_ID beside the tuning
// keys of the initial tuning files. Each channel of the frontend's family
// (DVB-T2 with DVB-T ...) goes to add_channel in file order with its block
// number (from 1) as sort order; channels of other families are skipped.
// Lines starting with '#' are comments.
//
// Throws the errors of the DVBv5 reader (naming "the channels file"),
// "Missing SERVICE_ID in the channels file entry '%1'", "Invalid
// SERVICE_ID in the channels file entry '%1': %2 is out of range", the
// UTF-8 error of the channels.conf import and TextLineReader's. Channels
// handed over before the error stay with the caller.
void import_dvbv5_channel_file(const Glib::ustring& path, fe_type_t frontend_type,
                               const std::function<void(const Channel&)>& add_channel);

#endif
