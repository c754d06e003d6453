// Controller Pak backup and restore and the firmware update end to end: the real logic
// thread, serial thread and packet buffer on a pseudo-terminal, with the simulated
// adapter playing the pak and the bootloader. Requests arrive as the menu and the native
// dialogs send them.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>

#include "logic/pty_chain.h"
#include "test_files.h"

namespace tavrel::testing {
namespace {

using tavrel::test::names_in;

Bytes random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

Bytes read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_all(const std::filesystem::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
}


// A release file: the image, its FWID, an FWFN of version 1.11.0 and `tag`, the CRC pair.
Bytes release_file(const Bytes& image, const std::string& tag) {
  Bytes f = image;
  f.resize(125008, 0);
  const std::string fwid = "Sim firmware";
  std::copy(fwid.begin(), fwid.end(), f.begin() + 124928);
  const Bytes fwfn{1, 11, 0};
  std::copy(fwfn.begin(), fwfn.end(), f.begin() + 124992);
  std::copy(tag.begin(), tag.end(), f.begin() + 124995);
  const auto crc = static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), f.data(), 125000));
  for (int i = 0; i < 4; ++i) {
    f[125000 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
    f[125004 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((crc ^ 0xFFFFFFFFu) >> (8 * i));
  }
  return f;
}

// A FIFO that nobody writes. Should something still wait in an open of it when the test
// ends, a writer that comes and goes lets that open return, so a failing test ends too.
class Fifo {
 public:
  explicit Fifo(std::filesystem::path p) : path_(std::move(p)) { EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0); }
  ~Fifo() {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class MaintenanceOverPty : public ::testing::Test, public PtyChain {
 public:
  MaintenanceOverPty() {
    // No network from these tests.
    settings.set("disable_fw_update_check", true);
  }

  void start_streaming() {
    start();
    ASSERT_TRUE(streaming_v2());
  }
  std::string status_text() {
    return locked([](SharedState& s) { return s.status ? s.status->text : std::string(); });
  }
  bool status_is(const std::string& text, double timeout_s = 20.0) {
    return eventually([&] { return status_text() == text; }, timeout_s);
  }
  std::optional<ProgressInfo> progress() {
    return locked([](SharedState& s) { return s.progress; });
  }
  // The next request for a native dialog, as the main thread would take it.
  std::optional<UiMainOp> next_dialog_request(double timeout_s = 5.0) {
    std::optional<UiMainOp> op;
    eventually([&] { return (op = ui_main_q.try_get()).has_value(); }, timeout_s);
    return op;
  }
  // The menu's request and the user's answer in the file dialog.
  // The menu offers these only while the adapter streams. On a loaded machine the stream
  // may have stalled long enough for the watchdog to reconnect meanwhile; a request made
  // before the adapter is taken up again would be dropped, as the menu would not offer it.
  void pak_request(const std::string& word, const std::string& mode, const std::filesystem::path& path) {
    ASSERT_TRUE(streaming_v2());
    locked([](SharedState& s) { s.status.reset(); return 0; });
    ui_q.put(UiEvent{"pak_dialog", Json::array({word, mode})});
    const auto op = next_dialog_request();
    ASSERT_TRUE(op);
    ASSERT_EQ(op->op, "pick_pak");
    ASSERT_TRUE(op->payload);
    EXPECT_EQ((*op->payload)["cmd_prefix"], word);
    EXPECT_EQ((*op->payload)["mode"], mode);
    ui_q.put(UiEvent{"pak_dialog_result", Json::array({word, mode, path.string()})});
  }
  void fw_request(const std::filesystem::path& path) {
    ASSERT_TRUE(streaming_v2());
    locked([](SharedState& s) { s.status.reset(); return 0; });
    ui_q.put(UiEvent{"fw_dialog", Json::array()});
    const auto op = next_dialog_request();
    ASSERT_TRUE(op);
    ASSERT_EQ(op->op, "pick_fw");
    ui_q.put(UiEvent{"fw_dialog_result", Json::array({path.string()})});
  }
  // Watches the progress field until pred has seen a matching value.
  bool saw_progress(const std::function<bool(const ProgressInfo&)>& pred, double timeout_s = 20.0) {
    return eventually([&] {
      const auto p = progress();
      return p && pred(*p);
    }, timeout_s);
  }

};

// ---------------------------------------------------------------- Controller Pak

TEST_F(MaintenanceOverPty, VirtualPakBackupThenRestoreIsByteExact) {
  start_streaming();
  const Bytes original = random_bytes(32768, 1);
  device.set_pak_image(sim::Pak::virtual_pak, original);
  const auto dump = dir.path() / "pak.mpk";

  pak_request("ReadVirtualPak", "read", dump);
  ASSERT_TRUE(status_is("MemPak read complete!"));
  EXPECT_TRUE(eventually([&] { return !progress(); }));
  EXPECT_EQ(read_all(dump), original);
  EXPECT_EQ(device.count("GetN64PakType"), 0);  // the virtual pak needs no check
  // One command per chunk (a retry only when a reply came late on a loaded machine).
  EXPECT_GE(device.count("ReadVirtualPak"), 1024);
  EXPECT_LE(device.count("ReadVirtualPak"), 1040);
  const auto reads = device.commands();
  const auto first = std::find_if(reads.begin(), reads.end(), [](const auto& c) { return c.word == "ReadVirtualPak"; });
  EXPECT_EQ(first->params, (Bytes{0x00, 0x00}));
  const auto last = std::find_if(reads.rbegin(), reads.rend(), [](const auto& c) { return c.word == "ReadVirtualPak"; });
  EXPECT_EQ(last->params, (Bytes{0x7F, 0xE0}));

  // Restore a different image, then the first one again.
  const Bytes other = random_bytes(32768, 2);
  const auto other_file = dir.path() / "other.mpk";
  write_all(other_file, other);
  pak_request("WriteVirtualPak", "write", other_file);
  ASSERT_TRUE(status_is("MemPak write complete!"));
  EXPECT_TRUE(eventually([&] { return !progress(); }));
  EXPECT_EQ(device.pak_image(sim::Pak::virtual_pak), other);
  EXPECT_EQ(read_all(other_file), other);  // the user's file is only read
  EXPECT_GE(device.count("WriteVirtualPak"), 1024);
  EXPECT_LE(device.count("WriteVirtualPak"), 1040);
  for (const auto& c : device.commands())
    if (c.word == "WriteVirtualPak") {
      ASSERT_EQ(c.params.size(), 34u);
    }

  device.clear_commands();
  pak_request("WriteVirtualPak", "write", dump);
  ASSERT_TRUE(status_is("MemPak write complete!"));
  EXPECT_EQ(device.pak_image(sim::Pak::virtual_pak), original);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"other.mpk", "pak.mpk", "settings.json"}));
}

