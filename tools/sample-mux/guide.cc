#include "tools/sample-mux/guide.h"

namespace
{

const char* const GERMAN_TITLES[] = {"Nachrichten", "Wetter", "Der große Film", "Sport am Abend", "Kinderstunde",
    "Musik für alle", "Dokumentation: Flüsse", "Quizzeit"};
const char* const ENGLISH_TITLES[] = {"News", "Weather", "The Big Film", "Evening Sport", "Children's Hour",
    "Music for Everyone", "Documentary: Rivers", "Quiz Time"};
const unsigned int TITLE_COUNT = sizeof(GERMAN_TITLES) / sizeof(GERMAN_TITLES[0]);
const uint32_t DURATIONS[] = {1800, 2700, 3600, 5400, 900};

std::string repeat_description(const std::string& sentence, unsigned int count)
{
    std::string text;
    for (unsigned int i = 0; i < count; i++)
    {
        if (i > 0)
            text += ' ';
        text += sentence;
    }
    return text;
}

std::vector<GuideText> make_texts(const ServicePlan& service, unsigned int index)
{
    unsigned int title = (index + service.service_id) % TITLE_COUNT;
    std::string number = std::to_string(index + 1);
    // Every eighth event carries a description long enough for three descriptors.
    unsigned int sentences = index % 8 == 0 ? 12 : 1;
    GuideText deu{"deu", DvbCharset::LATIN1, GERMAN_TITLES[title], "Folge " + number,
        repeat_description("Eine lange Beschreibung über " + std::string(GERMAN_TITLES[title]) + ", Teil " + number + ".",
            sentences)};
    GuideText eng{"eng", DvbCharset::DEFAULT, ENGLISH_TITLES[title], "Episode " + number,
        repeat_description("A long description of " + std::string(ENGLISH_TITLES[title]) + ", part " + number + ".",
            sentences)};
    return {deu, eng};
}

}

std::vector<GuideEvent> make_guide(const ServicePlan& service, time_t base_time)
{
    std::vector<GuideEvent> events;
    time_t start = (base_time / 3600 - 1) * 3600;
    time_t end = base_time + GUIDE_DAYS * 24 * 3600;
    for (unsigned int index = 0; start < end; index++)
    {
        GuideEvent event;
        event.event_id = (uint16_t)(0x1000 + index);
        event.start = start;
        event.duration = DURATIONS[(index + service.service_id) % (sizeof(DURATIONS) / sizeof(DURATIONS[0]))];
        event.texts = make_texts(service, index);
        start += event.duration;
        events.push_back(event);
    }
    return events;
}

std::vector<GuideEvent> get_present_following(const std::vector<GuideEvent>& guide, time_t now)
{
    for (size_t i = 0; i < guide.size(); i++)
        if (guide[i].start <= now && now < guide[i].start + (time_t)guide[i].duration)
        {
            std::vector<GuideEvent> result{guide[i]};
            if (i + 1 < guide.size())
                result.push_back(guide[i + 1]);
            return result;
        }
    return {};
}
