#include "test_virtual_dvb_helpers.h"

namespace
{

Bytes one_pat()
{
    TransportStreamBuilder builder;
    builder.add_section(0, make_pat(1, { { 1, 0x100 } }));
    return builder.get_bytes();
}

}

TEST(VirtualDvbConfig, BadConfigurationsFailWithAClearMessage)
{
    const std::string adapter = "[adapter0]\ntype=DVB-T\n";
    const std::string transponder = "[transponder T1]\nfrequency=578000000\nfile=t.ts\n";
    struct Case
    {
        std::string config;
        VirtualAdapter::Files files;
        const char* message;
    } cases[] = {
        { transponder, { { "t.ts", one_pat() } }, "has no [adapterN] group" },
        { "[adapter0]\ntype=DVB-X\n", {}, "[adapter0] type: unknown delivery system 'DVB-X'" },
        { "[adapterA]\ntype=DVB-T\n", {}, "adapter groups are named adapter0 to adapter63" },
        { adapter + "[transponder T1]\nfrequency=578000000\n", {}, "[transponder T1] file: missing" },
        { adapter + "[transponder T1]\nfile=t.ts\n", { { "t.ts", one_pat() } }, "frequency: missing" },
        { adapter + transponder, {}, "t.ts': No such file or directory" },
        { adapter + transponder, { { "t.ts", Bytes(188 * 2, 0x00) } }, "packet 0 has no sync byte 0x47" },
        { adapter + transponder, { { "t.ts", Bytes(100, 0x47) } }, "holds no transport stream packet" },
        { adapter + transponder + "bandwidth=BANDWIDTH_9_MHZ\n", { { "t.ts", one_pat() } },
            "bandwidth: unknown value 'BANDWIDTH_9_MHZ'" },
        { adapter + transponder + "signal_strength=70000\n", { { "t.ts", one_pat() } },
            "signal_strength: '70000' is not a number from 0 to 65535" },
        { adapter + transponder + "polarisation=X\n", { { "t.ts", one_pat() } }, "polarisation: must be H or V" },
        { adapter + transponder + "delivery_system=DVB-T3\n", { { "t.ts", one_pat() } },
            "[transponder T1] delivery_system: unknown value 'DVB-T3'" },
        { adapter + transponder + "rolloff=ROLLOFF_15\n", { { "t.ts", one_pat() } }, "rolloff: unknown value" },
        { adapter + transponder + "stream_id=-1\n", { { "t.ts", one_pat() } }, "stream_id: '-1' is not a number" },
        { adapter + transponder + "signal_dbm=-50\n", { { "t.ts", one_pat() } },
            "cnr_db: '' is not a number from -10 to 60 (both signal_dbm and cnr_db are needed)" },
        { adapter + transponder + "signal_dbm=-50\ncnr_db=loud\n", { { "t.ts", one_pat() } }, "cnr_db: 'loud'" },
        { adapter + transponder + "adapters=zero\n", { { "t.ts", one_pat() } }, "adapters: expected a list" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        try
        {
            VirtualAdapter virtual_adapter(c.config, c.files);
            ADD_FAILURE() << "mounted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
        }
    }
}

// The agreed format, with its comments after the values.
TEST(VirtualDvbConfig, CommentedExampleMountsAndLocks)
{
    VirtualAdapter virtual_adapter(R"(
[adapter0]
type=DVB-C              # DVB-T | DVB-C | DVB-S | ATSC
name=Quiva Virtual DVB-C
[transponder C1]        # any name after "transponder "
adapters=0;1            # adapters on which it can be received
frequency=346000000     # Hz
file=c1.ts              # relative to the config file's folder
signal_strength=41000   # 0..65535
lock_delay_ms=30
modulation=QAM_256      # compared unless QAM_AUTO
symbol_rate=6900000     # symbols/s
)", { { "c1.ts", one_pat() } });
    Fd frontend(virtual_adapter.get_device(0, "frontend0"), O_RDWR | O_NONBLOCK);
    dvb_frontend_info info {};
    ASSERT_EQ(0, ioctl(frontend, FE_GET_INFO, &info));
    EXPECT_STREQ("Quiva Virtual DVB-C", info.name);
    dvb_frontend_parameters p {};
    p.u.qam.symbol_rate = 6900000;
    p.u.qam.modulation = QAM_256;
    p.u.qam.fec_inner = FEC_AUTO;
    ASSERT_EQ(0, tune(frontend, 346000000, p));
    ASSERT_TRUE(wait_for_lock(frontend));
    uint16_t strength = 0;
    ASSERT_EQ(0, ioctl(frontend, FE_READ_SIGNAL_STRENGTH, &strength));
    EXPECT_EQ(41000, strength);
    EXPECT_EQ(virtual_adapter.get_root(), getenv("QUIVA_DVB_ROOT"));
}