TEST_F(MaintenanceOverPty, PhysicalPakIsCheckedFirstAndChunksRetry) {
  start_streaming();
  const Bytes original = random_bytes(32768, 3);
  device.set_pak_image(sim::Pak::physical, original);
  // A chunk whose CRC is bad once, another that is silent once: both succeed on retry.
  device.set_chunk_fault(0x01e0, {sim::FaultKind::bad_crc, 1});
  device.set_chunk_fault(0x4000, {sim::FaultKind::silent, 1});
  const auto dump = dir.path() / "physical.mpk";
  pak_request("ReadN64Pak", "read", dump);
  ASSERT_TRUE(status_is("MemPak read complete!"));
  EXPECT_EQ(read_all(dump), original);
  EXPECT_EQ(device.count("GetN64PakType"), 1);
  EXPECT_GE(device.count("ReadN64Pak"), 1026);  // the two spoilt tries were repeated

  // A restore whose chunk is echoed with a bad CRC once also ends complete.
  const Bytes other = random_bytes(32768, 4);
  write_all(dump, other);
  device.set_chunk_fault(0x7fe0, {sim::FaultKind::bad_crc, 1});
  pak_request("WriteN64Pak", "write", dump);
  ASSERT_TRUE(status_is("MemPak write complete!"));
  EXPECT_EQ(device.pak_image(sim::Pak::physical), other);
}

