#ifndef QUIVA_UI_SCAN_DIALOG_H
#define QUIVA_UI_SCAN_DIALOG_H

#include "dvb/channel.h"
#include "dvb/transponder.h"

#include <glibmm/main.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/filechooserbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/notebook.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>
#include <memory>

class Core;
struct CoreEvent;
struct ScanService;

class ComboBoxText;
class Frontend;
class ScanThread;
class ScheduledRecordingHold;

// The scan wizard "window_scan_wizard": finds services from an initial
// tuning file, a country's frequency plan or a channels.conf file, lists
// them with their signal strength and leaves the chosen ones selected for
// the channels dialog. Scans run in a ScanThread on the tuner chosen in
// "combo_box_scan_device" (the first at the start; an import takes the
// tuner of its file's delivery system) while the stream manager is stopped
// and scheduled recordings are held; the
// scan's news comes through the core's event channel, on the GUI thread,
// and the wizard takes the scan's findings then: the scan thread never
// touches the GDK lock. GTK main thread only.
class ScanDialog : public Gtk::Window
{
public:
    class ModelColumns : public Gtk::TreeModel::ColumnRecord
    {
    public:
        ModelColumns()
        {
            add(column_service_id);
            add(column_name);
            add(column_transponder);
            add(column_signal_strength);
        }
        Gtk::TreeModelColumn<unsigned int> column_service_id;
        Gtk::TreeModelColumn<Glib::ustring> column_name;
        Gtk::TreeModelColumn<Transponder> column_transponder;
        Gtk::TreeModelColumn<Glib::ustring> column_signal_strength;
    };

    // Never throws for a missing tuner: the window then says so and offers
    // nothing to start.
    ScanDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Core& core);
    ~ScanDialog() override;

    // Shows the wizard modal and transient for parent and returns once it
    // is hidden again (Add, Cancel or closed).
    void run(Gtk::Window& parent);

    // The selected rows, in list order, as channels of the scanning tuner's
    // delivery system.
    ChannelList get_selected_channels();

    // Ends a running scan: the thread is joined, the stream manager started
    // again, the display brought back and the held scheduled recordings
    // checked. Does nothing when no scan runs.
    void stop_scan();
    bool is_scanning() const { return scan_thread != nullptr; }

    // Appends a row with the strength shown as a percentage and selects it.
    void add_row(const Channel& channel, unsigned int signal_strength);

private:
    // Adds a DVB-T2 twin of every DVB-T entry.
    static void append_second_generation(std::vector<Transponder>& listed);
    void find_widgets();
    void build_result_list();
    void fill_scan_ranges();
    void connect_handlers();
    void on_show() override;
    void on_hide() override;
    bool on_delete_event(GdkEventAny* event) override;

    void on_next();
    void on_cancel();
    void on_stop();
    void read_transponders();
    void start_scan();
    void import_channels();
    void show_finished_buttons();
    void show_message(const Glib::ustring& message);
    void fill_tuners();
    void on_tuner_changed();
    // Makes the tuner the one to scan with, and proposes its system's
    // tuning file of the chosen country.
    void choose_frontend(Frontend& chosen);
    void preselect_tuning_file();
    // The tuner for a channels.conf: the chosen one when it receives the
    // file's delivery system, else the first that does.
    Frontend& choose_import_frontend(const std::string& file);
    void hand_tuner_back();
    void restore_display();

    // SCAN_PROGRESS and SCAN_ENDED: what the scan found and did meanwhile.
    void on_event(const CoreEvent& event);
    void on_service(const ScanService& service);
    void on_progress(unsigned int step, unsigned int total);
    void on_complete();
    void on_failed(const Glib::ustring& message);

    Glib::RefPtr<Gtk::Builder> builder;
    Core& core;
    Frontend* frontend;
    std::vector<Transponder> transponders;
    std::unique_ptr<ScanThread> scan_thread;
    std::unique_ptr<ScheduledRecordingHold> recording_hold;
    unsigned int channel_count;
    unsigned int display_channel_id;
    // What runs once the tuners are free holds this weakly: the dialog may
    // be gone by then.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    // Whether the country is the user's (from the locale or chosen), so its
    // tuning file is worth proposing.
    bool propose_tuning_file;
    // Where the first tuner was before the scan; frequency 0 when nowhere.
    ModelColumns columns;
    Glib::RefPtr<Gtk::ListStore> store;

    Glib::RefPtr<Glib::MainLoop> loop;

    Gtk::Notebook* notebook;
    ComboBoxText* combo_box_device;
    Gtk::Label* label_message;
    Gtk::RadioButton* radio_button_scan;
    Gtk::RadioButton* radio_button_import;
    Gtk::RadioButton* radio_button_auto_scan;
    Gtk::FileChooserButton* file_chooser_button_scan;
    Gtk::FileChooserButton* file_chooser_button_import;
    ComboBoxText* combo_box_auto_scan_range;
    Gtk::Label* label_auto_scan;
    Gtk::ProgressBar* progress_bar;
    Gtk::TreeView* tree_view;
    Gtk::Button* button_next;
    Gtk::Button* button_cancel;
    Gtk::Button* button_add;
    Gtk::Button* button_stop;
};

#endif
