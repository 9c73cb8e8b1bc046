#include "tests/dvb/plain_dvb_tree.h"

#include <cstdlib>
#include <fstream>
#include <glib.h>
#include <glib/gstdio.h>
#include <stdexcept>

namespace {

void remove_tree(const std::string& path)
{
    GDir* dir = g_dir_open(path.c_str(), 0, nullptr);
    if (dir != nullptr)
    {
        while (const gchar* name = g_dir_read_name(dir))
        {
            remove_tree(path + "/" + name);
        }
        g_dir_close(dir);
    }
    g_remove(path.c_str());
}

}

PlainDvbTree::PlainDvbTree()
{
    std::string pattern = std::string(g_get_tmp_dir()) + "/quiva-dvb-tree-XXXXXX";
    if (g_mkdtemp(&pattern[0]) == nullptr)
    {
        throw std::runtime_error("cannot create " + pattern);
    }
    root = pattern;
    const char* current = getenv("QUIVA_DVB_ROOT");
    had_root = current != nullptr;
    old_root = had_root ? current : "";
    setenv("QUIVA_DVB_ROOT", root.c_str(), 1);
}

PlainDvbTree::~PlainDvbTree()
{
    if (had_root)
    {
        setenv("QUIVA_DVB_ROOT", old_root.c_str(), 1);
    }
    else
    {
        unsetenv("QUIVA_DVB_ROOT");
    }
    remove_tree(root);
}

void PlainDvbTree::add_file(const std::string& relative_path, const std::vector<uint8_t>& bytes)
{
    const std::string path = root + "/" + relative_path;
    gchar* folder = g_path_get_dirname(path.c_str());
    g_mkdir_with_parents(folder, 0700);
    g_free(folder);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file)
    {
        throw std::runtime_error("cannot create " + path);
    }
}
