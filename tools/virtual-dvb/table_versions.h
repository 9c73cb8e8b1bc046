#ifndef QUIVA_VIRTUAL_DVB_TABLE_VERSIONS_H
#define QUIVA_VIRTUAL_DVB_TABLE_VERSIONS_H

class StreamFile;

// A client that watched one multiplex re-reads a table only when its version
// changes, so a transponder switched to another file must not repeat a
// version with other content. For every MPEG and DVB table (PAT, CAT, PMT,
// NIT, SDT, BAT, EIT) of next whose PID, table_id and extension also occur in
// previous with the same version but other bytes, the versions are raised
// past those previous used, with new CRC_32s. ATSC tables keep theirs: the
// MGT lists them.
void raise_table_versions(StreamFile& next, const StreamFile& previous);

#endif
