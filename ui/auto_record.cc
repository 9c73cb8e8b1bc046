#include "ui/auto_record.h"

#include "managers/core.h"

AutoRecordOutcome AutoRecord::check()
{
    return schedule_auto_recordings(core.get_configuration().get_string_list("auto_record"),
                                    core.get_channel_manager().get_channels(), core.get_scheduled_recording_manager());
}
