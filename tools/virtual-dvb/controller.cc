#include "controller.h"

#include "adapter_device.h"
#include "table_versions.h"
#include "transponder.h"

#include <glib.h>
#include <sstream>
#include <stdexcept>

namespace
{

bool parse_number(const std::string& word, long minimum, long maximum, long& value)
{
    char* end = nullptr;
    value = strtol(word.c_str(), &end, 0);
    return !word.empty() && *end == '\0' && value >= minimum && value <= maximum;
}

}

Controller::Controller(std::map<int, AdapterDevice*> list, std::vector<std::unique_ptr<Transponder>>& all,
    std::string config_folder)
    : adapters(std::move(list)), transponders(all), folder(std::move(config_folder))
{
}

std::string Controller::execute(const std::string& command, int64_t now)
{
    std::istringstream stream(command);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
    {
        words.push_back(word);
    }
    if (words.empty())
    {
        return "";
    }
    std::string error = run(words, now);
    if (error.empty())
    {
        g_message("Control: %s", command.c_str());
    }
    else
    {
        g_message("Control: %s: %s", command.c_str(), error.c_str());
    }
    return error;
}

AdapterDevice* Controller::find_adapter(const std::string& word) const
{
    long index = 0;
    if (!parse_number(word, 0, 63, index) || adapters.count((int)index) == 0)
    {
        return nullptr;
    }
    return adapters.at((int)index);
}

std::string Controller::run(const std::vector<std::string>& words, int64_t now)
{
    const std::string& verb = words[0];
    if (words.size() != 3)
    {
        return "expected a command and two arguments";
    }
    if (verb == "switch")
    {
        for (auto& transponder : transponders)
        {
            if (transponder->config.name == words[1])
            {
                std::string path = g_path_is_absolute(words[2].c_str()) ? words[2] : folder + "/" + words[2];
                try
                {
                    auto next = std::make_shared<StreamFile>(path);
                    raise_table_versions(*next, *transponder->stream);
                    transponder->stream = next;
                }
                catch (const std::exception& e)
                {
                    return e.what();
                }
                return "";
            }
        }
        return "no transponder named " + words[1];
    }
    AdapterDevice* adapter = find_adapter(words[1]);
    if (adapter == nullptr)
    {
        return "no adapter " + words[1];
    }
    long value = 0;
    if (verb == "lock" && (words[2] == "on" || words[2] == "off"))
    {
        adapter->get_frontend().force_lock(words[2] == "on", now);
    }
    else if (verb == "signal" && parse_number(words[2], 0, 65535, value))
    {
        adapter->get_frontend().set_signal_override((int)value);
    }
    else if (verb == "corrupt" && parse_number(words[2], 0, 100, value))
    {
        adapter->set_corruption((int)value, now);
    }
    else if ((verb == "stop-pid" || verb == "start-pid") && parse_number(words[2], 0, 0x1FFF, value))
    {
        adapter->stop_pid((uint16_t)value, verb == "stop-pid");
    }
    else
    {
        return "unknown command or bad argument";
    }
    return "";
}
