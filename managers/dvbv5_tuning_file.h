#ifndef QUIVA_MANAGERS_DVBV5_TUNING_FILE_H
#define QUIVA_MANAGERS_DVBV5_TUNING_FILE_H

#include <functional>
#include <map>
#include <string>
#include <glibmm/ustring.h>

#include "dvb/transponder.h"

// One finished block: its name and every key it gave.
struct Dvbv5Block
{
    const Glib::ustring& name;
    const std::map<std::string, Glib::ustring>& values;
};

// Reads the DVBv5 key files of the v5 tools one line at a time: initial
// tuning files, and the channel files their scanner writes (the same
// blocks, named after the service, with SERVICE_ID and PIDs besides). A
// "[name]" line opens a block, "KEY = VALUE" lines fill it, and each
// finished block becomes a transponder handed to add. Keys a block leaves
// out mean AUTO, as they do for those tools. Blocks of delivery systems
// Quiva does not tune (ISDB, DVB-C2 ...) are skipped.
class Dvbv5TuningFileReader
{
public:
    // Messages name the file as "the initial tuning file" or "the channels
    // file".
    enum Kind { tuning_file, channels_file };

    explicit Dvbv5TuningFileReader(const std::function<void(const Transponder&)>& add);
    Dvbv5TuningFileReader(Kind kind, const std::function<void(const Transponder&, const Dvbv5Block&)>& add);

    // A line without comment, trailing blanks or line break, not empty.
    // Exception "Quiva cannot process a line in the initial tuning file"
    // for a line that is neither, and the errors of a block it finishes
    // (of a channels file: "... in the channels file").
    void read_line(const Glib::ustring& line);
    // Ends the last block. Exceptions "Missing %1 in the initial tuning file
    // entry '%2'", "Invalid value '%1' for %2 in the initial tuning file",
    // "Invalid %1: %2 is out of range", "Unknown delivery system '%1' in the
    // initial tuning file" and "Failed to find a value for '%1'".
    void finish();

private:
    void read_block();

    Kind kind;
    std::function<void(const Transponder&, const Dvbv5Block&)> add;
    bool in_block = false;
    Glib::ustring name;
    // By the key's bytes: ustring's own ordering collates.
    std::map<std::string, Glib::ustring> values;
};

#endif
