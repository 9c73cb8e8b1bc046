#ifndef QUIVA_DATA_DATABASE_SCHEMA_H
#define QUIVA_DATA_DATABASE_SCHEMA_H

#include "data/schema.h"

// The version of the tables below; a file holding another is rebuilt or
// refused at start-up.
const int DATABASE_VERSION = 6;

// Fills schema with the five tables: channel, epg_event, epg_event_text,
// scheduled_recording and version.
void build_database_schema(Schema& schema);

// The program's tables; each Connection keeps a copy, from which the
// managers take their tables.
Schema make_database_schema();

#endif
