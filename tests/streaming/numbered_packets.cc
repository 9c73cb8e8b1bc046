/*
 * Builds and reads back 188-byte packets that each carry an int in the machine's own byte order in
 * bytes 4 to 7, so a file must be read on the kind of machine that wrote it.
 */
#include "tests/streaming/numbered_packets.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

std::vector<uint8_t> numbered_packets(int first, int count)
{
    std::vector<uint8_t> data(count * 188, 0xAA);
    for (int i = 0; i < count; i++)
    {
        data[i * 188] = 0x47;
        const int number = first + i;
        memcpy(&data[i * 188 + 4], &number, sizeof(number));
    }
    return data;
}

std::vector<int> read_packet_numbers(const std::string& path)
{
    std::vector<int> numbers;
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_NE(-1, fd) << path;
    uint8_t packet[188];
    // A short read ends the loop, so an incomplete last packet is left out: a file of 400 bytes
    // gives two numbers.
    while (fd != -1 && read(fd, packet, sizeof(packet)) == static_cast<ssize_t>(sizeof(packet)))
    {
        EXPECT_EQ(0x47, packet[0]);
        int number = 0;
        memcpy(&number, &packet[4], sizeof(number));
        numbers.push_back(number);
    }
    if (fd != -1)
    {
        close(fd);
    }
    return numbers;
}
