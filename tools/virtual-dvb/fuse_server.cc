#include "fuse_server.h"

#include "clock.h"
#include "open_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <glib.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

const fuse_ino_t CONTROL_INO = 2;
const fuse_ino_t FIRST_ADAPTER_INO = 16;
const int TICK_MS = 4;
const int64_t SPIN_US = 50;
// A request this soon after the last reply comes from a client that asks
// in a tight loop.
const int64_t CLOSE_BEHIND_US = 200;
const char* const DEVICE_NAMES[] = { "frontend0", "demux0", "dvr0" };

FuseServer* server_of(fuse_req_t req)
{
    return static_cast<FuseServer*>(fuse_req_userdata(req));
}

fuse_ino_t adapter_ino(int index, int device)
{
    return FIRST_ADAPTER_INO + index * 4 + device;  // device 0 is the folder
}

const fuse_lowlevel_ops operations = [] {
    fuse_lowlevel_ops ops {};
    ops.lookup = [](fuse_req_t req, fuse_ino_t parent, const char* name) { server_of(req)->lookup(req, parent, name); };
    ops.getattr = [](fuse_req_t req, fuse_ino_t ino, fuse_file_info*) { server_of(req)->getattr(req, ino); };
    // O_TRUNC on the control file arrives as a size change.
    ops.setattr = [](fuse_req_t req, fuse_ino_t ino, struct stat*, int, fuse_file_info*) {
        server_of(req)->getattr(req, ino);
    };
    ops.readdir = [](fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
        server_of(req)->readdir(req, ino, size, offset);
    };
    ops.open = [](fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) { server_of(req)->open(req, ino, fi); };
    ops.release = [](fuse_req_t req, fuse_ino_t, fuse_file_info* fi) { server_of(req)->release(req, fi); };
    ops.flush = [](fuse_req_t req, fuse_ino_t, fuse_file_info*) { fuse_reply_err(req, 0); };
    ops.read = [](fuse_req_t req, fuse_ino_t, size_t size, off_t, fuse_file_info* fi) {
        server_of(req)->read(req, size, fi);
    };
    ops.write = [](fuse_req_t req, fuse_ino_t, const char* data, size_t size, off_t, fuse_file_info* fi) {
        server_of(req)->write(req, data, size, fi);
    };
    ops.ioctl = [](fuse_req_t req, fuse_ino_t, unsigned int cmd, void* arg, fuse_file_info* fi, unsigned flags,
                    const void* in, size_t in_size, size_t out_size) {
        if (flags & FUSE_IOCTL_COMPAT)
        {
            fuse_reply_err(req, ENOSYS);
            return;
        }
        server_of(req)->ioctl(req, cmd, arg, fi, in, in_size, out_size);
    };
    ops.poll = [](fuse_req_t req, fuse_ino_t, fuse_file_info* fi, fuse_pollhandle* ph) {
        server_of(req)->poll(req, fi, ph);
    };
    return ops;
}();

bool may_allow_other()
{
    if (geteuid() == 0)
    {
        return true;
    }
    gchar* text = nullptr;
    bool allowed = false;
    if (g_file_get_contents("/etc/fuse.conf", &text, nullptr, nullptr))
    {
        gchar** lines = g_strsplit(text, "\n", -1);
        for (gchar** line = lines; *line != nullptr; line++)
        {
            allowed = allowed || strcmp(g_strstrip(*line), "user_allow_other") == 0;
        }
        g_strfreev(lines);
        g_free(text);
    }
    return allowed;
}

}

FuseServer::FuseServer(const Config& config, bool fast_mode) : fast(fast_mode), start_time(time(nullptr))
{
    for (const TransponderConfig& t : config.transponders)
    {
        auto transponder = std::make_unique<Transponder>();
        transponder->config = t;
        transponder->stream = std::make_shared<StreamFile>(t.file);
        transponders.push_back(std::move(transponder));
    }
    for (const AdapterConfig& a : config.adapters)
    {
        std::vector<Transponder*> receivable;
        for (auto& t : transponders)
        {
            if (t->config.on_adapter(a.index))
            {
                receivable.push_back(t.get());
            }
        }
        adapter_list.push_back(std::make_unique<AdapterDevice>(a, receivable, fast));
        adapters[a.index] = adapter_list.back().get();
    }
    controller = std::make_unique<Controller>(adapters, transponders, config.folder);
}

FuseServer::~FuseServer()
{
    for (OpenFile* file : files)
    {
        if (file->poll_handle != nullptr)
        {
            fuse_pollhandle_destroy(file->poll_handle);
        }
        delete file;
    }
}

AdapterDevice* FuseServer::adapter_of(fuse_ino_t ino) const
{
    if (ino < FIRST_ADAPTER_INO)
    {
        return nullptr;
    }
    auto found = adapters.find((int)((ino - FIRST_ADAPTER_INO) / 4));
    return found == adapters.end() ? nullptr : found->second;
}

