#ifndef QUIVA_TESTS_DVB_PLAIN_DVB_TREE_H
#define QUIVA_TESTS_DVB_PLAIN_DVB_TREE_H

#include <cstdint>
#include <string>
#include <vector>

// A temporary folder of ordinary files shaped like /dev/dvb, named by
// QUIVA_DVB_ROOT while it lives. Its "devices" open but answer no DVB ioctl,
// which is how a frontend that cannot be loaded looks.
class PlainDvbTree
{
public:
    PlainDvbTree();
    ~PlainDvbTree();
    PlainDvbTree(const PlainDvbTree&) = delete;
    PlainDvbTree& operator=(const PlainDvbTree&) = delete;

    // Creates (or replaces) root/relative_path holding bytes, with its folders.
    void add_file(const std::string& relative_path, const std::vector<uint8_t>& bytes = {});
    const std::string& get_root() const { return root; }

private:
    std::string root;
    bool had_root;
    std::string old_root;
};

#endif
