#ifndef QUIVA_VIRTUAL_DVB_FLAT_PROPERTIES_H
#define QUIVA_VIRTUAL_DVB_FLAT_PROPERTIES_H

#include <linux/dvb/frontend.h>
#include <sys/ioctl.h>

// FE_SET_PROPERTY and FE_GET_PROPERTY pass a pointer to the property array,
// which a FUSE file cannot follow: its ioctls get only the bytes that the
// command's size names. The preload library (preload/) sends the same
// properties inline instead, as many as the kernel takes in one call.
struct quiva_flat_properties
{
    __u32 num;
    struct dtv_property props[DTV_IOCTL_MAX_MSGS];
};

#define QUIVA_FE_SET_PROPERTY _IOW('o', 0xC2, struct quiva_flat_properties)
#define QUIVA_FE_GET_PROPERTY _IOWR('o', 0xC3, struct quiva_flat_properties)

#endif