bool FuseServer::fill_attributes(fuse_ino_t ino, struct stat& attributes) const
{
    memset(&attributes, 0, sizeof attributes);
    attributes.st_ino = ino;
    attributes.st_uid = getuid();
    attributes.st_gid = getgid();
    attributes.st_atime = attributes.st_mtime = attributes.st_ctime = start_time;
    // The devices are regular files: FUSE cannot serve character devices.
    bool folder = ino == FUSE_ROOT_ID || (ino >= FIRST_ADAPTER_INO && (ino - FIRST_ADAPTER_INO) % 4 == 0);
    if (ino != FUSE_ROOT_ID && ino != CONTROL_INO && adapter_of(ino) == nullptr)
    {
        return false;
    }
    attributes.st_mode = folder ? (S_IFDIR | 0755) : (S_IFREG | 0666);
    attributes.st_nlink = folder ? 2 : 1;
    return true;
}

void FuseServer::lookup(fuse_req_t req, fuse_ino_t parent, const char* name)
{
    fuse_ino_t ino = 0;
    if (parent == FUSE_ROOT_ID)
    {
        int index = -1;
        char rest = 0;
        if (strcmp(name, "control") == 0)
        {
            ino = CONTROL_INO;
        }
        else if (sscanf(name, "adapter%d%c", &index, &rest) == 1 && adapters.count(index) != 0
            && std::to_string(index) == name + 7)
        {
            ino = adapter_ino(index, 0);
        }
    }
    else if (adapter_of(parent) != nullptr)
    {
        for (int device = 0; device < 3; device++)
        {
            if (strcmp(name, DEVICE_NAMES[device]) == 0)
            {
                ino = parent + 1 + device;
            }
        }
    }
    fuse_entry_param entry {};
    if (ino == 0 || !fill_attributes(ino, entry.attr))
    {
        fuse_reply_err(req, ENOENT);
        return;
    }
    entry.ino = ino;
    entry.attr_timeout = 1.0;
    entry.entry_timeout = 1.0;
    fuse_reply_entry(req, &entry);
}

void FuseServer::getattr(fuse_req_t req, fuse_ino_t ino)
{
    struct stat attributes;
    if (!fill_attributes(ino, attributes))
    {
        fuse_reply_err(req, ENOENT);
        return;
    }
    fuse_reply_attr(req, &attributes, 1.0);
}

