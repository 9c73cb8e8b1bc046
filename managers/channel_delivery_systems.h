#ifndef QUIVA_MANAGERS_CHANNEL_DELIVERY_SYSTEMS_H
#define QUIVA_MANAGERS_CHANNEL_DELIVERY_SYSTEMS_H

#include <map>

#include "data/row.h"
#include "dvb/channel.h"

class Connection;

// What the channel table of version 6 cannot hold: the delivery system of
// a second-generation channel (DVB-T2, DVB-S2) and its satellite
// modulation, roll-off, pilot, stream id and scrambling code. They live in
// a table of their own beside channel, so a version-6 file keeps its five
// tables as they are: the channel row holds the family (type 2 for
// DVB-T2, 0 for DVB-S2) and every parameter its columns can, an older
// program ignores the extra table, and a file without it reads as before. Each row names the
// frequency it was written for; once another program has retuned that
// channel, the row no longer applies.

// Rows by channel id.
typedef std::map<int, Row> ChannelDeliveryRows;

// Rewrites the table (creating it when missing) with the channels of a
// second-generation system. ids are the channels' ids as stored (a new
// channel's from its insert).
void save_delivery_systems(Connection& connection, const ChannelList& channels, const std::vector<int>& ids);
// The stored rows; none when the table is missing.
ChannelDeliveryRows load_delivery_systems(Connection& connection);
// The row that applies to a channel row of table channel, or nullptr.
Row* find_delivery_row(ChannelDeliveryRows& rows, Row& channel_row);

#endif
