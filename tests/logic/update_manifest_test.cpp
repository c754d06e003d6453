// The update manifest: version texts, their comparison, and the program and firmware
// offers, as tables of manifests.

#include <gtest/gtest.h>

#include "logic/update_manifest.h"

namespace tavrel::testing {
namespace {

// Returns an empty optional for any text that is not a manifest, so each check below can test the
// result directly for truth.
std::optional<OrderedJson> doc(const std::string& text) { return parse_manifest_text(text); }

// Surrounding whitespace and every leading v or V are dropped ("vV1.2" gives 1, 2), but a space
// after the letter leaves nothing. Each dot-separated part adds its leading digits with leading
// zeros stripped ("01" gives "1", "00" gives "0") and ignores letters after them ("2beta"). The
// key ends at the first part without leading digits: "1.x.3" and "1..2" both give just 1. Digits
// stay text, so a 26-digit part is kept whole.
TEST(UpdateManifest, VersionTexts) {
  const struct {
    std::string text;
    VersionKey key;
  } cases[] = {
      {"V2.0.0", {"2", "0", "0"}},
      {"1.6.1", {"1", "6", "1"}},
      {"  v1.10.0 \t", {"1", "10", "0"}},
      {"vV1.2", {"1", "2"}},
      {"1.2.3-beta", {"1", "2", "3"}},
      {"1.2beta.4", {"1", "2", "4"}},
      {"01.002", {"1", "2"}},
      {"00.0", {"0", "0"}},
      {"1.x.3", {"1"}},
      {"1..2", {"1"}},
      {"V 1.2", {}},
      {"", {}},
      {"beta", {}},
      {"99999999999999999999999999.1", {"99999999999999999999999999", "1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(_parse_version_tuple(c.text), c.key);
  }
}

// Keys compare part by part as numbers, so "010" beats "9" (10 > 9) although "0" sorts before "9"
// as text. A key that is a prefix of another is older, so "2.0" is older than "2.0.0" and the
// empty key is older than "0".
TEST(UpdateManifest, VersionComparison) {
  const struct {
    std::string a, b;
    int order;  // sign of a compared with b
  } cases[] = {
      {"2.0", "2.0.0", -1},
      {"2.0.0", "V2.0.0", 0},
      {"2.0.0.1", "2.0.0", 1},
      {"1.10.0", "1.9.9", 1},
      {"", "0", -1},
      {"", "", 0},
      {"010", "9", 1},
      // Digit runs far beyond any integer type still compare by value.
      {"123456789012345678901234567890", "123456789012345678901234567889", 1},
      {"99999999999999999999", "100000000000000000000", -1},
      {"0000000000000000000000000001", "1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    const int got = compare_version_keys(_parse_version_tuple(c.a), _parse_version_tuple(c.b));
    // Only the sign of the result is checked: (got > 0) - (got < 0) turns any positive value into
    // 1, any negative value into -1 and zero into 0.
    EXPECT_EQ((got > 0) - (got < 0), c.order);
    // Swapping the arguments must flip the sign, which also requires equal keys to compare as 0 in
    // both directions.
    const int back = compare_version_keys(_parse_version_tuple(c.b), _parse_version_tuple(c.a));
    EXPECT_EQ((back > 0) - (back < 0), -c.order);
  }
}

// The JSON library copies nested values recursively (an ordered object's members are
// copied when their list grows), so a body of many thousand brackets once overflowed the
// stack of the checking thread and ended the program; such a body is no manifest.
TEST(UpdateManifest, NestingDeeperThanAnyRealManifestIsNoManifest) {
  // The nested brackets sit in an unrelated member before a valid program entry, so the two
  // documents differ only in their depth.
  const auto nested = [](int depth) {
    return "{\"x\": " + std::string(depth, '[') + std::string(depth, ']') +
           ", \"apps\": {\"tavrel\": {\"versions\": {\"3.0\": {}}}}}";
  };
  EXPECT_FALSE(doc(nested(100000)));
  const auto shallow = doc(nested(50));
  ASSERT_TRUE(shallow);
  // At 50 levels the document still yields the offer for 3.0, so the depth limit lies between 50
  // and 100000.
  EXPECT_TRUE(_find_app_update(shallow));
}

// Only a JSON object at the top level is a manifest: an array, a bare string, empty text and
// malformed text all give none.
TEST(UpdateManifest, ReadingTheDocument) {
  EXPECT_FALSE(doc("[1, 2]"));
  EXPECT_FALSE(doc("not json"));
  EXPECT_FALSE(doc(""));
  EXPECT_FALSE(doc("\"text\""));
  // Invalid UTF-8 inside a text value reads as U+FFFD.
  const auto d = doc("{\"a\": \"x\xff\xc3y\", \"b\": \"\xe2\x82\xac\"}");
  ASSERT_TRUE(d);
  // The stray 0xff and the 0xc3 lead byte, which is followed by 'y' instead of a continuation
  // byte, each become one U+FFFD, encoded as EF BF BD.
  EXPECT_EQ((*d)["a"], "x\xEF\xBF\xBD\xEF\xBF\xBDy");
  EXPECT_EQ((*d)["b"], "\xE2\x82\xAC");
  // An encoded surrogate half is refused byte by byte, so its three bytes give three replacement
  // characters, not one.
  EXPECT_EQ(replace_invalid_utf8("\xed\xa0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // no surrogates
  EXPECT_EQ(replace_invalid_utf8("\xf0\x9f\x98\x80"), "\xf0\x9f\x98\x80");
}

// Builds a changelog in the form an offer carries: an array of two-element [version, lines]
// arrays, kept in the order given.
Json pairs(std::initializer_list<std::pair<std::string, std::vector<std::string>>> ps) {
  Json out = Json::array();
  for (const auto& [v, lines] : ps) out.push_back(Json::array({v, lines}));
  return out;
}

TEST(UpdateManifest, ProgramOffers) {
  const struct {
    const char* name;
    std::string manifest;
    std::optional<Json> offer;
  } cases[] = {
      {"newer versions, oldest first",
       R"({"apps":{"tavrel":{"versions":{"2.1.0":{"changelog":["b"]},"2.0.1":{"changelog":["a"]}},
           "page_url":"https://example.invalid/p","download_base_url":"https://dl.invalid/x//",
           "filename_format":"Tavrel-{version}-{version}.zip"}}})",
       Json{{"version", "2.1.0"},
            {"url", "https://example.invalid/p"},
            {"download_url", "https://dl.invalid/x/Tavrel-2.1.0-2.1.0.zip"},
            {"changelog", pairs({{"2.0.1", {"a"}}, {"2.1.0", {"b"}}})}}},
      {"only versions no newer than V2.0.0",
       R"({"apps":{"tavrel":{"versions":{"2.0.0":{},"V2.0.0":{},"2.0":{},"2.0.0-rc1":{},"1.9":{}}}}})", std::nullopt},
      {"2.0.0.1 is newer", R"({"apps":{"tavrel":{"versions":{"2.0.0.1":{"changelog":["x"]}}}}})",
       Json{{"version", "2.0.0.1"}, {"url", ""}, {"download_url", ""}, {"changelog", pairs({{"2.0.0.1", {"x"}}})}}},
      {"equal keys keep document order; the last is the newest",
       R"({"apps":{"tavrel":{"versions":{"V2.1":{"changelog":["first"]},"2.1":{"changelog":["second"]}},
           "download_base_url":"https://d.invalid","filename_format":"/T.zip"}}})",
       Json{{"version", "2.1"},
            {"url", ""},
            {"download_url", "https://d.invalid//T.zip"},
            {"changelog", pairs({{"V2.1", {"first"}}, {"2.1", {"second"}}})}}},
      {"odd types count as absent",
       R"({"apps":{"tavrel":{"versions":{"3.0":7,"2.5":{"changelog":"text"},"2.4":{"changelog":[1,"ok",null]}},
           "page_url":0,"download_base_url":false,"filename_format":["x"]}}})",
       Json{{"version", "3.0"},
            {"url", ""},
            {"download_url", ""},
            {"changelog", pairs({{"2.4", {"ok"}}, {"2.5", {}}, {"3.0", {}}})}}},
      {"a number as page address reads as its digits",
       R"({"apps":{"tavrel":{"versions":{"3":{}},"page_url":12}}})",
       Json{{"version", "3"}, {"url", "12"}, {"download_url", ""}, {"changelog", pairs({{"3", {}}})}}},
      {"apps not an object", R"({"apps":[1]})", std::nullopt},
      {"no tavrel entry", R"({"apps":{"other":{}}})", std::nullopt},
      {"tavrel entry not an object", R"({"apps":{"tavrel":"x"}})", std::nullopt},
      {"versions empty", R"({"apps":{"tavrel":{"versions":{}}}})", std::nullopt},
      {"versions a list", R"({"apps":{"tavrel":{"versions":["3.0"]}}})", std::nullopt},
  };
  // Every manifest here parses, so each empty offer comes from the lookup itself, not from reading
  // the text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = doc(c.manifest);
    ASSERT_TRUE(d);
    EXPECT_EQ(_find_app_update(d), c.offer);
  }
  // A missing document gives no offer.
  EXPECT_FALSE(_find_app_update(std::nullopt));
}

