#ifndef QUIVA_DVB_FILE_DESCRIPTOR_H
#define QUIVA_DVB_FILE_DESCRIPTOR_H

// Owns one open descriptor of a DVB device file; closes it on destruction.
// -1 stands for "not open".
class FileDescriptor
{
public:
    FileDescriptor() : fd(-1) {}
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd; }
    bool is_open() const { return fd != -1; }
    // Closes the held descriptor, if any, and takes fd in its place.
    void reset(int fd = -1);
    // Gives up ownership without closing.
    int release();

private:
    int fd;
};

#endif
