#include "dvb/device_manager.h"
#include "dvb/frontend.h"
#include "managers/initial_tuning_directory.h"
#include "streaming/stream_manager.h"
#include "tests/support/child_process.h"
#include "tests/ui/ui_fixture.h"
#include "tests/ui/wizard_driver.h"
#include "ui/combo_box_text.h"
#include "ui/scan_dialog.h"
#include "ui/widgets.h"

#include <gtkmm/filechooserbutton.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/radiobutton.h>
#include <map>
#include <regex>
#include <set>

// The scan wizard alone, on the sample networks: the three ways in, what
// it lists, and what it says when it cannot.

namespace {

const char terrestrial_keys[] = "inversion=INVERSION_AUTO\nbandwidth=BANDWIDTH_8_MHZ\ncode_rate_HP=FEC_2_3\n"
                                "code_rate_LP=FEC_AUTO\nconstellation=QAM_64\ntransmission_mode=TRANSMISSION_MODE_8K\n"
                                "guard_interval=GUARD_INTERVAL_1_4\nhierarchy_information=HIERARCHY_NONE\n";

class ScanWizard : public UiFixture
{
protected:
    ScanDialog& open_wizard()
    {
        ScanDialog& wizard = require_derived_widget<ScanDialog>(get_builder(), "window_scan_wizard", core());
        wizard.show();
        return wizard;
    }

    // Next, then until the scan or the import has ended.
    void run_to_end()
    {
        click(get_builder(), "button_scan_wizard_next");
        EXPECT_TRUE(wait_until([this]() { return is_shown(get_builder(), "button_scan_wizard_add"); }))
            << get_label_text(get_builder(), "label_scan_message");
    }

    // Every text the progress bar showed.
    void watch_progress()
    {
        Gtk::ProgressBar* bar = nullptr;
        get_builder()->get_widget("progress_bar_scan", bar);
        bar->property_text().signal_changed().connect(
            [this, bar]() { progress_texts.push_back(bar->get_text().raw()); });
    }

    std::vector<std::string> progress_texts;
};

}

TEST_F(ScanWizard, ScanOfTheSampleTuningFileListsEveryServiceWithItsSignal)
{
    set_up("dvb-t");
    ScanDialog& wizard = open_wizard();
    watch_progress();
    ASSERT_TRUE(choose_file(get_builder(), "file_chooser_button_scan", get_samples("dvb-t") + "/initial-tuning"));
    run_to_end();

    const ChannelList expected = import_samples("dvb-t");
    const std::vector<ResultRow> rows = read_results(get_builder());
    ASSERT_EQ(expected.size(), rows.size());
    for (const ResultRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Channel* match = nullptr;
        for (const Channel& channel : expected)
        {
            if (unsigned(channel.service_id) == row.service_id && channel.get_transponder_frequency() == row.frequency)
            {
                match = &channel;
            }
        }
        ASSERT_NE(nullptr, match);
        if (row.name.compare(0, 16, "Unknown Service ") != 0)
        {
            EXPECT_EQ(match->name.raw(), row.name);
        }
        // The virtual tuner reads 52000 of 65535.
        EXPECT_EQ("79%", row.signal_strength);
    }
    EXPECT_NE(progress_texts.end(), std::find(progress_texts.begin(), progress_texts.end(), "2/2 (7 channels)"));
    EXPECT_EQ("Scan complete", get_progress_text(get_builder()));
    EXPECT_FALSE(wizard.is_scanning());

    // Found services start selected; what the channels dialog takes.
    const ChannelList selected = wizard.get_selected_channels();
    ASSERT_EQ(rows.size(), selected.size());
    for (size_t i = 0; i < rows.size(); i++)
    {
        EXPECT_EQ(rows[i].name, selected[i].name.raw());
        EXPECT_EQ(FE_OFDM, selected[i].transponder.frontend_type);
        EXPECT_EQ(rows[i].frequency, selected[i].get_transponder_frequency());
        EXPECT_EQ(BANDWIDTH_8_MHZ, selected[i].transponder.frontend_parameters.u.ofdm.bandwidth);
        EXPECT_EQ(0u, selected[i].channel_id);
    }
}

