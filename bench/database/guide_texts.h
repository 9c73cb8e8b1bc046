#ifndef QUIVA_BENCH_DATABASE_GUIDE_TEXTS_H
#define QUIVA_BENCH_DATABASE_GUIDE_TEXTS_H

#include <cstdint>
#include <string>

// Texts of the length a broadcast guide carries (titles about 25 bytes,
// subtitles 20, descriptions 300), made of common words drawn with a skew
// as in running text, different for every seed: a guide in which no two
// events share a text, to be stored, loaded and compressed as a real one.
struct GuideText
{
    std::string title;
    std::string subtitle;
    std::string description;
};

// language "deu" or "eng"; the same seed gives the same texts.
GuideText make_guide_text(const std::string& language, uint64_t seed);

#endif
