#ifndef QUIVA_TESTS_SUPPORT_VIRTUAL_ADAPTER_H
#define QUIVA_TESTS_SUPPORT_VIRTUAL_ADAPTER_H

#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

// Writes the key file that quiva-virtual-dvb reads. Adapters are numbered
// in the order they are added; transponder keys not given keep the tool's
// defaults (see tools/virtual-dvb/config.h).
class VirtualAdapterConfig
{
public:
    VirtualAdapterConfig& add_adapter(const std::string& type, const std::string& name = "");
    // adapters: "0", "0;1"; frequency in Hz (DVB-S: satellite kHz); file relative to the fixture folder.
    VirtualAdapterConfig& add_transponder(const std::string& name, const std::string& adapters, uint32_t frequency,
        const std::string& file, const std::map<std::string, std::string>& keys = {});
    std::string to_string() const;

private:
    std::string text;
    int adapter_count = 0;
};

// A mounted quiva-virtual-dvb in a fresh temporary folder: the real program
// with the given configuration and stream files. While it lives,
// QUIVA_DVB_ROOT names its root. The destructor unmounts, kills the
// program if it must and removes the folder; it never leaves a mount behind,
// and the program also unmounts when the thread that made it ends (so
// create it on the thread that outlives it, as a test body does). A new
// adapter first removes what killed runs left (remove_stale_adapter_runs).
// Throws std::runtime_error with the program's log when it cannot mount
// (no /dev/fuse, bad configuration), so such a test fails instead of passing.
// The DVBv5 property ioctls (FE_SET_PROPERTY, FE_GET_PROPERTY) of the code
// under test reach its frontends as on a kernel adapter: every program
// linked with this support library also links the adapter's preload
// library, whose ioctl carries them (tests/CMakeLists.txt). A quiva or other
// client a test starts needs it too: "quiva-virtual-dvb run -- PROGRAM", or
// LD_PRELOAD as tests/journeys/quiva_journey.py sets it.
class VirtualAdapter
{
public:
    // Stream files written next to the configuration before it mounts.
    using Files = std::map<std::string, std::vector<uint8_t>>;

    // fast: the tool's --fast mode (dvr0 as fast as it is read).
    explicit VirtualAdapter(const std::string& config, const Files& files = {}, bool fast = false);
    explicit VirtualAdapter(const VirtualAdapterConfig& config, const Files& files = {}, bool fast = false);
    ~VirtualAdapter();
    VirtualAdapter(const VirtualAdapter&) = delete;
    VirtualAdapter& operator=(const VirtualAdapter&) = delete;

    const std::string& get_root() const { return root; }
    const std::string& get_folder() const { return folder; }
    // <root>/adapterN/<device>, device being "frontend0", "demux0" or "dvr0".
    std::string get_device(int adapter, const std::string& device) const;
    pid_t get_pid() const { return pid; }
    std::string get_log() const;

    // Writes one command to <root>/control; throws when the tool refuses it.
    void control(const std::string& command) const;
    // Puts a file next to the configuration (for "switch").
    void write_file(const std::string& name, const std::vector<uint8_t>& bytes) const;

    bool is_mounted() const;
    // The adapters go away as unplugged tuners do: the tool ends and
    // unmounts, so what is open fails from then on and the device files are
    // gone; the folder and root stay. reappear() mounts the same adapters
    // there again, their streams from the start. Both idempotent.
    void vanish();
    void reappear();
    // SIGTERM and wait for the tool's own unmount; idempotent. Afterwards
    // the root and folder are gone and get_root() is empty.
    void unmount();

private:
    void start(const std::string& config, const Files& files, bool fast);
    void launch(bool fast);
    void wait_until_mounted();

    std::string folder;
    std::string root;
    pid_t pid = -1;
    bool fast = false;
    bool root_set = false;
    bool had_root = false;
    std::string old_root;
};

// Path of the built tool.
std::string virtual_dvb_program();
// Whether something is mounted on path, in this process's mount namespace.
bool is_mount_point(const std::string& path);
// A test killed at its time-out takes its adapter with it (ctest kills the
// whole tree), leaving a dead mount ("Transport endpoint is not connected")
// and its files in the temporary folder. Removes the adapter folders in
// folder that are this user's and whose owner is gone or whose mount is
// dead; those of running tests stay. Each new VirtualAdapter calls it.
void remove_stale_adapter_runs(const std::string& folder);

#endif