TEST_F(MaintenanceOverPty, PakTypeCheckRefusesWithoutAMemPak) {
  start_streaming();
  const struct {
    std::string answer;
    std::string status;
  } cases[] = {
      {"Rumble", "A Rumble Pak is inserted, not a MemPak."},
      {"None", "No MemPak found \u2014 the controller has no pak inserted."},
      {"", "No N64 controller connected."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto cfg = device.config();
    cfg.pak_type = c.answer;
    device.set_config(cfg);
    ui_q.put(UiEvent{"pak_dialog", Json::array({"ReadN64Pak", "read"})});
    EXPECT_TRUE(status_is(c.status));
    EXPECT_FALSE(ui_main_q.try_get());  // no file dialog
  }
  EXPECT_EQ(device.count("ReadN64Pak"), 0);
}

TEST_F(MaintenanceOverPty, BackupChunkThatAlwaysFailsKeepsThePreviousDump) {
  start_streaming();
  device.set_pak_image(sim::Pak::virtual_pak, random_bytes(32768, 5));
  const auto dump = dir.path() / "keep.mpk";
  const Bytes previous = random_bytes(32768, 6);
  write_all(dump, previous);
  device.set_chunk_fault(0x7fe0, {sim::FaultKind::bad_crc, -1});

  pak_request("ReadVirtualPak", "read", dump);
  EXPECT_TRUE(saw_progress([](const ProgressInfo& p) {
    return p.error && p.label == "Read failed at 0x7fe0" && p.done == 32736 && p.total == 32768;
  }));
  ASSERT_TRUE(status_is("MemPak read failed."));
  EXPECT_FALSE(progress());
  EXPECT_EQ(read_all(dump), previous);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"keep.mpk", "settings.json"}));
  EXPECT_GE(device.count("ReadVirtualPak"), 1023 + 3);
}

TEST_F(MaintenanceOverPty, RestoreChunkThatStaysSilentSaysWhereItStopped) {
  start_streaming();
  const Bytes before = random_bytes(32768, 7);
  device.set_pak_image(sim::Pak::virtual_pak, before);
  const auto file = dir.path() / "restore.mpk";
  const Bytes image = random_bytes(32768, 8);
  write_all(file, image);
  device.set_chunk_fault(0x0020, {sim::FaultKind::silent, -1});

  pak_request("WriteVirtualPak", "write", file);
  EXPECT_TRUE(saw_progress([](const ProgressInfo& p) { return p.error && p.label == "Write failed at 0x0020"; }));
  // The lasting status names the chunk too, long after the label has gone.
  ASSERT_TRUE(status_is("MemPak write failed. Stopped at 0x0020."));
  EXPECT_EQ(read_all(file), image);
  // The first chunk was written; the rest of the pak is as it was.
  Bytes expected = before;
  std::copy(image.begin(), image.begin() + 32, expected.begin());
  EXPECT_EQ(device.pak_image(sim::Pak::virtual_pak), expected);
}

TEST_F(MaintenanceOverPty, WrongSizeRestoreSendsNothing) {
  start_streaming();
  for (const std::size_t size : {std::size_t{32767}, std::size_t{32769}}) {
    const auto file = dir.path() / ("size" + std::to_string(size) + ".mpk");
    write_all(file, Bytes(size, 0x11));
    pak_request("WriteVirtualPak", "write", file);
    EXPECT_TRUE(status_is("Wrong file size: " + std::to_string(size) + " bytes"));
  }
  pak_request("WriteVirtualPak", "write", dir.path() / "missing.mpk");
  EXPECT_TRUE(eventually([&] { return status_text().starts_with("Cannot open file: "); }));
  EXPECT_FALSE(progress());
  EXPECT_EQ(device.count("WriteVirtualPak"), 0);
}

