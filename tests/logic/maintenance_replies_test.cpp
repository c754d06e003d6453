// How the Controller Pak transfer and the firmware update judge the adapter's replies:
// the logic thread on a fake clock against a scripted adapter, one table per question.

#include <fstream>

#include "logic/logic_test_support.h"
#include "logic/mempak_crc.h"

namespace tavrel::testing {
namespace {

// Makes the 125008 bytes of `f` a release file: the FWFN at 124992, then the CRC-32 of
// the first 125000 bytes and its complement, little-endian. The CRC is computed here on
// its own, not by the code under test.
void seal_release_file(Bytes& f, const Bytes& fwfn) {
  // The eight FWFN bytes fill offsets 124992 to 124999, so they fall inside the 125000 bytes that
  // the CRC covers and end right where the CRC starts.
  std::copy(fwfn.begin(), fwfn.end(), f.begin() + 124992);
  // Reflected CRC-32 with polynomial 0xEDB88320, initial value all ones and a final complement,
  // the same parameters as zlib's crc32.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < 125000; ++i) {
    crc ^= f[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  crc ^= 0xFFFFFFFFu;
  // Byte i takes bits 8i to 8i+7: the CRC at 125000 to 125003, its complement at 125004 to 125007,
  // which is the last byte of the 125008.
  for (int i = 0; i < 4; ++i) {
    f[125000 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
    f[125004 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((crc ^ 0xFFFFFFFFu) >> (8 * i));
  }
}

// Computed here on their own, bit by bit.
std::uint8_t crc8(const std::uint8_t* d, std::size_t n) {
  // MSB-first CRC-8, polynomial 0x85, initial value 0, no final xor; a read or write reply for one
  // chunk carries this over its 32 data bytes.
  std::uint8_t c = 0;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= d[i];
    for (int b = 0; b < 8; ++b) c = static_cast<std::uint8_t>((c & 0x80) ? (c << 1) ^ 0x85 : c << 1);
  }
  return c;
}
std::uint16_t crc16(const std::uint8_t* d, std::size_t n) {
  // MSB-first CRC-16, polynomial 0x1021, initial value 0xFFFF, no final xor; it checks the 1024
  // data bytes of each flashed page.
  std::uint16_t c = 0xFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= static_cast<std::uint16_t>(d[i] << 8);
    for (int b = 0; b < 8; ++b) c = static_cast<std::uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
  }
  return c;
}

// Every byte is the chunk index cut to 8 bits, so a chunk stored at the wrong address shows in the
// file; e.g. 0x7fe0 is 32736, chunk 1023, byte 255.
Bytes chunk_at(int address) { return Bytes(32, static_cast<std::uint8_t>(address / 32)); }

// A read reply for `address`: the chunk and its CRC, then spoiled as `kind` says.
Bytes read_reply(int address, const std::string& kind) {
  Bytes r = chunk_at(address);
  // A good reply is 33 bytes: the 32 data bytes and then their CRC-8.
  r.push_back(crc8(r.data(), 32));
  // "short" drops the CRC byte, leaving 32; "long" adds a 34th byte; "bad_crc" flips every bit of
  // the CRC.
  if (kind == "short") r.pop_back();
  if (kind == "long") r.push_back(0);
  if (kind == "bad_crc") r.back() ^= 0xFF;
  return r;
}

class Replies : public LogicFixture {
 public:
  Bytes file_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that is missing opens as a failed stream and reads as an empty vector.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::vector<ProgressInfo> progress_seen;
};

TEST_F(Replies, ReadChunkTries) {
  const struct {
    const char* name;
    std::vector<std::string> first_chunk;  // replies to the tries of chunk 0
    bool ok;
  } cases[] = {
      {"32 and 34 bytes fail, the third try passes", {"short", "long", "good"}, true},
      {"two bad CRCs, then good: appended once", {"bad_crc", "bad_crc", "good"}, true},
      {"silence twice, then good", {"silent", "silent", "good"}, true},
      {"three bad tries end the backup", {"bad_crc", "short", "silent"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter sits behind a shared_ptr so the copy held by the responder keeps one count
    // across every call within one case.
    auto tries = std::make_shared<std::size_t>(0);
    link.set_responder([&c, tries](const SentCommand& cmd) -> std::optional<Bytes> {
      // The address travels big-endian in the first two parameter bytes.
      const int address = (cmd.params.at(0) << 8) | cmd.params.at(1);
      std::string kind = "good";
      // Only chunk 0 uses the scripted replies, one per try, and it reads good once they run out;
      // every other chunk reads good on its first try.
      if (address == 0 && *tries < c.first_chunk.size()) kind = c.first_chunk[(*tries)++];
      if (kind == "silent") return std::nullopt;
      return read_reply(address, kind);
    });
    const auto path = dir.path() / "dump.mpk";
    // A dump from an earlier case is deleted, so the exists check in the failure branch shows that
    // a failed read leaves no file behind.
    std::filesystem::remove(path);
    // Clearing the status makes sure the text checked below comes from this run.
    locked([](SharedState& s) { s.status.reset(); return 0; });
    logic->_do_pak_op(path.string(), bytes_of("ReadN64Pak"), "read");
    // Progress is cleared by the end of the operation, whether it succeeded or failed.
    EXPECT_FALSE(locked([](SharedState& s) { return s.progress.has_value(); }));
    if (c.ok) {
      EXPECT_EQ(status()->text, "MemPak read complete!");
      Bytes expected;
      // 32768 bytes is 1024 chunks of 32; a chunk that needed retries must appear exactly once in
      // the file.
      for (int a = 0; a < 32768; a += 32) {
        const Bytes ch = chunk_at(a);
        expected.insert(expected.end(), ch.begin(), ch.end());
      }
      EXPECT_EQ(file_bytes(path), expected);
    } else {
      EXPECT_EQ(status()->text, "MemPak read failed.");
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
}

TEST_F(Replies, WriteChunkEchoes) {
  const auto file = dir.path() / "image.mpk";
  Bytes image(32768);
  // Byte i is i*13 cut to 8 bits, so the chunks differ from each other.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 32768);
  const struct {
    const char* name;
    std::string last_chunk;  // the echo of every try of chunk 0x7fe0
    bool ok;
  } cases[] = {
      {"the right CRC", "good", true},
      {"a CRC that differs", "wrong", false},
      {"two bytes", "two", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    link.set_responder([&c](const SentCommand& cmd) -> std::optional<Bytes> {
      // Each write carries two address bytes followed by 32 data bytes.
      EXPECT_EQ(cmd.params.size(), 34u);
      const int address = (cmd.params.at(0) << 8) | cmd.params.at(1);
      const std::uint8_t crc = crc8(cmd.params.data() + 2, 32);
      // The adapter echoes a single CRC-8 byte of the data it received; only the last chunk,
      // 0x7fe0, gets the spoiled echo.
      if (address != 0x7fe0 || c.last_chunk == "good") return Bytes{crc};
      if (c.last_chunk == "two") return Bytes{crc, crc};
      return Bytes{static_cast<std::uint8_t>(crc + 1)};
    });
    link.clear_sent();
    locked([](SharedState& s) { s.status.reset(); return 0; });
    logic->_do_pak_op(file.string(), bytes_of("WriteN64Pak"), "write");
    EXPECT_EQ(status()->text, c.ok ? "MemPak write complete!" : "MemPak write failed. Stopped at 0x7fe0.");
    // On success there are 1024 writes, one per chunk; on failure there are 1023 earlier chunks
    // plus three tries of the last one, 1026 in all.
    EXPECT_EQ(link.sent().size(), c.ok ? 1024u : 1023u + 3u);
    // Both outcomes end on address 0x7FE0, the last chunk, so the chunks go out in ascending
    // order.
    EXPECT_EQ(link.sent().back().params.at(0), 0x7F);
    EXPECT_EQ(link.sent().back().params.at(1), 0xE0);
  }
}

TEST_F(Replies, PakTypeCheck) {
  const struct {
    const char* name;
    std::vector<std::optional<std::string>> answers;  // per query; nothing: silence
    bool ok;
    std::string message;
    std::size_t queries;
  } cases[] = {
      {"memory with blanks", {" Memory\r\n"}, true, "", 1},
      {"unknown three times", {"Unknown", "Unknown", "Unknown"}, false,
       "Could not identify the pak \u2014 re-seat it and try again.", 3},
      {"unknown, then silence", {"Unknown", std::nullopt}, true, "", 2},
      {"unknown, then memory", {"Unknown", "Memory"}, true, "", 2},
      {"refused by older firmware", {"?:GetN64PakType"}, true, "", 1},
      {"not ready", {"NR:GetN64PakType"}, true, "", 1},
      {"silence", {std::nullopt}, true, "", 1},
      {"rumble", {"Rumble"}, false, "A Rumble Pak is inserted, not a MemPak.", 1},
      {"nothing plugged in", {"  "}, false, "No N64 controller connected.", 1},
      {"another word goes ahead", {"Transfer"}, true, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto n = std::make_shared<std::size_t>(0);
    link.set_responder([&c, n](const SentCommand&) -> std::optional<Bytes> {
      // The index is clamped to the last answer, so a case repeats its final answer if there are
      // more queries than answers.
      const auto a = c.answers.at(std::min((*n)++, c.answers.size() - 1));
      if (!a) return std::nullopt;
      return bytes_of(*a);
    });
    link.clear_sent();
    const std::int64_t t0 = clock.now_ns();
    // As the cases show, only "Unknown" leads to another query, up to three; blanks around the
    // word are ignored; silence, refusals, not-ready and unknown words let the transfer go ahead.
    const auto [ok, message] = logic->_check_physical_mempak();
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(link.sent().size(), c.queries);
    if (c.queries == 3 && !c.ok) {
      EXPECT_GE(clock.now_ns() - t0, 300'000'000);  // a pause after each
    }
  }
}

TEST_F(Replies, DeviceCheckOfTheFirmwareUpdate) {
  // The first three bytes are not checked; the tag passes only at exactly 8 bytes whose last five
  // are upper-case letters or digits.
  EXPECT_TRUE(LogicThread::_fwfn_tag_ok(Bytes{1, 2, 3, 'Q', 'K', 'G', 'C', 'N'}));
  EXPECT_TRUE(LogicThread::_fwfn_tag_ok(Bytes{0, 0, 0, 'A', '0', 'Z', '9', 'B'}));
  EXPECT_FALSE(LogicThread::_fwfn_tag_ok(Bytes{0, 0, 0, 'Q', 'K', 'g', 'C', 'N'}));
  EXPECT_FALSE(LogicThread::_fwfn_tag_ok(Bytes{0, 0, 0, 'Q', 'K', '-', 'C', 'N'}));
  EXPECT_FALSE(LogicThread::_fwfn_tag_ok(Bytes{0, 0, 'Q', 'K', 'G', 'C', 'N'}));
  EXPECT_FALSE(LogicThread::_fwfn_tag_ok(Bytes{}));
  EXPECT_FALSE(LogicThread::_fwfn_tag_ok(std::nullopt));

  // A valid release file for "QKGCN".
  Bytes f(125008, 0x3C);
  // The file is filler with the FWFN version 1.12.0 and tag QKGCN, sealed with a correct CRC so
  // that only the device check decides each case.
  seal_release_file(f, Bytes{1, 12, 0, 'Q', 'K', 'G', 'C', 'N'});
  const auto file = dir.path() / "fw.bin";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), 125008);

  const struct {
    const char* name;
    std::optional<Bytes> answer;
    std::vector<protocol::Fwfn> migration;
    bool accepted;
  } cases[] = {
      {"same tag, older version", Bytes{9, 9, 9, 'Q', 'K', 'G', 'C', 'N'}, {}, true},
      {"other tag", Bytes{1, 12, 0, 'Q', 'K', 'N', '6', '4'}, {}, false},
      {"7 bytes", Bytes{1, 12, 0, 'Q', 'K', 'G', 'C'}, {}, false},
      {"9 bytes", Bytes{1, 12, 0, 'Q', 'K', 'G', 'C', 'N', 0}, {}, false},
      {"lower-case tag", Bytes{1, 12, 0, 'Q', 'K', 'G', 'C', 'n'}, {}, false},
      {"no answer", std::nullopt, {}, false},
      {"migration identity", Bytes{0, 1, 2, 'O', 'L', 'D', '-', '!'},
       {protocol::Fwfn{0, 1, 2, 'O', 'L', 'D', '-', '!'}}, true},
      {"migration table without that identity", Bytes{0, 1, 2, 'O', 'L', 'D', '-', '!'},
       {protocol::Fwfn{0, 1, 3, 'O', 'L', 'D', '-', '!'}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same logic thread serves every case, so the migration table is set for each one.
    logic->_migration_fwfns = c.migration;
    // Any answer matching a migration entry on all 8 bytes is accepted even though its tag would
    // fail _fwfn_tag_ok; one differing version byte rejects it.
    link.set_responder([&c](const SentCommand& cmd) -> std::optional<Bytes> {
      if (cmd.word == "GetFWFN") return c.answer;
      return std::nullopt;  // the bootloader stays silent: the run ends after its phase
    });
    link.clear_sent();
    logic->_do_fw_update(file.string());
    const auto words = link.words();
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[0], "GetFWFN");
    // An accepted device goes on to request the bootloader, which stays silent; a rejected one is
    // stopped after the single GetFWFN.
    if (c.accepted) {
      EXPECT_EQ(status()->text, "Firmware update failed: device did not respond to bootloader request.");
      EXPECT_GT(words.size(), 1u);
    } else {
      EXPECT_EQ(status()->text, "Wrong firmware type for device.");
      EXPECT_EQ(words.size(), 1u);
    }
  }
}

TEST_F(Replies, BootloaderAckOfAnEarlierRequestAndPageTimeouts) {
  Bytes f(125008, 0);
  // 124928 is 122 pages of 1024 bytes; the 251-byte cycle keeps neighbouring pages from being
  // equal.
  for (std::size_t i = 0; i < 124928; ++i) f[i] = static_cast<std::uint8_t>(i % 251);
  seal_release_file(f, Bytes{1, 10, 0, 'Q', 'K', 'G', 'C', 'N'});
  std::filesystem::create_directories(dir.path() / "dir");
  std::ofstream(dir.path() / "dir" / "fw.bin", std::ios::binary).write(reinterpret_cast<const char*>(f.data()), 125008);

  // The first request is answered only once the fifth has gone out.
  auto boot_ids = std::make_shared<std::vector<std::uint16_t>>();
  link.set_responder([this, boot_ids](const SentCommand& cmd) -> std::optional<Bytes> {
    if (cmd.word == "GetFWFN") return Bytes{1, 10, 0, 'Q', 'K', 'G', 'C', 'N'};
    if (cmd.word == "RequestBootloader") {
      boot_ids->push_back(cmd.seq_id);
      // When the fifth request arrives, a response carrying the first request's sequence id is
      // pushed, so an answer to an earlier request must count as the acknowledgement.
      if (boot_ids->size() == 5) rx.push(protocol::Packet{protocol::PKT_RESP, boot_ids->front(), bytes_of("OK:RequestBootloader")});
      return std::nullopt;
    }
    // A page command carries two bytes ahead of 1024 data bytes; the reply is their CRC-16, high
    // byte first.
    const std::uint16_t c = crc16(cmd.params.data() + 2, 1024);
    return Bytes{static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c & 0xFF)};
  });
  logic->_do_fw_update((dir.path() / "dir" / "fw.bin").string());
  EXPECT_EQ(status()->text, "Firmware update complete!  Reconnecting\u2026");
  EXPECT_EQ(boot_ids->size(), 5u);
  // Exactly one baud rate is recorded for the link, 115200.
  EXPECT_EQ(link.bauds(), std::vector<int>{115200});
  // Pages are flashed from 121 down to 0: the first page gets a 0.5 s timeout and page 0, the last
  // one, gets 3.0 s.
  EXPECT_EQ(debug_count("[Logic FW] Flashing page 121, attempt 1/5, timeout=0.5s"), 1);
  EXPECT_EQ(debug_count("[Logic FW] Flashing page 0, attempt 1/5, timeout=3.0s"), 1);
  // 0.8% is 1 of 122 pages done, rounded to one decimal.
  EXPECT_EQ(debug_count("[Logic FW] [  0.8%] page 121"), 1);
  EXPECT_EQ(debug_count("[Logic FW] [100.0%] page   0"), 1);
  // Logged once even though five requests went out.
  EXPECT_EQ(debug_count("[Logic FW] RequestBootloader ACKed, proceeding with flash update"), 1);
}

}  // namespace
}  // namespace tavrel::testing
