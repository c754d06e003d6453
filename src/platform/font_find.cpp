/*
 * Looks up installed font files through fontconfig. A one-time scan lists every face and keeps,
 * per normalised family name, the face closest to regular weight, upright slant and normal width,
 * with ties broken by path; family lookups then try each name of a comma-separated list against
 * that index. The default face comes from fontconfig's own sans-serif match, also computed once,
 * with two fixed DejaVu paths tried when fontconfig yields nothing.
 */
#include "platform/font_find.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include <fontconfig/fontconfig.h>

namespace tavrel {

namespace {

// ASCII letters and digits are kept lower-cased and every byte of 0x80 or above is kept as is, so
// "Segoe UI" and "segoe-ui" both give "segoeui".
std::string norm_family(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c)) out.push_back(static_cast<char>(std::tolower(c)));
    else if (c >= 0x80) out.push_back(static_cast<char>(c));  // keep non-ASCII names comparable
  }
  return out;
}

struct Candidate {
  FontFile file;
  // INT_MAX, so the first real face seen for a family always replaces the empty entry that
  // index[key] creates.
  int score = INT_MAX;  // distance from regular upright normal width
};

// Family (normalised) -> its most regular face. Built once: the installed fonts do
// not change under a running program often enough to be worth a rescan.
const std::map<std::string, Candidate>& family_index() {
  // call_once runs the scan only once even when several threads ask at the same time; a failed
  // FcInit leaves the index empty for the rest of the run.
  static std::once_flag once;
  static std::map<std::string, Candidate> index;
  std::call_once(once, [] {
    if (FcInit() == FcFalse) return;
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
    FcFontSet* set = (pat && os) ? FcFontList(nullptr, pat, os) : nullptr;
    if (set != nullptr) {
      for (int i = 0; i < set->nfont; ++i) {
        FcPattern* f = set->fonts[i];
        FcChar8* file = nullptr;
        if (FcPatternGetString(f, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) continue;
        int index_in_file = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
        FcPatternGetInteger(f, FC_INDEX, 0, &index_in_file);
        FcPatternGetInteger(f, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(f, FC_SLANT, 0, &slant);
        FcPatternGetInteger(f, FC_WIDTH, 0, &width);
        // Weight counts four times, any slant adds 1000, width once: a face 120 weight units from
        // regular scores 480, so a heavy upright face still beats a regular italic one.
        const int score = std::abs(weight - FC_WEIGHT_REGULAR) * 4 + (slant != FC_SLANT_ROMAN ? 1000 : 0) +
                          std::abs(width - FC_WIDTH_NORMAL);
        FcChar8* fam = nullptr;
        // A face is entered under each of its family names and competes separately in each.
        for (int k = 0; FcPatternGetString(f, FC_FAMILY, k, &fam) == FcResultMatch; ++k) {
          const std::string key = norm_family(reinterpret_cast<const char*>(fam));
          auto& best = index[key];
          const std::string path = reinterpret_cast<const char*>(file);
          // Equal scores go to the lexically smaller path, so the result does not depend on
          // fontconfig's listing order.
          if (score < best.score || (score == best.score && path < best.file.path)) {
            best = Candidate{FontFile{path, index_in_file}, score};
          }
        }
      }
      FcFontSetDestroy(set);
    }
    if (os) FcObjectSetDestroy(os);
    if (pat) FcPatternDestroy(pat);
  });
  return index;
}

}  // namespace

std::optional<FontFile> find_font_family(std::string_view families) {
  const auto& index = family_index();
  std::size_t start = 0;
  // The <= tests a last piece even when it is empty; with "Segoe UI, Tahoma" the keys are
  // "segoeui" and then "tahoma", and empty keys are skipped.
  while (start <= families.size()) {
    std::size_t comma = families.find(',', start);
    if (comma == std::string_view::npos) comma = families.size();
    const std::string key = norm_family(families.substr(start, comma - start));
    if (!key.empty()) {
      auto it = index.find(key);
      if (it != index.end()) return it->second.file;
    }
    start = comma + 1;
  }
  return std::nullopt;
}

std::optional<FontFile> default_font_file() {
  static std::once_flag once;
  static std::optional<FontFile> result;
  std::call_once(once, [] {
    if (FcInit() != FcFalse) {
      // The pattern goes through the configured and default substitutions before FcFontMatch, so
      // the user's sans-serif alias decides the face.
      FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:style=Regular"));
      if (pat != nullptr) {
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pat, &res);
        if (match != nullptr) {
          FcChar8* file = nullptr;
          int idx = 0;
          if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
            FcPatternGetInteger(match, FC_INDEX, 0, &idx);
            result = FontFile{reinterpret_cast<const char*>(file), idx};
          }
          FcPatternDestroy(match);
        }
        FcPatternDestroy(pat);
      }
    }
    // Only existence is tested, by opening for reading; a fallback always gets face index 0.
    if (!result) {
      static const char* const fallbacks[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                              "/usr/share/fonts/TTF/DejaVuSans.ttf"};
      for (const char* p : fallbacks) {
        if (FILE* f = std::fopen(p, "rb")) {
          std::fclose(f);
          result = FontFile{p, 0};
          break;
        }
      }
    }
  });
  return result;
}

}  // namespace tavrel