TEST_F(MaintenanceOverPty, AFifoPickedForARestoreIsRefusedAndLaterRequestsStillWork) {
  start_streaming();
  const Fifo fifo(dir.path() / "pipe.mpk");
  pak_request("WriteVirtualPak", "write", fifo.path());
  ASSERT_TRUE(status_is("Cannot open file: Not a regular file"));
  EXPECT_FALSE(progress());

  // The refused pick ended its operation: the next transfer runs.
  const Bytes image = random_bytes(32768, 15);
  const auto file = dir.path() / "after.mpk";
  write_all(file, image);
  pak_request("WriteVirtualPak", "write", file);
  ASSERT_TRUE(status_is("MemPak write complete!"));
  EXPECT_EQ(device.pak_image(sim::Pak::virtual_pak), image);
}

TEST_F(MaintenanceOverPty, SecondRequestDuringATransferIsRefused) {
  start_streaming();
  device.set_pak_image(sim::Pak::virtual_pak, random_bytes(32768, 9));
  // Two silent tries halfway keep the transfer running for a second.
  device.set_chunk_fault(0x4000, {sim::FaultKind::silent, 2});
  const auto dump = dir.path() / "first.mpk";
  pak_request("ReadVirtualPak", "read", dump);
  ASSERT_TRUE(saw_progress([](const ProgressInfo& p) { return p.label == "Reading" && p.done > 0; }));

  ui_q.put(UiEvent{"pak_dialog", Json::array({"ReadVirtualPak", "read"})});
  EXPECT_TRUE(status_is("Another device operation is running."));
  ui_q.put(UiEvent{"fw_dialog", Json::array()});
  EXPECT_FALSE(next_dialog_request(0.5));  // neither asked for a file
  ASSERT_TRUE(status_is("MemPak read complete!"));
  EXPECT_EQ(read_all(dump), device.pak_image(sim::Pak::virtual_pak));
  EXPECT_GE(device.count("ReadVirtualPak"), 1026);
}

TEST_F(MaintenanceOverPty, AnswersThatArriveAfterTheCableWasPulledSaySo) {
  start_streaming();
  // The file dialog is open when the cable comes out.
  ui_q.put(UiEvent{"pak_dialog", Json::array({"WriteVirtualPak", "write"})});
  const auto op = next_dialog_request();
  ASSERT_TRUE(op);
  ASSERT_EQ(op->op, "pick_pak");
  sim.hang_up();
  ASSERT_TRUE(eventually([&] { return state() == "WAITING_PORT" || state() == "CONNECTING"; }));

  const auto image = dir.path() / "restore.mpk";
  write_all(image, random_bytes(32768, 20));
  const auto firmware = dir.path() / "fw.bin";
  write_all(firmware, release_file(random_bytes(124928, 21), "QKGCN"));
  const struct {
    UiEvent ev;
    std::string status;
  } cases[] = {
      {{"pak_dialog_result", Json::array({"WriteVirtualPak", "write", image.string()})},
       "Controller Pak transfer not started: the adapter is no longer connected."},
      {{"fw_update_download", Json::array({Json{{"url", "https://example.invalid/fw.bin"}, {"device", "Sim"}}})},
       "Firmware update not started: the adapter is no longer connected."},
      {{"fw_dialog_result", Json::array({firmware.string()})}, "Firmware update not started: no adapter is connected."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ev.kind);
    locked([](SharedState& s) { s.status.reset(); return 0; });
    ui_q.put(c.ev);
    EXPECT_TRUE(status_is(c.status)) << status_text();
    EXPECT_EQ(locked([](SharedState& s) { return s.status ? s.status->color : Rgb{}; }), (Rgb{220, 80, 80}));
    EXPECT_FALSE(progress());
  }
  EXPECT_EQ(device.count("WriteVirtualPak"), 0);
  EXPECT_EQ(device.count("GetFWFN"), 0);
}