// A second try starts from its own file only, not from what a file that
// failed half-way had listed.
TEST_F(ScanWizard, EachTryScansOnlyItsOwnFile)
{
    set_up("dvb-t");
    open_wizard();
    const std::string first = write_file("first", "T 578000000 8MHz 2/3 AUTO QAM64 8k 1/4 NONE\nX broken\n");
    const std::string second = write_file("second", "T 586000000 8MHz 2/3 AUTO QAM64 8k 1/4 NONE\n");
    ASSERT_TRUE(choose_file(get_builder(), "file_chooser_button_scan", first));
    click(get_builder(), "button_scan_wizard_next");
    ASSERT_EQ("Quiva cannot process a line in the initial tuning file",
              get_label_text(get_builder(), "label_scan_message"));
    ASSERT_TRUE(choose_file(get_builder(), "file_chooser_button_scan", second));
    const size_t before = log.get_lines().size();
    run_to_end();
    const std::vector<std::string> lines = log.get_lines();
    auto tuned = std::find_if(lines.begin() + before, lines.end(), [](const std::string& line) {
        return line.compare(0, 25, "Tuning to transponder at ") == 0;
    });
    ASSERT_NE(lines.end(), tuned);
    EXPECT_EQ("Tuning to transponder at 586000000 Hz", *tuned);
    EXPECT_EQ(7u, read_results(get_builder()).size());
}

TEST_F(ScanWizard, TuningFilesThatCannotBeScannedSayWhy)
{
    set_up("dvb-t");
    open_wizard();
    // The device says what it receives: this one DVB-T alone.
    EXPECT_EQ("Quiva Virtual DVB-T (DVB-T)",
              require_derived_widget<ComboBoxText>(get_builder(), "combo_box_scan_device").get_active_text());
    Gtk::RadioButton* radio = nullptr;
    get_builder()->get_widget("radio_button_scan", radio);
    radio->set_active(true);
    click(get_builder(), "button_scan_wizard_next");
    EXPECT_EQ("No tuning file has been selected", get_label_text(get_builder(), "label_scan_message"));

    struct Case
    {
        const char* name;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"only-t2", "# second generation only\nT2 578000000 8MHz 2/3 AUTO QAM64 8k 1/4 NONE\n",
         "'only-t2' lists only transponders this tuner cannot receive (DVB-T2)"},
        {"only-t2-v5", "[T2]\n\tDELIVERY_SYSTEM = DVBT2\n\tFREQUENCY = 578000000\n\tBANDWIDTH_HZ = 8000000\n",
         "'only-t2-v5' lists only transponders this tuner cannot receive (DVB-T2)"},
        {"only-isdb", "[I]\n\tDELIVERY_SYSTEM = ISDBT\n\tFREQUENCY = 473142857\n",
         "'only-isdb' lists no transponder that Quiva can tune: other delivery systems are not supported"},
        {"cable", "C 346000000 6900000 NONE QAM64\n", "'cable' is a tuning file for another kind of tuner"},
        {"unknown-letter", "X 578000000 8MHz\n", "Quiva cannot process a line in the initial tuning file"},
        {"bad-name", "T 578000000 9MHz 2/3 AUTO QAM64 8k 1/4 NONE\n", "Failed to find a value for '9MHz'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(choose_file(get_builder(), "file_chooser_button_scan", write_file(c.name, c.text)));
        click(get_builder(), "button_scan_wizard_next");
        EXPECT_EQ(c.message, get_label_text(get_builder(), "label_scan_message"));
        // Nothing was started: the choice stays open for another file.
        EXPECT_TRUE(is_shown(get_builder(), "button_scan_wizard_next"));
        EXPECT_FALSE(is_shown(get_builder(), "button_scan_stop"));
    }
}

// The chooser opens where the scan tables are; their DVBv5 files scan.
TEST_F(ScanWizard, TheChooserStartsInTheScanTablesAndTheirFilesScan)
{
    set_up("dvb-t");
    open_wizard();
    Gtk::FileChooserButton* chooser = nullptr;
    get_builder()->get_widget("file_chooser_button_scan", chooser);
    const Glib::ustring folder = get_initial_tuning_directory(FE_OFDM);
    ASSERT_FALSE(folder.empty()) << "dtv-scan-tables is not installed";
    EXPECT_TRUE(wait_until([&]() { return chooser->get_current_folder() == folder; }, 5000))
        << chooser->get_current_folder();

    const std::string shipped = "/usr/share/dvb/dvb-t/uk-CrystalPalace";
    ASSERT_NE(std::string::npos, Glib::file_get_contents(shipped).find("DELIVERY_SYSTEM = DVBT")) << "not DVBv5";
    ASSERT_TRUE(choose_file(get_builder(), "file_chooser_button_scan", shipped));
    click(get_builder(), "button_scan_wizard_next");
    EXPECT_EQ("", get_label_text(get_builder(), "label_scan_message"));
    EXPECT_TRUE(wait_until([this]() { return log.count_containing("Tuning to transponder at") > 0; }));
    click(get_builder(), "button_scan_stop");
    EXPECT_TRUE(is_shown(get_builder(), "button_scan_wizard_add"));
}

