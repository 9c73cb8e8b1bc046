// libFuzzer targets for the readers of tuning text files, chosen at
// compile time. The input becomes the whole file (a memfd, so nothing
// touches the disk).

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "core/exception.h"
#include "managers/channels_conf_import.h"
#include "managers/initial_tuning_file.h"

namespace
{

// One in-memory file for the life of the process, rewritten per input.
class FuzzFile
{
public:
    FuzzFile() : fd(memfd_create("quiva-fuzz", 0)), path("/proc/self/fd/" + std::to_string(fd))
    {
        if (fd < 0)
        {
            __builtin_trap();
        }
    }

    const std::string& write(const uint8_t* data, size_t size)
    {
        if (ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
        {
            __builtin_trap();
        }
        return path;
    }

private:
    int fd;
    std::string path;
};

void run(const uint8_t* data, size_t size)
{
    static FuzzFile file;
#if defined(QUIVA_FUZZ_initial_tuning)
    std::vector<Transponder> transponders;
    read_initial_tuning_file(file.write(data, size), transponders);
#elif defined(QUIVA_FUZZ_dvbv5_tuning)
    // Always the DVBv5 form: the file starts with a block, one the reader
    // skips, so the input's own blocks follow.
    static const std::string first = "[F]\nDELIVERY_SYSTEM = DVBT2\n";
    std::vector<uint8_t> bytes(first.begin(), first.end());
    bytes.insert(bytes.end(), data, data + size);
    std::vector<Transponder> transponders;
    read_initial_tuning_file(file.write(bytes.data(), bytes.size()), transponders);
#elif defined(QUIVA_FUZZ_channels_conf)
    // The first byte picks the frontend's delivery system.
    static const fe_type_t types[] = {FE_QPSK, FE_QAM, FE_OFDM, FE_ATSC};
    if (size == 0)
    {
        return;
    }
    const fe_type_t type = types[data[0] % 4];
    import_channels_conf(file.write(data + 1, size - 1), type, [type](const Channel& channel) {
        if (channel.transponder.frontend_type != type || !channel.name.validate())
        {
            __builtin_trap();
        }
    });
#else
#error "no fuzz target selected"
#endif
}

} // namespace

#include "tools/fuzz/fuzz_entry.h"
