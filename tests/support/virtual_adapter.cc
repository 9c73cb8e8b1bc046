#include "tests/support/virtual_adapter.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <glib.h>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

bool wait_for_exit(pid_t pid, int timeout_ms)
{
    for (int waited = 0; waited <= timeout_ms; waited += 10)
    {
        int status = 0;
        pid_t result = waitpid(pid, &status, WNOHANG);
        if (result == pid || (result < 0 && errno == ECHILD))
        {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void write_whole_file(const std::string& path, const void* data, size_t size)
{
    std::ofstream file(path, std::ios::binary);
    file.write(static_cast<const char*>(data), (std::streamsize)size);
    if (!file)
    {
        throw std::runtime_error("cannot write " + path);
    }
}

// The start time of a process (field 22 of /proc/PID/stat), "" when it is gone.
std::string process_start_time(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t end = text.rfind(')');
    if (end == std::string::npos)
    {
        return "";
    }
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; i++)
    {
    }
    return field;
}

std::string owner_mark()
{
    return std::to_string(getpid()) + " " + process_start_time(getpid());
}

bool owner_alive(const std::string& folder)
{
    std::ifstream file(folder + "/owner");
    pid_t pid = 0;
    std::string start;
    return file >> pid >> start && process_start_time(pid) == start;
}

void detach(const std::string& root)
{
    gchar* quoted = g_shell_quote(root.c_str());
    if (system(("fusermount3 -uz " + std::string(quoted) + " 2>/dev/null").c_str()) != 0)
    {
        umount2(root.c_str(), MNT_DETACH);
    }
    g_free(quoted);
}

void remove_folder(const std::string& folder)
{
    gchar* quoted = g_shell_quote(folder.c_str());
    if (system(("rm -rf " + std::string(quoted)).c_str()) != 0)
    {
        g_message("cannot remove %s", folder.c_str());
    }
    g_free(quoted);
}

}

void remove_stale_adapter_runs(const std::string& tmp)
{
    GDir* dir = g_dir_open(tmp.c_str(), 0, nullptr);
    if (dir == nullptr)
    {
        return;
    }
    for (const char* name; (name = g_dir_read_name(dir)) != nullptr;)
    {
        std::string folder = tmp + "/" + name;
        struct stat info;
        if (strncmp(name, "quiva-vdvb-", 11) != 0 || lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)
            || info.st_uid != getuid())
        {
            continue;
        }
        std::string root = folder + "/dvb";
        bool has_owner = access((folder + "/owner").c_str(), F_OK) == 0;
        // statfs always asks the server; stat may answer from the cache.
        struct statfs filesystem;
        bool dead_mount = statfs(root.c_str(), &filesystem) != 0 && errno == ENOTCONN;
        if ((has_owner && owner_alive(folder)) || (!has_owner && !dead_mount))
        {
            continue;
        }
        if (is_mount_point(root))
        {
            detach(root);
        }
        if (!is_mount_point(root))
        {
            remove_folder(folder);
        }
    }
    g_dir_close(dir);
}