TEST_F(ScanWizard, ImportsOfferWhatWasReadEvenAfterAnError)
{
    set_up("dvb-t");
    open_wizard();
    const std::string samples = Glib::file_get_contents(get_samples("dvb-t") + "/channels.conf");
    // The same file as the zapping tools write it again from DVBv5.
    const std::string v5 = write_file("channels.v5", "");
    const std::string zap = write_file("channels.zap", "");
    std::string output;
    ASSERT_EQ(0, run_program({"dvb-format-convert", "-I", "ZAP", "-O", "DVBV5", "-s", "dvbt",
                              get_samples("dvb-t") + "/channels.conf", v5}, output)) << output;
    ASSERT_EQ(0, run_program({"dvb-format-convert", "-I", "DVBV5", "-O", "ZAP", "-s", "dvbt", v5, zap}, output))
        << output;
    const std::string first_line = samples.substr(0, samples.find('\n') + 1);
    struct Case
    {
        const char* name;
        std::string file;
        size_t rows;
        const char* message;
    };
    const Case cases[] = {
        {"sample", get_samples("dvb-t") + "/channels.conf", 7, ""},
        {"dvb-format-convert", zap, 7, ""},
        {"broken third line", write_file("broken.conf", first_line + first_line + "Short:578000000:INVERSION_AUTO\n"),
         2, "Invalid parameter count on line 3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(choose_file(get_builder(), "file_chooser_button_import", c.file));
        if (is_shown(get_builder(), "button_scan_wizard_add"))
        {
            // A new try from the results page: the wizard's own way back.
            require_derived_widget<ScanDialog>(get_builder(), "window_scan_wizard", core()).hide();
            open_wizard();
            ASSERT_TRUE(choose_file(get_builder(), "file_chooser_button_import", c.file));
        }
        click(get_builder(), "button_scan_wizard_next");
        EXPECT_EQ(c.rows, read_results(get_builder()).size());
        EXPECT_EQ(c.message, get_label_text(get_builder(), "label_scan_message"));
        EXPECT_TRUE(is_shown(get_builder(), "button_scan_wizard_add"));
        for (const ResultRow& row : read_results(get_builder()))
        {
            EXPECT_EQ("0%", row.signal_strength);
        }
    }
}

// Every tuner is offered; a channels.conf goes to the tuner of its system,
// and a file that no tuner here can receive says so before anything starts.
TEST_F(ScanWizard, ImportsTakeTheTunerOfTheirFilesDeliverySystem)
{
    set_up("dvb-t,atsc");
    ScanDialog& wizard = open_wizard();
    ComboBoxText& tuners = require_derived_widget<ComboBoxText>(get_builder(), "combo_box_scan_device");
    std::vector<std::string> listed;
    for (const Gtk::TreeModel::Row& row : tuners.get_model()->children())
    {
        listed.push_back(Glib::ustring(row[ComboBoxText::ModelColumns().column_text]).raw());
    }
    const std::vector<Frontend*>& frontends = core().get_device_manager().get_frontends();
    ASSERT_EQ(2u, frontends.size());
    const std::vector<std::string> expected = {std::string(frontends[0]->get_frontend_info().name) + " (DVB-T)",
                                               std::string(frontends[1]->get_frontend_info().name) + " (ATSC)"};
    EXPECT_EQ(expected, listed);
    EXPECT_EQ(expected[0], tuners.get_active_text().raw());

    ASSERT_TRUE(choose_file(get_builder(), "file_chooser_button_import", get_samples("atsc") + "/channels.conf"));
    click(get_builder(), "button_scan_wizard_next");
    EXPECT_EQ("", get_label_text(get_builder(), "label_scan_message"));
    const ChannelList samples = import_samples("atsc");
    EXPECT_EQ(samples.size(), read_results(get_builder()).size());
    EXPECT_EQ(expected[1], tuners.get_active_text().raw());
    EXPECT_EQ(std::to_string(samples.size()) + " channels imported for " + expected[1], get_progress_text(get_builder()));
    const ChannelList selected = wizard.get_selected_channels();
    ASSERT_EQ(samples.size(), selected.size());
    for (size_t i = 0; i < selected.size(); i++)
    {
        EXPECT_EQ(samples[i].name, selected[i].name);
        EXPECT_EQ(FE_ATSC, selected[i].transponder.frontend_type);
    }

    wizard.hide();
    open_wizard();
    ASSERT_TRUE(choose_file(get_builder(), "file_chooser_button_import",
                            write_file("satellite.conf", "Sat:11954:h:0:27500:163:92:28006\n")));
    click(get_builder(), "button_scan_wizard_next");
    EXPECT_EQ("'satellite.conf' holds DVB-S channels, but no tuner here receives DVB-S",
              get_label_text(get_builder(), "label_scan_message"));
    EXPECT_TRUE(is_shown(get_builder(), "button_scan_wizard_next"));
    EXPECT_FALSE(is_shown(get_builder(), "button_scan_wizard_add"));
}

// A failed import says so on its bar too, not "Importing channels".
TEST_F(ScanWizard, AnImportThatFailsSaysSoOnTheBar)
{
    set_up("atsc");
    open_wizard();
    ASSERT_TRUE(choose_file(get_builder(), "file_chooser_button_import",
                            write_file("broken.conf", "A:177028615:8VSB:49:52:3\nB:177028615:8VSB:49:52\n")));
    click(get_builder(), "button_scan_wizard_next");
    EXPECT_EQ("Invalid parameter count on line 2", get_label_text(get_builder(), "label_scan_message"));
    EXPECT_EQ("Import failed", get_progress_text(get_builder()));
    EXPECT_EQ(1u, read_results(get_builder()).size());
}

// The chosen tuner is the one that scans.
TEST_F(ScanWizard, TheSecondTunerScansWhenChosen)
{
    set_up("dvb-t,atsc");
    ScanDialog& wizard = open_wizard();
    require_derived_widget<ComboBoxText>(get_builder(), "combo_box_scan_device").set_active_value("1");
    ASSERT_TRUE(choose_file(get_builder(), "file_chooser_button_scan", get_samples("atsc") + "/initial-tuning"));
    run_to_end();
    std::set<std::string> names;
    for (const ResultRow& row : read_results(get_builder()))
    {
        names.insert(row.name);
    }
    EXPECT_EQ(1u, names.count("7-1 QVA-7")) << names.size();
    EXPECT_EQ(FE_ATSC, wizard.get_selected_channels().at(0).transponder.frontend_type);
}

// Before the user chooses, the wizard proposes the locale's country and
// that country's file for the chosen tuner's system.
TEST_F(ScanWizard, AGermanLocaleProposesGermanyAndItsTuningFiles)
{
    g_unsetenv("LANGUAGE");
    g_unsetenv("LC_ALL");
    g_unsetenv("LC_MESSAGES");
    g_setenv("LANG", "de_DE.UTF-8", TRUE);
    set_up("dvb-t,atsc");
    open_wizard();
    ComboBoxText& countries = require_derived_widget<ComboBoxText>(get_builder(), "combo_box_auto_scan_range");
    EXPECT_EQ("DE", countries.get_active_value().raw());
    Gtk::FileChooserButton* chooser = nullptr;
    get_builder()->get_widget("file_chooser_button_scan", chooser);
    const std::string terrestrial = get_initial_tuning_directory(FE_OFDM) + "/de-All";
    ASSERT_TRUE(Glib::file_test(terrestrial, Glib::FILE_TEST_EXISTS)) << "dtv-scan-tables is not installed";
    EXPECT_TRUE(wait_until([&]() { return chooser->get_filename() == terrestrial; }, 5000)) << chooser->get_filename();

    // No German ATSC files: the chooser is left empty in the ATSC folder.
    require_derived_widget<ComboBoxText>(get_builder(), "combo_box_scan_device").set_active_value("1");
    const std::string atsc = get_initial_tuning_directory(FE_ATSC);
    EXPECT_TRUE(wait_until([&]() { return chooser->get_current_folder() == atsc && chooser->get_filename().empty(); },
                           5000))
        << chooser->get_filename();
    choose_country(get_builder(), "US");
    const std::string american = atsc + "/us-ATSC-center-frequencies-8VSB";
    EXPECT_TRUE(wait_until([&]() { return chooser->get_filename() == american; }, 5000)) << chooser->get_filename();
}

// A neighbouring transmitter 166 kHz away carries the same services.
TEST_F(ScanWizard, AServiceHeardAgainNearbyIsListedOnce)
{
    set_up("dvb-t", std::string("\n[transponder near]\nadapters=0\nfrequency=578166000\nfile=dvb-t-T578.ts\n") +
                        terrestrial_keys);
    open_wizard();
    ASSERT_TRUE(choose_file(get_builder(), "file_chooser_button_scan",
                            write_file("near", "T 578166000 8MHz 2/3 AUTO QAM64 8k 1/4 NONE\n"
                                               "T 578000000 8MHz 2/3 AUTO QAM64 8k 1/4 NONE\n")));
    run_to_end();
    const std::vector<ResultRow> rows = read_results(get_builder());
    ASSERT_EQ(7u, rows.size());
    std::map<unsigned int, int> per_frequency;
    for (const ResultRow& row : rows)
    {
        per_frequency[row.frequency]++;
    }
    EXPECT_EQ(4, per_frequency[578166000]);
    EXPECT_EQ(3, per_frequency[586000000]);
    EXPECT_TRUE(log.has("Already got service ID 273 at 578166000 Hz, ignoring service at 578000000 Hz"));
}

// Satellite frequencies are in kHz: a second transponder 20 MHz away with
// the same service ids is another transponder, not the same one heard again.
TEST_F(ScanWizard, SatelliteTranspondersAFewMegahertzApartAreBothListed)
{
    set_up("dvb-s", "\n[transponder twin]\nadapters=0\nfrequency=11747000\nfile=dvb-s-S11727V.ts\n"
                    "inversion=INVERSION_AUTO\nsymbol_rate=27500000\nfec_inner=FEC_3_4\npolarisation=V\nsatellite=0\n");
    open_wizard();
    ASSERT_TRUE(choose_file(get_builder(), "file_chooser_button_scan",
                            write_file("twin", "S 11727000 V 27500000 3/4\nS 11747000 V 27500000 3/4\n")));
    run_to_end();
    std::map<unsigned int, int> per_frequency;
    for (const ResultRow& row : read_results(get_builder()))
    {
        per_frequency[row.frequency]++;
    }
    const std::map<unsigned int, int> expected = {{11727000, 3}, {11747000, 3}, {12188000, 1}};
    EXPECT_EQ(expected, per_frequency);
}

// 65356, not 65535, divides: full scale still reads 100%.
TEST_F(ScanWizard, SignalStrengthShowsAsAPercentage)
{
    set_up("dvb-t");
    ScanDialog& wizard = open_wizard();
    const std::pair<unsigned int, const char*> cases[] = {{0, "0%"}, {32768, "50%"}, {52000, "79%"}, {65535, "100%"}};
    for (const auto& c : cases)
    {
        Channel channel;
        channel.name = std::to_string(c.first);
        wizard.add_row(channel, c.first);
        EXPECT_EQ(c.second, read_results(get_builder()).back().signal_strength) << c.first;
    }
    EXPECT_EQ(4u, wizard.get_selected_channels().size());
}

TEST_F(ScanWizard, TheCountryPlanOfAnAtscTunerFindsTheVirtualChannels)
{
    set_up("atsc");
    ScanDialog& wizard = open_wizard();
    EXPECT_TRUE(is_shown(get_builder(), "radio_button_auto_scan"));
    choose_country(get_builder(), "US");
    click(get_builder(), "button_scan_wizard_next");
    // The plan's first ranges are empty; the sample multiplexes come after.
    ASSERT_TRUE(wait_until([this]() { return read_results(get_builder()).size() >= 3; }, 60000));
    click(get_builder(), "button_scan_stop");
    EXPECT_FALSE(wizard.is_scanning());
    std::set<std::string> names;
    for (const ResultRow& row : read_results(get_builder()))
    {
        names.insert(row.name);
    }
    // Television only, named from the VCT as major-minor and short name.
    const std::set<std::string> expected = {"7-1 QVA-7", "7-2 QVA-7B", "9-1 QVA-9"};
    EXPECT_EQ(expected, names);
    EXPECT_TRUE(is_shown(get_builder(), "button_scan_wizard_add"));
    EXPECT_EQ(FE_ATSC, wizard.get_selected_channels().at(0).transponder.frontend_type);
}
