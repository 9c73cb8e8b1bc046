#include "launcher.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <functional>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

const char* const PRELOAD = "libquiva-virtual-dvb-preload.so";

struct Device
{
    const char* name;
    const char* type;
    int minor;  // the kernel's type number within an adapter's 64 minors
};
const Device DEVICES[] = { { "frontend0", "frontend", 3 }, { "demux0", "demux", 4 }, { "dvr0", "dvr", 5 } };

std::runtime_error failure(const std::string& what)
{
    return std::runtime_error(what + ": " + strerror(errno));
}

void check(int result, const std::string& what)
{
    if (result != 0)
    {
        throw failure(what);
    }
}

std::vector<std::string> entries_of(const std::string& folder)
{
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
    {
        throw failure(folder);
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(directory))
    {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
        {
            names.push_back(entry->d_name);
        }
    }
    closedir(directory);
    return names;
}

std::vector<int> adapters_under(const std::string& root)
{
    std::vector<int> adapters;
    for (const std::string& name : entries_of(root))
    {
        int number = -1;
        char rest = 0;
        if (sscanf(name.c_str(), "adapter%d%c", &number, &rest) == 1 && number >= 0)
        {
            adapters.push_back(number);
        }
    }
    if (adapters.empty())
    {
        throw std::runtime_error(root + " holds no adapterN: is quiva-virtual-dvb mounted there?");
    }
    return adapters;
}

std::string preload_path()
{
    char program[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0)
    {
        throw failure("/proc/self/exe");
    }
    std::string folder(program, (size_t)length);
    std::string path = folder.substr(0, folder.rfind('/') + 1) + PRELOAD;
    if (access(path.c_str(), R_OK) != 0)
    {
        throw failure(path);
    }
    return path;
}

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream file(path);
    file << text;
    if (!file)
    {
        throw failure(path);
    }
}

// An empty folder beside the host's files for the time a tmpfs is built on
// it; it goes whether or not the build succeeds.
class Staging
{
public:
    Staging()
    {
        char pattern[] = "/tmp/quiva-virtual-dvb-run-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
        {
            throw failure("mkdtemp");
        }
        path = pattern;
    }
    ~Staging()
    {
        umount2(path.c_str(), MNT_DETACH);  // still there only after a failure
        rmdir(path.c_str());
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    std::string path;
};

// Lays a tmpfs over folder that shows what folder showed (each entry bound
// in) and, in place of any "dvb" entry, what add puts into dvb/.
void cover(const std::string& folder, const std::function<void(const std::string&)>& add)
{
    Staging staging;
    check(mount("tmpfs", staging.path.c_str(), "tmpfs", 0, "mode=0755"), "tmpfs on " + staging.path);
    for (const std::string& name : entries_of(folder))
    {
        std::string source = folder + "/" + name, target = staging.path + "/" + name;
        struct stat status;
        if (name == "dvb" || lstat(source.c_str(), &status) != 0)
        {
            continue;
        }
        if (S_ISLNK(status.st_mode))
        {
            char link[PATH_MAX];
            ssize_t length = readlink(source.c_str(), link, sizeof link - 1);
            check(length < 0 ? -1 : symlink(std::string(link, (size_t)length).c_str(), target.c_str()), target);
            continue;
        }
        check(S_ISDIR(status.st_mode) ? mkdir(target.c_str(), 0755) : (write_text(target, ""), 0), target);
        check(mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr), "bind " + source);
    }
    check(mkdir((staging.path + "/dvb").c_str(), 0755), staging.path + "/dvb");
    add(staging.path + "/dvb");
    check(mount(staging.path.c_str(), folder.c_str(), nullptr, MS_MOVE, nullptr), "move onto " + folder);
}

