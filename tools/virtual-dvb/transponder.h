#ifndef QUIVA_VIRTUAL_DVB_TRANSPONDER_H
#define QUIVA_VIRTUAL_DVB_TRANSPONDER_H

#include "config.h"
#include "stream_file.h"

#include <memory>

// A configured transponder and the stream it carries now ("switch" replaces it).
struct Transponder
{
    TransponderConfig config;
    std::shared_ptr<StreamFile> stream;
};

#endif