bool is_mount_point(const std::string& path)
{
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);)
    {
        if (line.find(" " + path + " ") != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

std::string virtual_dvb_program()
{
    return QUIVA_BINARY_DIR "/tools/virtual-dvb/quiva-virtual-dvb";
}

VirtualAdapterConfig& VirtualAdapterConfig::add_adapter(const std::string& type, const std::string& name)
{
    text += "[adapter" + std::to_string(adapter_count++) + "]\ntype=" + type + "\n";
    if (!name.empty())
    {
        text += "name=" + name + "\n";
    }
    return *this;
}

VirtualAdapterConfig& VirtualAdapterConfig::add_transponder(const std::string& name, const std::string& adapters,
    uint32_t frequency, const std::string& file, const std::map<std::string, std::string>& keys)
{
    text += "[transponder " + name + "]\nadapters=" + adapters + "\nfrequency=" + std::to_string(frequency)
        + "\nfile=" + file + "\n";
    for (const auto& key : keys)
    {
        text += key.first + "=" + key.second + "\n";
    }
    return *this;
}

std::string VirtualAdapterConfig::to_string() const
{
    return text;
}

VirtualAdapter::VirtualAdapter(const std::string& config, const Files& files, bool fast)
{
    start(config, files, fast);
}

VirtualAdapter::VirtualAdapter(const VirtualAdapterConfig& config, const Files& files, bool fast)
{
    start(config.to_string(), files, fast);
}

void VirtualAdapter::start(const std::string& config, const Files& files, bool fast)
{
    remove_stale_adapter_runs(g_get_tmp_dir());
    std::string pattern = std::string(g_get_tmp_dir()) + "/quiva-vdvb-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr)
    {
        throw std::runtime_error("cannot create a temporary folder: " + std::string(strerror(errno)));
    }
    folder = pattern;
    // Renamed into place: another fixture looking meanwhile must not read
    // half a mark and take a live run for a dead one.
    std::string mark = owner_mark();
    write_whole_file(folder + "/owner.part", mark.data(), mark.size());
    rename((folder + "/owner.part").c_str(), (folder + "/owner").c_str());
    root = folder + "/dvb";
    mkdir(root.c_str(), 0755);
    write_whole_file(folder + "/virtual-dvb.conf", config.data(), config.size());
    for (const auto& file : files)
    {
        write_file(file.first, file.second);
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0)
    {
        unmount();
        throw std::runtime_error("The virtual DVB adapter needs /dev/fuse (and fusermount3 from fuse3): "
            + std::string(strerror(errno)));
    }
    launch(fast);
    const char* previous = getenv("QUIVA_DVB_ROOT");
    had_root = previous != nullptr;
    old_root = previous != nullptr ? previous : "";
    setenv("QUIVA_DVB_ROOT", root.c_str(), 1);
    root_set = true;
}

void VirtualAdapter::launch(bool fast)
{
    this->fast = fast;
    pid_t parent = getpid();
    pid = fork();
    if (pid == 0)
    {
        // A test that crashes or is killed still gets its mount removed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
        {
            _exit(127);
        }
        int log = ::open((folder + "/virtual-dvb.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        std::string program = virtual_dvb_program();
        std::string config_path = folder + "/virtual-dvb.conf";
        if (fast)
        {
            execl(program.c_str(), program.c_str(), "-f", "-v", "--fast", config_path.c_str(), root.c_str(), nullptr);
        }
        execl(program.c_str(), program.c_str(), "-f", "-v", config_path.c_str(), root.c_str(), nullptr);
        _exit(127);
    }
    wait_until_mounted();
}

void VirtualAdapter::vanish()
{
    if (pid > 0)
    {
        kill(pid, SIGTERM);
        if (!wait_for_exit(pid, 5000))
        {
            kill(pid, SIGKILL);
            wait_for_exit(pid, 5000);
        }
        pid = -1;
    }
    if (is_mounted())
    {
        detach(root);  // the tool died without its own clean-up
    }
}

void VirtualAdapter::reappear()
{
    if (pid <= 0 && !root.empty())
    {
        launch(fast);
    }
}

void VirtualAdapter::wait_until_mounted()
{
    struct stat info;
    for (int waited = 0; waited < 10000; waited += 10)
    {
        if (stat((root + "/control").c_str(), &info) == 0)
        {
            return;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            std::string log = get_log();
            unmount();
            throw std::runtime_error("quiva-virtual-dvb did not mount (exit status " + std::to_string(status)
                + "):\n" + log);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string log = get_log();
    unmount();
    throw std::runtime_error("quiva-virtual-dvb did not mount within 10 s:\n" + log);
}

VirtualAdapter::~VirtualAdapter()
{
    unmount();
}

std::string VirtualAdapter::get_device(int adapter, const std::string& device) const
{
    return root + "/adapter" + std::to_string(adapter) + "/" + device;
}

std::string VirtualAdapter::get_log() const
{
    std::ifstream file(folder + "/virtual-dvb.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void VirtualAdapter::control(const std::string& command) const
{
    int fd = ::open((root + "/control").c_str(), O_WRONLY);
    if (fd < 0)
    {
        throw std::runtime_error("cannot open the control file: " + std::string(strerror(errno)));
    }
    ssize_t written = ::write(fd, command.data(), command.size());
    int error = errno;
    ::close(fd);
    if (written != (ssize_t)command.size())
    {
        throw std::runtime_error("control command '" + command + "' refused: " + strerror(error));
    }
}

void VirtualAdapter::write_file(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    write_whole_file(folder + "/" + name, bytes.data(), bytes.size());
}

bool VirtualAdapter::is_mounted() const
{
    return !root.empty() && is_mount_point(root);
}

void VirtualAdapter::unmount()
{
    vanish();
    if (!folder.empty() && !is_mounted())
    {
        remove_folder(folder);
        folder.clear();
    }
    if (root_set && had_root)
    {
        setenv("QUIVA_DVB_ROOT", old_root.c_str(), 1);
    }
    else if (root_set)
    {
        unsetenv("QUIVA_DVB_ROOT");
    }
    root_set = false;
    root.clear();
}
