#ifndef QUIVA_VIRTUAL_DVB_CONTROLLER_H
#define QUIVA_VIRTUAL_DVB_CONTROLLER_H

#include <map>
#include <memory>
#include <string>
#include <vector>

class AdapterDevice;
struct Transponder;

// The text commands written to <mount>/control, to inject faults at run time:
//   lock N on|off, signal N STRENGTH, corrupt N PERCENT,
//   stop-pid N PID, start-pid N PID, switch TRANSPONDER FILE
class Controller
{
public:
    Controller(std::map<int, AdapterDevice*> adapters, std::vector<std::unique_ptr<Transponder>>& transponders,
        std::string folder);

    // Logs the command; returns "" on success, else why it was refused.
    std::string execute(const std::string& command, int64_t now);

private:
    std::string run(const std::vector<std::string>& words, int64_t now);
    AdapterDevice* find_adapter(const std::string& word) const;

    std::map<int, AdapterDevice*> adapters;
    std::vector<std::unique_ptr<Transponder>>& transponders;
    std::string folder;
};

#endif