// What the kernel's dvb class shows per device and libudev reads: the
// device name under /dev, the adapter and device numbers, the subsystem
// (the preload library makes this tmpfs pass for sysfs).
void write_class(const std::string& folder, const std::vector<int>& adapters)
{
    for (int adapter : adapters)
    {
        for (const Device& device : DEVICES)
        {
            std::string number = std::to_string(adapter);
            std::string entry = folder + "/dvb" + number + "." + device.name;
            int minor = adapter * 64 + device.minor;
            check(mkdir(entry.c_str(), 0755), entry);
            // No MAJOR and MINOR here: libudev would then want its database
            // entry for the device, which only udevd writes.
            write_text(entry + "/uevent", "DEVNAME=dvb/adapter" + number + "/" + device.name + "\nDVB_ADAPTER_NUM="
                + number + "\nDVB_DEVICE_TYPE=" + device.type + "\nDVB_DEVICE_NUM=0\n");
            write_text(entry + "/dev", "212:" + std::to_string(minor) + "\n");
            check(symlink("../../dvb", (entry + "/subsystem").c_str()), entry + "/subsystem");
        }
    }
}

void present(const std::string& root, const std::vector<int>& adapters)
{
    check(unshare(CLONE_NEWNS), "a private mount namespace");
    check(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), "making / private");
    cover("/dev", [&](const std::string& dvb) {
        check(mount(root.c_str(), dvb.c_str(), nullptr, MS_BIND, nullptr), "bind " + root);
    });
    cover("/sys/class", [&](const std::string& dvb) { write_class(dvb, adapters); });
}

// Clients that refuse to run as root (VLC) get the namespace built as root
// and then run as USER, with the environment of a login of that user.
void become(const std::string& name)
{
    errno = 0;
    const passwd* user = getpwnam(name.c_str());
    if (user == nullptr)
    {
        throw std::runtime_error("no user '" + name + "'" + (errno != 0 ? std::string(": ") + strerror(errno) : ""));
    }
    check(initgroups(user->pw_name, user->pw_gid), "the groups of " + name);
    check(setgid(user->pw_gid), "setgid");
    check(setuid(user->pw_uid), "setuid");
    setenv("HOME", user->pw_dir, 1);
    setenv("USER", user->pw_name, 1);
    setenv("LOGNAME", user->pw_name, 1);
}

}

int run_client(int argc, char** argv)
{
    const char* root = getenv("QUIVA_DVB_ROOT");
    const char* user = nullptr;
    bool quiet = false;
    int first = 0;
    for (int i = 0; i < argc && first == 0; i++)
    {
        if (strcmp(argv[i], "--root") == 0 && i + 1 < argc)
        {
            root = argv[++i];
        }
        else if (strcmp(argv[i], "--user") == 0 && i + 1 < argc)
        {
            user = argv[++i];
        }
        else if (strcmp(argv[i], "--quiet") == 0)
        {
            quiet = true;
        }
        else if (strcmp(argv[i], "--") == 0)
        {
            first = i + 1;
        }
    }
    if (first == 0 || first >= argc || root == nullptr)
    {
        fprintf(stderr, "Usage: quiva-virtual-dvb run [--root MOUNTPOINT] [--user USER] [--quiet] -- COMMAND "
                        "[ARGUMENT...]\n"
                        "(MOUNTPOINT defaults to $QUIVA_DVB_ROOT)\n");
        return 2;
    }
    try
    {
        std::vector<int> adapters = adapters_under(root);
        std::string preload = preload_path();
        if (geteuid() == 0)
        {
            present(root, adapters);
            if (user != nullptr)
            {
                become(user);
            }
        }
        else if (user != nullptr && getpwuid(geteuid()) != nullptr && user != std::string(getpwuid(geteuid())->pw_name))
        {
            throw std::runtime_error("--user needs root");
        }
        else if (!quiet)
        {
            fprintf(stderr, "quiva-virtual-dvb run: not root, so the adapters stay at %s: /dev/dvb and "
                            "/sys/class/dvb need a private mount namespace (root or CAP_SYS_ADMIN). Property "
                            "ioctls work on any path given to the client.\n", root);
        }
        const char* old = getenv("LD_PRELOAD");
        setenv("LD_PRELOAD", (old != nullptr && *old != '\0' ? preload + ":" + old : preload).c_str(), 1);
        // A sanitized client would refuse a library loaded before its runtime.
        const char* asan = getenv("ASAN_OPTIONS");
        std::string options = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
        setenv("ASAN_OPTIONS", (options + "verify_asan_link_order=0").c_str(), 1);
        execvp(argv[first], argv + first);
        throw failure(argv[first]);
    }
    catch (const std::exception& e)
    {
        fprintf(stderr, "quiva-virtual-dvb run: %s\n", e.what());
        return 1;
    }
}