// ---------------------------------------------------------------- firmware update

TEST_F(MaintenanceOverPty, FirmwareUpdateWritesEveryPageLastFirstAndReconnects) {
  start_streaming();
  const Bytes image = random_bytes(124928, 10);
  const auto file = dir.path() / "fw.bin";
  write_all(file, release_file(image, "QKGCN"));
  device.set_page_fault(50, {sim::FaultKind::bad_crc, 1});  // wrong once, right the next time

  fw_request(file);
  EXPECT_TRUE(saw_progress([](const ProgressInfo& p) {
    return p.label == "Flashing V1.11.0 - preparing bootloader\u2026" && p.done == 0 && p.total == 124928;
  }));
  ASSERT_TRUE(status_is("Firmware update complete!  Reconnecting\u2026"));
  EXPECT_FALSE(progress());

  std::vector<std::size_t> order;
  for (std::size_t p = 121; p >= 1; --p) order.push_back(p);
  order.push_back(0);
  auto written = device.pages_written();
  // A page sent again after a late echo on a loaded machine is written twice in a row.
  written.erase(std::unique(written.begin(), written.end()), written.end());
  EXPECT_EQ(written, order);
  EXPECT_EQ(device.flashed_image(), image);
  EXPECT_GE(device.count("FlashUpdate"), 123);  // page 50 twice
  EXPECT_GE(device.count("RequestBootloader"), 1);
  for (const auto& c : device.commands())
    if (c.word == "RequestBootloader") {
      EXPECT_EQ(text_of(c.params), "V1.11.0");
    }

  // The adapter restarted into legacy streaming: the program initialises it anew.
  ASSERT_TRUE(device.wait_for("SetStreamModeV2", 2, 10.0));
  EXPECT_TRUE(streaming_v2());
  EXPECT_EQ(locked([](SharedState& s) { return s.baud_rate; }), 115200);
}

TEST_F(MaintenanceOverPty, FirmwarePageThatNeverPassesEndsTheUpdate) {
  start_streaming();
  const auto file = dir.path() / "fw.bin";
  write_all(file, release_file(random_bytes(124928, 11), "QKGCN"));
  device.set_page_fault(121, {sim::FaultKind::bad_crc, -1});

  fw_request(file);
  EXPECT_TRUE(saw_progress([](const ProgressInfo& p) {
    return p.error && p.label == "Flashing fw.bin" && p.done == 0 && p.total == 124928;
  }));
  ASSERT_TRUE(status_is("Firmware update failed (page 121)."));
  EXPECT_FALSE(progress());
  EXPECT_EQ(device.count("FlashUpdate"), 5);
  EXPECT_TRUE(device.pages_written().empty());
  // The device is forgotten whatever the outcome.
  EXPECT_TRUE(eventually([&] { return locked([](SharedState& s) { return s.device_name.empty() && !s.connected; }); }));
}

TEST_F(MaintenanceOverPty, SilentBootloaderEndsTheUpdateAndTheAdapterIsTakenUpAgain) {
  start_streaming();
  const auto file = dir.path() / "fw.bin";
  write_all(file, release_file(random_bytes(124928, 12), "QKGCN"));
  device.set_bootloader_mute(true);

  fw_request(file);
  ASSERT_TRUE(status_is("Firmware update failed: device did not respond to bootloader request.", 30.0));
  EXPECT_FALSE(progress());
  EXPECT_EQ(device.count("FlashUpdate"), 0);
  EXPECT_GE(device.count("RequestBootloader"), 50);
  EXPECT_LE(device.count("RequestBootloader"), 260);
  ASSERT_TRUE(device.wait_for("SetStreamModeV2", 2, 10.0));
  EXPECT_TRUE(streaming_v2());
}

