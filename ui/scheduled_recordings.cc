#include "ui/scheduled_recordings.h"

#include "core/session_bus.h"
#include "dvb/device_manager.h"
#include "dvb/frontend.h"
#include "managers/channel_manager.h"
#include "managers/scheduled_recording_manager.h"
#include "managers/scheduled_recording_streams.h"
#include "streaming/stream_manager.h"

namespace {

ScheduledRecordingEnvironment make_environment()
{
    ScheduledRecordingEnvironment environment;
    environment.devices = []() {
        std::vector<RecordingDevice> devices;
        for (const Frontend* frontend : get_device_manager().get_frontends())
        {
            devices.push_back({ frontend->get_path(), frontend->get_frontend_type(), frontend->get_delivery_systems() });
        }
        return devices;
    };
    environment.display_channel = []() -> const Channel* {
        StreamManager& streams = get_stream_manager();
        return streams.has_display_stream() ? &streams.get_display_channel() : nullptr;
    };
    environment.check = [](ScheduledRecordingManager& recordings) {
        update_scheduled_recording_streams(recordings, get_stream_manager(), get_channel_manager());
    };
    environment.session_bus = []() { return get_session_bus().get_connection(); };
    return environment;
}

}

ScheduledRecordingManager& get_scheduled_recording_manager()
{
    static ScheduledRecordingManager manager(make_environment());
    return manager;
}
