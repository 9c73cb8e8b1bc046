#ifndef QUIVA_MANAGERS_CHANNELS_CONF_IMPORT_H
#define QUIVA_MANAGERS_CHANNELS_CONF_IMPORT_H

#include <functional>
#include <glibmm/ustring.h>
#include <linux/dvb/frontend.h>

#include "dvb/channel.h"

// Imports a channels.conf file of the zapping tools for a frontend of the
// given type, handing each channel to add_channel in file order. A DVBv5
// channel file goes to import_dvbv5_channel_file
// (managers/dvbv5_channel_file.h) instead. A channel
// gets its name, service id and tuning parameters from its line, the line
// number (from 1) as sort order and the frontend's type; PIDs are not read.
//
// Fields per line: DVB-T 13, DVB-C 9, ATSC 6; DVB-S 8 in the older layout
// (MHz, h or v, satellite number, ksymbol/s) or 7 in today's (kHz, H, V, L
// or R, symbol/s). Lines of fewer than two fields are skipped.
//
// Throws Exception "The channel on line %1 has no name", "Field %1 on line
// %2 is empty" (empty fields are dropped, so either would otherwise show as
// a wrong count), "Invalid parameter count on line %1", "Failed to find a
// value for '%1'" for an unknown name, "Invalid %1: %2 is out of range" for a
// negative number, one beyond int (after the older layout's MHz and
// ksymbol/s are scaled) or a service id beyond 65535, naming the field and
// line, "Failed to read data from file.  Please ensure that the channels
// file is UTF-8 encoded." for a line that is not UTF-8, the errors of
// TextLineReader for a file that cannot be read and, for other frontend
// types, "Failed to import: importing a channels.conf is only supported with
// DVB-T, DVB-C, DVB-S and ATSC". Channels handed over before the error stay
// with the caller.
void import_channels_conf(const Glib::ustring& path, fe_type_t frontend_type,
                          const std::function<void(const Channel&)>& add_channel);

// The delivery system a channels.conf file holds, told by the field count of
// its first line of two fields or more (the layouts above differ in it);
// false for a file without such a line. Exception "Invalid parameter count
// on line %1" when that line fits no layout (or the messages above for an
// empty field), and the errors of TextLineReader.
bool find_channels_conf_type(const Glib::ustring& path, fe_type_t& frontend_type);

#endif
