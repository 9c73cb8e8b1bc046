#ifndef QUIVA_MANAGERS_CHANNEL_ROW_H
#define QUIVA_MANAGERS_CHANNEL_ROW_H

#include "data/row.h"
#include "dvb/channel.h"

// A channel as a row of table channel: the common columns and the tuning
// columns of its own family only, so the others are stored as 0. Both
// raise Exception "Unknown frontend type" for a type outside 0 to 3.
Row make_channel_row(Channel& channel, int sort_order);
// delivery: the channel's row of the side table of second-generation
// systems (managers/channel_delivery_systems.h), or nullptr for a channel
// of its type's first generation.
Channel read_channel_row(Row& row, Row* delivery = nullptr);

#endif