void FuseServer::readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset)
{
    std::vector<std::pair<std::string, fuse_ino_t>> entries = { { ".", ino }, { "..", FUSE_ROOT_ID } };
    if (ino == FUSE_ROOT_ID)
    {
        entries.push_back({ "control", CONTROL_INO });
        for (const auto& adapter : adapters)
        {
            entries.push_back({ "adapter" + std::to_string(adapter.first), adapter_ino(adapter.first, 0) });
        }
    }
    else if (adapter_of(ino) != nullptr && (ino - FIRST_ADAPTER_INO) % 4 == 0)
    {
        for (int device = 0; device < 3; device++)
        {
            entries.push_back({ DEVICE_NAMES[device], ino + 1 + device });
        }
    }
    else
    {
        fuse_reply_err(req, ENOTDIR);
        return;
    }
    std::vector<char> buffer(size);
    size_t used = 0;
    for (size_t i = offset; i < entries.size(); i++)
    {
        struct stat attributes;
        fill_attributes(entries[i].second, attributes);
        size_t length = fuse_add_direntry(req, buffer.data() + used, size - used, entries[i].first.c_str(),
            &attributes, i + 1);
        if (length > size - used)
        {
            break;
        }
        used += length;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

int FuseServer::run(const std::string& mountpoint, bool foreground)
{
    pid_t parent = getppid();
    fuse_args args = FUSE_ARGS_INIT(0, nullptr);
    fuse_opt_add_arg(&args, "quiva-virtual-dvb");
    fuse_opt_add_arg(&args, "-o");
    fuse_opt_add_arg(&args, may_allow_other() ? "fsname=quiva-virtual-dvb,allow_other" : "fsname=quiva-virtual-dvb");
    session = fuse_session_new(&args, &operations, sizeof operations, this);
    fuse_opt_free_args(&args);
    if (session == nullptr)
    {
        return 1;
    }
    if (fuse_session_mount(session, mountpoint.c_str()) != 0)
    {
        fuse_session_destroy(session);
        return 1;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    fuse_daemonize(foreground ? 1 : 0);
    if (foreground)
    {
        // In the foreground we belong to whoever started us: when it dies
        // (a test killed at its time-out), unmount instead of leaving a dead
        // mount behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
        {
            raise(SIGTERM);
        }
    }
    g_message("Mounted %zu virtual adapters on %s%s", adapters.size(), mountpoint.c_str(), fast ? " (fast)" : "");
    serve(signal_fd);
    close(signal_fd);
    bool external = fuse_session_exited(session);
    stopping = true;
    fail_pending();
    if (!external)
    {
        unmount(mountpoint);
    }
    fuse_session_destroy(session);
    session = nullptr;
    g_message("Unmounted %s", mountpoint.c_str());
    return 0;
}

void FuseServer::serve(int signal_fd)
{
    fuse_buf buffer {};
    int fuse_fd = fuse_session_fd(session);
    int64_t spin_until = 0;
    int64_t replied_at = 0;
    while (!fuse_session_exited(session))
    {
        pollfd fds[2] = { { fuse_fd, POLLIN, 0 }, { signal_fd, POLLIN, 0 } };
        // A client reading small pieces asks again within microseconds:
        // looking without sleeping meanwhile spares both sides a wake-up,
        // most of what such a round trip costs. Only while requests come
        // that close together, so that other clients cost no spinning.
        int ready = ::poll(fds, 2, now_us() < spin_until ? 0 : poll_timeout());
        if (ready < 0 && errno != EINTR)
        {
            break;
        }
        if (fds[1].revents & POLLIN)
        {
            signalfd_siginfo info;
            if (::read(signal_fd, &info, sizeof info) == sizeof info)
            {
                g_message("Signal %u: unmounting", info.ssi_signo);
            }
            break;
        }
        if (fds[0].revents & POLLNVAL)
        {
            break;  // a dead descriptor would make every poll return at once
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP))
        {
            int result = fuse_session_receive_buf(session, &buffer);
            if (result == -EINTR || result == -EAGAIN)
            {
                continue;
            }
            if (result <= 0)
            {
                break;
            }
            quiet_request = false;
            bool close_behind = now_us() - replied_at < CLOSE_BEHIND_US;
            fuse_session_process_buf(session, &buffer);
            replied_at = now_us();
            spin_until = close_behind ? replied_at + SPIN_US : 0;
        }
        int64_t now = now_us();
        if (!quiet_request || now >= next_tick)
        {
            update_all();
            service_all();
            next_tick = now + TICK_MS * 1000;
        }
        quiet_request = false;
    }
    free(buffer.mem);
}

int FuseServer::poll_timeout() const
{
    int64_t now = now_us();
    int timeout = -1;
    auto wait_at_most = [&timeout](int wait) { timeout = timeout < 0 ? wait : std::min(timeout, wait); };
    for (const auto& adapter : adapter_list)
    {
        if (adapter->is_streaming())
        {
            wait_at_most(TICK_MS);
        }
        int64_t deadline = adapter->get_deadline();
        if (deadline != 0)
        {
            wait_at_most((int)std::max<int64_t>(0, (deadline - now + 999) / 1000));
        }
    }
    return timeout;
}

void FuseServer::update_all()
{
    // A dvr0 reader that waits in read or poll, or has just read, wants more.
    int64_t now = now_us();
    for (auto& adapter : adapter_list)
    {
        auto reader = dvr_readers.find(adapter.get());
        bool wanted = false;
        if (reader != dvr_readers.end())
        {
            OpenFile* file = reader->second;
            wanted = file->read_request != nullptr || file->poll_handle != nullptr || file->read_since_update;
            file->read_since_update = false;
        }
        adapter->update(now, wanted);
    }
}

// Clients still waiting get an error instead of hanging on a dead mount.
void FuseServer::fail_pending()
{
    for (OpenFile* file : files)
    {
        for (fuse_req_t* pending : { &file->read_request, &file->event_request })
        {
            if (*pending != nullptr)
            {
                fuse_reply_err(*pending, ENODEV);
                *pending = nullptr;
            }
        }
        if (file->poll_handle != nullptr)
        {
            fuse_lowlevel_notify_poll(file->poll_handle);
            fuse_pollhandle_destroy(file->poll_handle);
            file->poll_handle = nullptr;
        }
    }
}

void FuseServer::unmount(const std::string& mountpoint)
{
    // Keep answering requests while fusermount3 runs: it looks at the mount
    // point, and a busy mount is then detached lazily.
    for (const char* option : { "-u", "-uz" })
    {
        pid_t child = fork();
        if (child == 0)
        {
            execlp("fusermount3", "fusermount3", option, "-q", mountpoint.c_str(), (char*)nullptr);
            _exit(127);
        }
        int status = 0;
        fuse_buf buffer {};
        while (child > 0 && waitpid(child, &status, WNOHANG) == 0)
        {
            pollfd fd = { fuse_session_fd(session), POLLIN, 0 };
            if (::poll(&fd, 1, 20) > 0 && fuse_session_receive_buf(session, &buffer) > 0)
            {
                fuse_session_process_buf(session, &buffer);
            }
        }
        free(buffer.mem);
        if (child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        {
            return;
        }
    }
    if (umount2(mountpoint.c_str(), MNT_DETACH) != 0)
    {
        g_message("Cannot unmount %s: %s", mountpoint.c_str(), strerror(errno));
    }
}