// Devices are matched by exact name, and the first one in document order wins. gcn and gcn2 share
// a name, and gcn2's family would offer 9.0. The address is the family's base with trailing
// slashes trimmed, one "/", and the pattern with its leading slash dropped, with {device_id},
// {family_id} and {version} filled in. Here that gives "files/" + "gcn-gc-1.12.0.bin". Versions
// sort by key, not by document order: 1.11.0, 1.9.0, 1.12.0 in the document become 1.9.0, 1.11.0,
// 1.12.0.
TEST(UpdateManifest, FirmwareOffers) {
  const std::string devices = R"("devices":{"gcn":{"name":"GC Adapter","family_id":"gc"},
                                            "gcn2":{"name":"GC Adapter","family_id":"other"},
                                            "":{"name":"Nameless","family_id":"gc"},
                                            "num":{"name":"Numbered","family_id":7},
                                            "bad":"x"})";
  const std::string families = R"("firmware_families":{
      "gc":{"versions":{"1.11.0":{"changelog":["fix"]},"1.9.0":{},"1.12.0":{"changelog":["new"]}},
            "page_url":"https://fw.invalid/gc","download_base_url":"https://fw.invalid/files///",
            "filename_format":"/{device_id}-{family_id}-{version}.bin"},
      "7":{"versions":{"2":{}}},
      "other":{"versions":{"9.0":{}}}})";
  // The entry "bad" is not an object and is passed over, so the other devices are still found.
  const auto d = doc("{" + devices + "," + families + "}");
  ASSERT_TRUE(d);
  const struct {
    const char* name;
    std::string device, version;
    std::optional<Json> offer;
  } cases[] = {
      {"first device of that name, newer versions oldest first", "GC Adapter", "1.10.0",
       Json{{"device", "GC Adapter"},
            {"version", "1.12.0"},
            {"url", "https://fw.invalid/files/gcn-gc-1.12.0.bin"},
            {"page_url", "https://fw.invalid/gc"},
            {"changelog", pairs({{"1.11.0", {"fix"}}, {"1.12.0", {"new"}}})}}},
      {"a version with no leading digits is older than all", "GC Adapter", "beta",
       Json{{"device", "GC Adapter"},
            {"version", "1.12.0"},
            {"url", "https://fw.invalid/files/gcn-gc-1.12.0.bin"},
            {"page_url", "https://fw.invalid/gc"},
            {"changelog", pairs({{"1.9.0", {}}, {"1.11.0", {"fix"}}, {"1.12.0", {"new"}}})}}},
      {"up to date", "GC Adapter", "V1.12.0", std::nullopt},
      {"empty device id gives no address", "Nameless", "1.0",
       Json{{"device", "Nameless"},
            {"version", "1.12.0"},
            {"url", ""},
            {"page_url", "https://fw.invalid/gc"},
            {"changelog", pairs({{"1.9.0", {}}, {"1.11.0", {"fix"}}, {"1.12.0", {"new"}}})}}},
      {"a numeric family id selects by its digits", "Numbered", "1",
       Json{{"device", "Numbered"}, {"version", "2"}, {"url", ""}, {"page_url", ""}, {"changelog", pairs({{"2", {}}})}}},
      {"names compare exactly", "gc adapter", "1.0", std::nullopt},
      {"unknown device", "Other", "1.0", std::nullopt},
      {"empty name", "", "1.0", std::nullopt},
      {"empty version", "GC Adapter", "", std::nullopt},
  };
  // "beta" parses to an empty key, yet the empty version text is refused outright, so the two
  // cases differ.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_find_fw_update(d, c.device, c.version), c.offer);
  }
  // Each of these gives no offer: devices not an object, no firmware_families, a family that is
  // not an object, and no document at all.
  EXPECT_FALSE(_find_fw_update(doc(R"({"devices":[],"firmware_families":{}})"), "GC Adapter", "1"));
  EXPECT_FALSE(_find_fw_update(doc(R"({"devices":{"a":{"name":"A","family_id":"f"}}})"), "A", "1"));
  EXPECT_FALSE(_find_fw_update(doc(R"({"devices":{"a":{"name":"A","family_id":"f"}},"firmware_families":{"f":3}})"),
                               "A", "1"));
  EXPECT_FALSE(_find_fw_update(std::nullopt, "A", "1"));
}

