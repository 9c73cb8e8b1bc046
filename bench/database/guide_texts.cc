/*
 * Builds pseudo-random programme texts by drawing words from a fixed list for the language.
 * make_guide_text seeds one generator and passes it through three calls of words, for title,
 * subtitle and description, so each text depends on the draws made before it. Changing a list, a
 * probability or the order of calls changes the texts made for the same seed. No state outlives a
 * call.
 */
#include "bench/database/guide_texts.h"

#include <cctype>
#include <random>
#include <vector>

namespace {

// The order matters: words favours low indexes, so the front of the list holds the words that come
// most often.
const std::vector<std::string> GERMAN = {
    "der", "die", "und", "in", "den", "von", "zu", "das", "mit", "sich", "des", "auf", "für", "ist", "im", "dem",
    "nicht", "ein", "eine", "als", "auch", "es", "an", "werden", "aus", "er", "hat", "dass", "sie", "nach", "wird",
    "bei", "einer", "um", "am", "sind", "noch", "wie", "einem", "über", "einen", "so", "zum", "war", "haben", "nur",
    "oder", "aber", "vor", "zur", "bis", "mehr", "durch", "man", "sein", "wurde", "sei", "Jahr", "Zeit", "Stadt",
    "Familie", "Polizei", "Kommissar", "Leben", "Freund", "Geschichte", "Frau", "Mann", "Kinder", "Welt", "Nacht",
    "Wetter", "Nachrichten", "Sport", "Bericht", "Reise", "Natur", "Tiere", "Land", "Meer", "Berge", "Musik", "Film",
    "Liebe", "Mord", "Ermittlungen", "Spur", "Geheimnis", "Wahrheit", "Dokumentation", "Serie", "Folge", "Magazin",
    "Gesellschaft", "Politik", "Wirtschaft", "Kultur", "Küche", "Garten", "Tatort", "Abenteuer", "Expedition",
    "plötzlich", "gemeinsam", "endlich", "schließlich", "zwischen", "gegen", "unter", "seinem", "ihrer", "alten",
    "neuen", "großen", "letzten", "ersten", "gefährliche", "verschwundene", "junge", "beiden", "findet", "entdeckt",
    "versucht", "muss", "kann", "will", "erfährt", "gerät", "trifft", "kehrt", "zurück", "Hamburg", "München",
};

const std::vector<std::string> ENGLISH = {
    "the", "of", "and", "to", "a", "in", "is", "it", "that", "for", "was", "on", "with", "as", "his", "her", "they",
    "at", "be", "this", "from", "have", "or", "by", "one", "had", "not", "but", "what", "all", "were", "when", "we",
    "there", "can", "an", "your", "which", "their", "said", "if", "do", "will", "each", "about", "how", "up", "out",
    "them", "then", "she", "many", "some", "so", "these", "would", "other", "into", "has", "more", "time", "family",
    "police", "detective", "life", "friend", "story", "woman", "man", "children", "world", "night", "weather",
    "news", "sport", "report", "journey", "nature", "animals", "country", "sea", "mountains", "music", "film",
    "love", "murder", "investigation", "trail", "secret", "truth", "documentary", "series", "episode", "magazine",
    "society", "politics", "business", "culture", "kitchen", "garden", "adventure", "expedition", "suddenly",
    "together", "finally", "between", "against", "under", "old", "new", "great", "last", "first", "dangerous",
    "missing", "young", "both", "finds", "discovers", "tries", "must", "wants", "learns", "meets", "returns",
    "London", "Manchester", "season", "live", "final", "championship", "evening", "morning", "special",
};

// Common words come far more often than rare ones, as in running text.
std::string words(const std::vector<std::string>& vocabulary, std::mt19937_64& random, size_t length,
                  bool sentences)
{
    // Draws lie from 0 up to but not including 1, which keeps the index below the size of the
    // vocabulary.
    std::uniform_real_distribution<double> draw(0, 1);
    std::string text;
    bool start = true;
    while (text.size() < length)
    {
        const double u = draw(random);
        // Squaring u skews the choice to the front: u = 0.5 gives index 0.25 of the size, so half
        // of all draws fall in the first quarter.
        std::string word = vocabulary[static_cast<size_t>(u * u * vocabulary.size())];
        if (start)
        {
            // The cast keeps toupper's argument in range for UTF-8 bytes above 127. In the C
            // locale such bytes stay as they are, so "über" remains valid and lower case.
            word[0] = static_cast<char>(toupper(static_cast<unsigned char>(word[0])));
            start = false;
        }
        if (!text.empty())
        {
            text += ' ';
        }
        text += word;
        if (draw(random) < 0.02)
        {
            // Years run from 1950 to 2024, as the product is cut to 0 to 74.
            text += " " + std::to_string(1950 + static_cast<int>(draw(random) * 75));
        }
        // Without sentences the second draw is skipped, so titles and subtitles get a capital from
        // here on their first word alone.
        if (sentences && draw(random) < 0.08)
        {
            text += '.';
            start = true;
        }
    }
    // Cut between bytes of one UTF-8 character would make no valid text.
    size_t cut = length;
    // The loop above ends with at least length bytes, so text[cut] can be read even at the end,
    // where it is the terminating zero. The result may be a byte shorter than length.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    {
        cut--;
    }
    text.resize(cut);
    return text;
}

}

GuideText make_guide_text(const std::string& language, uint64_t seed)
{
    // Even and odd seeds keep the two languages of one event apart: seed 7 gives 15 for "deu" and
    // 14 otherwise.
    std::mt19937_64 random(seed * 2 + (language == "deu" ? 1 : 0));
    const std::vector<std::string>& vocabulary = language == "deu" ? GERMAN : ENGLISH;
    GuideText text;
    text.title = words(vocabulary, random, 25, false);
    text.subtitle = words(vocabulary, random, 20, false);
    text.description = words(vocabulary, random, 300, true);
    return text;
}
