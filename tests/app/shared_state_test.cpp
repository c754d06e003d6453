// The shared state record: defaults, one mutex per record, and values that stay as
// they were read while writers store new ones. How its one-shot values travel from the
// serial and logic threads to the render thread is tested with those threads' own code
// (tests/link, tests/render).

#include "app/shared_state.h"

#include <gtest/gtest.h>


#include "app/constants.h"

namespace tavrel {
namespace {

TEST(SharedState, StartsWithEveryDefault) {
  SharedState s;
  EXPECT_EQ(s.port_name, "");
  EXPECT_FALSE(s.port_open || s.connected || s.connecting || s.normal_mode || s.device_supports_cmds);
  EXPECT_EQ(s.baud_rate, 115200);
  EXPECT_EQ(s.device_name + s.device_version + s.output_types + s.input_types, "");
  EXPECT_EQ(s.screen_w, 128);
  EXPECT_EQ(s.screen_h, 64);
  EXPECT_EQ(s.connected_since_ns, 0);
  EXPECT_EQ(s.rx_stream_pps, 0.0);
  EXPECT_EQ(s.last_valid_pkt_ns + s.last_stream_pkt_ns + s.ctrl_timestamp, 0);
  EXPECT_FALSE(s.cap_has_menu || s.cap_has_vpak || s.cap_has_n64pak || s.cap_has_menu_combo);
  EXPECT_EQ(s.ctrl_type, "");
  EXPECT_EQ(s.ctrl_packet, nullptr);
  EXPECT_EQ(s.menu_pixels, nullptr);
  EXPECT_EQ(s.px_shadow, nullptr);
  EXPECT_FALSE(s.menu_open || s.legacy_ascii_live || s.skin_bg_color_dialog_open || s.unexpected_legacy_pkt);
  EXPECT_FALSE(s.legacy_ascii_pending || s.progress || s.status || s.update_info || s.fw_update_info ||
               s.manual_update_result || s.fw_manual_check_result || s.port_open_error ||
               s.menu_combo_save_result);
  EXPECT_EQ(s.menu_combo, nullptr);
  EXPECT_EQ(s.dbg_rx_raw_bytes + s.dbg_legacy_ctrl + s.dbg_legacy_ascii + s.dbg_cmd_sent + s.dbg_cmd_recv +
                s.dbg_err_pkts + s.dbg_consec_nacks + s.dbg_last_getdata_len,
            0);
  EXPECT_TRUE(s.dbg_last_rx.empty());
  EXPECT_EQ(s.dbg_neg_state + s.dbg_last_getdata_prefix + s.dbg_last_getdata_parse + s.dbg_last_v2, "");
}

TEST(SharedState, TwoRecordsHaveTwoMutexes) {
  SharedState a, b;
  EXPECT_NE(&a.lock, &b.lock);
  std::lock_guard<std::mutex> ga(a.lock);
  // b's mutex is free while a's is held.
  ASSERT_TRUE(b.lock.try_lock());
  b.lock.unlock();
}

TEST(SharedState, AReaderKeepsWhatItReadWhileNewValuesAreStored) {
  SharedState s;
  s.with_lock([](SharedState& st) {
    st.menu_pixels = std::make_shared<const Bytes>(1024, 0x11);
    st.ctrl_packet = std::make_shared<const CtrlBits>("1\0\0\0\0\0\0\0", 8);
  });
  auto [pixels, bits] = s.with_lock([](SharedState& st) { return std::pair(st.menu_pixels, st.ctrl_packet); });
  s.with_lock([](SharedState& st) {
    st.menu_pixels = std::make_shared<const Bytes>(1024, 0x22);
    st.ctrl_packet = std::make_shared<const CtrlBits>(8, '1');
  });
  EXPECT_EQ((*pixels)[0], 0x11);
  EXPECT_EQ((*bits)[1], '\0');
}

TEST(EntryConstants, Values) {
  EXPECT_EQ(VERSION, "V2.0.0");
  EXPECT_EQ(_ALL_BUTTON_NAMES.front(), "C-left");
  EXPECT_EQ(_ALL_BUTTON_NAMES.back(), "Plus");
  EXPECT_FALSE(ENABLE_BAUD_NEGOTIATION);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(MIGRATION_PRETEND_FWFN.data()) + 3, 5), "QKGCN");
  EXPECT_TRUE(_LATEST_JSON_URL.ends_with("/tavrel_latest.json"));
}

}  // namespace
}  // namespace tavrel
