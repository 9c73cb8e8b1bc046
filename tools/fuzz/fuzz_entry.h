#ifndef QUIVA_TOOLS_FUZZ_FUZZ_ENTRY_H
#define QUIVA_TOOLS_FUZZ_FUZZ_ENTRY_H

// The libFuzzer entry point of a target, included once by its source after
// it has defined run(data, size). Exception is the expected answer to bad
// input; anything else (a crash, a sanitizer report, another exception
// type) is a finding.

#include <cstddef>
#include <cstdint>

#include "core/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try
    {
        run(data, size);
    }
    catch (const Exception&)
    {
    }
    return 0;
}

#endif