TEST_F(MaintenanceOverPty, FirmwareForAnotherAdapterIsRefusedAfterOneQuestion) {
  start_streaming();
  // A refusal too ends with the adapter forgotten and taken up again. The status comes
  // first, so the next request waits until the adapter has been initialised anew, as
  // the menu would offer it only then: asked earlier, it would find no adapter.
  const auto refused = [&](const std::filesystem::path& path, const std::function<bool(const std::string&)>& said) {
    const int inits = device.count("SetStreamModeV2");
    fw_request(path);
    ASSERT_TRUE(eventually([&] { return said(status_text()); })) << status_text();
    ASSERT_TRUE(device.wait_for("SetStreamModeV2", inits + 1, 10.0));
  };
  const auto is = [](const char* want) { return [want](const std::string& got) { return got == want; }; };
  const auto file = dir.path() / "fw.bin";
  write_all(file, release_file(random_bytes(124928, 13), "QKN64"));
  refused(file, is("Wrong firmware type for device."));
  EXPECT_EQ(device.count("GetFWFN"), 1);
  EXPECT_EQ(device.count("RequestBootloader"), 0);

  // Broken files are refused before the adapter is asked anything.
  Bytes bad = release_file(random_bytes(124928, 14), "QKGCN");
  bad[10] ^= 1;
  write_all(file, bad);
  refused(file, is("Invalid firmware file (CRC check failed)."));
  bad.resize(124928);
  write_all(file, bad);
  refused(file, is("Invalid firmware file (unexpected size 124928 B)."));
  refused(dir.path() / "missing.bin", [](const std::string& got) { return got.starts_with("Cannot open firmware: "); });

  // A FIFO or a device is no release file; the logic thread goes on with its work.
  const Fifo fifo(dir.path() / "pipe.bin");
  refused(fifo.path(), is("Cannot open firmware: Not a regular file"));
  refused("/dev/zero", is("Cannot open firmware: Not a regular file"));
  EXPECT_EQ(device.count("GetFWFN"), 1);
  EXPECT_EQ(device.count("RequestBootloader"), 0);
}

TEST_F(MaintenanceOverPty, FirmwareCheckOfAnAdapterThatHidesItsVersionSaysSo) {
  // The adapter names itself but refuses "GetVersion": no release can be compared with
  // it, and the check must not come back as "up to date".
  device.refuse("GetVersion");
  start_streaming();
  ASSERT_EQ(locked([](SharedState& s) { return s.device_name; }), "Tavrel Sim Adapter");
  ASSERT_EQ(locked([](SharedState& s) { return s.device_version; }), "");
  ui_q.put(UiEvent{"fw_manual_check", Json::array()});
  ASSERT_TRUE(eventually([&] { return locked([](SharedState& s) { return s.fw_manual_check_result.has_value(); }); }));
  const Json r = locked([](SharedState& s) { return *s.fw_manual_check_result; });
  EXPECT_EQ(r["found"], false);
  EXPECT_EQ(r["error"], true);
  EXPECT_EQ(r["unidentified"], true);
  EXPECT_EQ(r["device"], "Tavrel Sim Adapter");
}

TEST_F(MaintenanceOverPty, MigrationIdentitiesUpdateAsTheGameCubeFamily) {
  // An adapter that reports an identity of the migration table (supplied here) takes
  // "QKGCN" files; the same identity without the table does not.
  const Bytes old_identity{0x01, 0x02, 0x03, 'Q', 'K', 'O', 'L', 'D'};
  auto cfg = device.config();
  cfg.fwfn = old_identity;
  device.set_config(cfg);
  logic._migration_fwfns = {protocol::Fwfn{0x01, 0x02, 0x03, 'Q', 'K', 'O', 'L', 'D'}};
  start_streaming();
  const Bytes image = random_bytes(124928, 15);
  const auto file = dir.path() / "fw.bin";
  write_all(file, release_file(image, "QKGCN"));
  fw_request(file);
  ASSERT_TRUE(status_is("Firmware update complete!  Reconnecting\u2026"));
  EXPECT_EQ(device.flashed_image(), image);
}

}  // namespace
}  // namespace tavrel::testing
