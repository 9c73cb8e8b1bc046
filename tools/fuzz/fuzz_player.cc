// libFuzzer targets for the ways commands reach quiva-player, chosen at
// compile time: its command line (the input split at NUL bytes into the
// arguments), its key-event protocol (the input read as keycode and state
// pairs) and the lines of its control socket (the input split at newlines).

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "player/command_line.h"
#include "player/control_command.h"
#include "player/key_command.h"

namespace
{

[[maybe_unused]] bool is_in(int value, int low, int high)
{
    return value >= low && value <= high;
}

void run(const uint8_t* data, size_t size)
{
#if defined(QUIVA_FUZZ_player_command_line)
    std::vector<std::string> texts(1, "quiva-player");
    texts.emplace_back();
    for (size_t i = 0; i < size && texts.size() < 16; i++)
    {
        if (data[i] == '\0')
        {
            texts.emplace_back();
        }
        else
        {
            texts.back() += static_cast<char>(data[i]);
        }
    }
    std::vector<char*> argv;
    for (std::string& text : texts)
    {
        argv.push_back(&text[0]);
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(texts.size());
    PlayerArguments arguments;
    const bool accepted = parse_arguments(argc, argv.data(), arguments);
    // Nine arguments are always taken; each of the three options at most once.
    if ((argc == 10 && !accepted) || (accepted && (argc < 10 || argc > 13)))
    {
        __builtin_trap();
    }
    if (accepted && (arguments.video_driver.empty() || arguments.audio_driver.empty()
                     || arguments.mrl != texts[1] || arguments.start_ms < 0
                     || (arguments.control_fd != -1 && arguments.control_fd < 3)))
    {
        __builtin_trap();
    }
#elif defined(QUIVA_FUZZ_player_control)
    // A command keeps within a day, a time from the start is never negative.
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= input.size())
    {
        const size_t end = std::min(input.find('\n', start), input.size());
        const ControlCommand command = decode_control_line(input.substr(start, end - start));
        const int64_t day_ms = 24LL * 3600 * 1000;
        if ((command.kind == ControlCommand::none && command.value != 0) || command.value > day_ms
            || command.value < -day_ms || (command.kind == ControlCommand::seek_to && command.value < 0))
        {
            __builtin_trap();
        }
        start = end + 1;
    }
#elif defined(QUIVA_FUZZ_player_keys)
    // Each command the player acts on stays within what its stream accepts.
    for (size_t offset = 0; offset + 8 <= size; offset += 8)
    {
        unsigned int keycode;
        unsigned int state;
        memcpy(&keycode, data + offset, 4);
        memcpy(&state, data + offset + 4, 4);
        const KeyCommand command = decode_key(keycode, state);
        bool valid = true;
        switch (command.kind)
        {
        case KeyCommand::none:
            valid = command.value == 0;
            break;
        case KeyCommand::dual_language:
            valid = is_in(command.value, 0, 2);
            break;
        case KeyCommand::mute:
        case KeyCommand::pause:
            valid = is_in(command.value, 0, 1);
            break;
        case KeyCommand::volume:
            valid = is_in(command.value, 0, 100) && command.value % 10 == 0;
            break;
        case KeyCommand::audio_stream:
            valid = is_in(command.value, 0, 10);
            break;
        case KeyCommand::subtitle_stream:
            valid = is_in(command.value, -1, 10);
            break;
        }
        if (!valid)
        {
            __builtin_trap();
        }
    }
#endif
}

}

// The player has no Exception family; any exception is a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    run(data, size);
    return 0;
}
