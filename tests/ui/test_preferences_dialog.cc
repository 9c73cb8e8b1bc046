/*
 * Opens the preferences dialog's builder and compares the range of each listed spin button with
 * the range Configuration reports for the same key, so a limit changed on one side alone fails
 * here.
 */
#include "core/configuration.h"
#include "tests/ui/ui_fixture.h"

#include <gtkmm/spinbutton.h>

namespace {

class PreferencesDialogTest : public UiFixture
{
};

}

// The settings are kept to what the spin buttons allow; the two must not
// drift apart.
TEST_F(PreferencesDialogTest, SpinButtonsOfferTheRangesTheSettingsAreKeptTo)
{
    set_up("");
    for (const char* key : { "record_extra_before", "record_extra_after", "epg_span_hours", "epg_page_size",
                             "live_buffer_minutes", "live_buffer_megabytes" })
    {
        // The key serves twice: as the setting's name and, after "spin_button_", as the widget's,
        // so renaming either one breaks the lookup.
        SCOPED_TRACE(key);
        Gtk::SpinButton* spin = nullptr;
        get_builder()->get_widget(std::string("spin_button_") + key, spin);
        ASSERT_NE(nullptr, spin);
        int lower = 0;
        int upper = 0;
        ASSERT_TRUE(Configuration::get_int_range(key, lower, upper));
        double widget_lower = 0;
        double widget_upper = 0;
        spin->get_range(widget_lower, widget_upper);
        EXPECT_EQ(lower, static_cast<int>(widget_lower));
        EXPECT_EQ(upper, static_cast<int>(widget_upper));
    }
}
