#ifndef QUIVA_VIRTUAL_DVB_LAUNCHER_H
#define QUIVA_VIRTUAL_DVB_LAUNCHER_H

// quiva-virtual-dvb run [--root MOUNTPOINT] -- COMMAND [ARGUMENT...]
// Starts a DVB client on mounted virtual adapters (MOUNTPOINT, or else
// QUIVA_DVB_ROOT) as if they were the kernel's: the preload library takes
// its DVBv5 property ioctls, and as root a private mount namespace shows the
// adapters at /dev/dvb with their /sys/class/dvb entries, where libudev-based
// clients find them. Without root the client runs with the preload only, and
// a message says what it misses. Returns only on failure, with the status.
int run_client(int argc, char** argv);

#endif