// A file name pattern full of placeholders would make an address many times the size of
// the manifest (a megabyte of manifest, gigabytes of address): past the cap the address
// counts as absent, and the offer stays.
TEST(UpdateManifest, AddressesPastTheLengthCapCountAsAbsent) {
  const std::string base = "https://d.invalid";
  // The manifest is built as JSON, dumped and read again through doc, so the address goes the same
  // way as a fetched manifest.
  const auto app_address = [&](const std::string& pattern, const std::string& version) {
    const Json m = {{"apps",
                     {{"tavrel",
                       {{"versions", {{version, Json::object()}}},
                        {"download_base_url", base},
                        {"filename_format", pattern}}}}}};
    const auto offer = _find_app_update(doc(m.dump()));
    EXPECT_TRUE(offer);
    // "no offer" differs from the empty text, so a missing offer cannot pass the emptiness checks
    // below; the EXPECT_TRUE above shows the offer stays.
    return offer ? (*offer)["download_url"].get<std::string>() : std::string("no offer");
  };
  // The pattern is sized so that base + "/" + pattern is exactly MAX_ADDRESS_BYTES bytes long; one
  // more byte, as checked next, gives an empty address.
  const std::string fits(MAX_ADDRESS_BYTES - base.size() - 1, 'x');
  EXPECT_EQ(app_address(fits, "2.1"), base + "/" + fits);
  EXPECT_TRUE(app_address(fits + "x", "2.1").empty());
  // A version of 304 bytes repeated 100 times makes an address of about 30400 bytes, which the
  // test expects to be past the cap. Used once, the same version fits.
  const std::string long_version = "2.1." + std::string(300, '9');
  std::string many;
  for (int i = 0; i < 100; ++i) many += "{version}";
  EXPECT_TRUE(app_address(many, long_version).empty());
  EXPECT_EQ(app_address("a-{version}.zip", long_version), base + "/a-" + long_version + ".zip");

  const auto fw_address = [&](const std::string& pattern, const std::string& device_id) {
    const Json m = {{"devices", {{device_id, {{"name", "A"}, {"family_id", "f"}}}}},
                    {"firmware_families",
                     {{"f",
                       {{"versions", {{"2.0", Json::object()}}},
                        {"download_base_url", base},
                        {"filename_format", pattern}}}}}};
    const auto offer = _find_fw_update(doc(m.dump()), "A", "1.0");
    EXPECT_TRUE(offer);
    return offer ? (*offer)["url"].get<std::string>() : std::string("no offer");
  };
  std::string many_ids;
  for (int i = 0; i < 100; ++i) many_ids += "{device_id}{family_id}";
  // 100 copies of a 300-byte device id plus the one-byte family id "f" make about 30100 bytes,
  // past the cap as well.
  EXPECT_TRUE(fw_address(many_ids, std::string(300, 'd')).empty());
  // Both leading slashes of the firmware pattern are dropped, so only the one "/" after the base
  // remains.
  EXPECT_EQ(fw_address("//{device_id}-{version}.bin", "gc"), base + "/gc-2.0.bin");
}

}  // namespace
}  // namespace tavrel::testing
