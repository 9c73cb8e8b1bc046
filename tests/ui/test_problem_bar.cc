/*
 * Feeds made-up problem lists to ProblemBar::get_lines and compares the text lines it returns; no
 * window is opened, as the function works on the list alone.
 */
#include "core/common.h"
#include "managers/problem_log.h"
#include "ui/problem_bar.h"

#include <gtest/gtest.h>

// The bar's lines: the newest few with their time and count, and how many
// older ones it leaves out rather than growing over the picture.
TEST(ProblemBar, ShowsTheNewestProblemsAndCountsTheRest)
{
    // One time serves both the problems and the expected text, so a minute that turns during the
    // test cannot make them differ.
    const time_t when = time(nullptr);
    const Glib::ustring time_text = get_time_text(when, "%H:%M");
    auto make_problems = [when](int count, unsigned int repeats) {
        std::vector<Problem> problems;
        // Numbers rise from the oldest to the newest, so the texts show which end of the list was
        // dropped.
        for (int i = 1; i <= count; i++)
        {
            Problem problem;
            problem.text = "Failure " + std::to_string(i);
            problem.time = when;
            problem.count = repeats;
            problems.push_back(problem);
        }
        return problems;
    };
    struct Case
    {
        const char* name;
        std::vector<Problem> problems;
        std::vector<Glib::ustring> lines;
    };
    // Four problems fill the bar. With seven, 7 - 4 = 3 are counted in a leading line and Failures
    // 4 to 7 follow, oldest first.
    const Case cases[] = {
        {"none", {}, {}},
        {"one, three times", make_problems(1, 3), {time_text + " Failure 1 (3 times)"}},
        {"four fit", make_problems(4, 1),
         {time_text + " Failure 1", time_text + " Failure 2", time_text + " Failure 3", time_text + " Failure 4"}},
        {"one too many", make_problems(5, 1),
         {"1 earlier problem is not shown", time_text + " Failure 2", time_text + " Failure 3",
          time_text + " Failure 4", time_text + " Failure 5"}},
        {"several too many", make_problems(7, 1),
         {"3 earlier problems are not shown", time_text + " Failure 4", time_text + " Failure 5",
          time_text + " Failure 6", time_text + " Failure 7"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.lines, ProblemBar::get_lines(test.problems));
    }
}
