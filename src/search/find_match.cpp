// The matcher of Find's scan. It looks at the records' bytes where they lie in a block
// read from the file: nothing is copied or formatted for a field that is compared as
// stored. A block is first searched for the text's rarest characters at once, with
// the CPU's vector instructions (which characters are rarest is counted in the table's
// own first block); only where they stand at their distances inside the searched
// fields and the whole text stands there, or where a stored date could show the text,
// is a record compared field by field.
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "screen/value_display.h"
#include "search/find.h"

namespace {

// How rare a character is likely to be in table data: blanks pad every field, digits
// and small letters fill most values (in the order of their frequency in text),
// capitals fewer, punctuation and other bytes least.
int rarity(uint8_t ch) {
  static const char LETTERS_BY_FREQUENCY[] = "etaoinsrhldcumfpgwybvkxjqz";
  if (ch == ' ') return 0;
  if (ch >= '0' && ch <= '9') return 10;
  const uint8_t lower = ch >= 'A' && ch <= 'Z' ? uint8_t(ch - 'A' + 'a') : ch;
  if (lower >= 'a' && lower <= 'z') {
    const int rank = int(strchr(LETTERS_BY_FREQUENCY, lower) - LETTERS_BY_FREQUENCY);
    return (ch == lower ? 20 : 50) + rank;
  }
  if (ch < 0x80) return 80;
  return 90;
}

// The places in text of its rarest character and of the rarest at another place.
void pick_anchors(const char *text, size_t text_length, size_t *first, size_t *second) {
  size_t best = 0;
  for (size_t i = 1; i < text_length; ++i) {
    if (rarity(uint8_t(text[i])) > rarity(uint8_t(text[best]))) best = i;
  }
  size_t next = best;
  for (size_t i = 0; i < text_length; ++i) {
    if (i == best) continue;
    if (next == best || rarity(uint8_t(text[i])) > rarity(uint8_t(text[next]))) next = i;
  }
  *first = best < next ? best : next;
  *second = best < next ? next : best;
}

// Whether the text stands at bytes (which hold at least its length), in either case
// where case is ignored.
bool text_stands(const FindScan *scan, const uint8_t *bytes) {
  if (!scan->ignore_case) return memcmp(bytes, scan->text, scan->text_length) == 0;
  for (size_t i = 0; i < scan->text_length; ++i) {
    if (scan->fold[bytes[i]] != scan->folded_text[i]) return false;
  }
  return true;
}

// The first place of the text in bytes[0..length), or null. The character at anchor
// (a rare one of the text) is looked for with memchr, which scans many bytes at a
// time, and only where it occurs is the whole text compared; where case is ignored,
// each place's anchor byte is looked at as its letter.
const uint8_t *find_text(const FindScan *scan, const uint8_t *bytes, size_t length) {
  const size_t text_length = scan->text_length;
  const size_t anchor = scan->anchor;
  if (text_length == 0) return bytes;
  if (text_length > length) return nullptr;
  // Where the anchor character lies for the first and for the last possible hit.
  const uint8_t *p = bytes + anchor;
  const uint8_t *last = bytes + (length - text_length) + anchor;
  if (scan->ignore_case) {
    const uint8_t key = scan->folded_text[anchor];
    for (; p <= last; ++p) {
      if (scan->fold[*p] == key && text_stands(scan, p - anchor)) return p - anchor;
    }
    return nullptr;
  }
  const uint8_t key = static_cast<uint8_t>(scan->text[anchor]);
  while (p <= last) {
    p = static_cast<const uint8_t *>(memchr(p, key, static_cast<size_t>(last - p) + 1));
    if (p == nullptr) return nullptr;
    if (memcmp(p - anchor, scan->text, text_length) == 0) return p - anchor;
    ++p;
  }
  return nullptr;
}

const uint8_t *find_text_in(const FindScan *scan, const char *bytes, size_t length) {
  return find_text(scan, reinterpret_cast<const uint8_t *>(bytes), length);
}

// Whether every character of the text is one a date's display form holds.
bool only_date_characters(const FindScan *scan) {
  for (size_t i = 0; i < scan->text_length; ++i) {
    bool found = false;
    for (const char *c = DATE_DISPLAY_CHARACTERS; *c && !found; ++c)
      found = scan->fold[uint8_t(*c)] == scan->folded_text[i];
    if (!found) return false;
  }
  return true;
}

bool is_digit(uint8_t ch) { return ch >= '0' && ch <= '9'; }

// The two display forms of a stored date "CCYYMMDD" as format_date_display builds
// them: 'd' is a digit, taken from the stored place that PLACES gives for it.
struct DateForm {
  const char *shape;
  uint8_t places[18];
  bool twentieth_century;  // shown so only for the years 1900 to 1999
};
const DateForm DATE_FORMS[] = {
    {"dd/dd/dd (Y/M/D)", {2, 3, 0, 4, 5, 0, 6, 7}, true},
    {"dddd/dd/dd (Y/M/D)", {0, 1, 2, 3, 0, 4, 5, 0, 6, 7}, false},
};

// Every place of every form where text can stand, as the stored digits it needs.
void prepare_date_rules(FindScan *scan) {
  const size_t m = scan->text_length;
  scan->date_rule_count = 0;
  for (const DateForm &form : DATE_FORMS) {
    const size_t form_length = strlen(form.shape);
    for (size_t k = 0; k + m <= form_length; ++k) {
      uint8_t mask[8] = {}, value[8] = {};
      bool fits = true;
      for (size_t i = 0; i < m && fits; ++i) {
        const uint8_t want = scan->folded_text[i];
        const char shape = form.shape[k + i];
        if (shape != 'd') {
          fits = want == scan->fold[uint8_t(shape)];
        } else if (!is_digit(want)) {
          fits = false;
        } else {
          mask[form.places[k + i]] = 0xFF;
          value[form.places[k + i]] = want;
        }
      }
      if (!fits) continue;
      if (form.twentieth_century) {
        mask[0] = mask[1] = 0xFF;
        value[0] = '1';
        value[1] = '9';
      }
      FindDateRule &rule = scan->date_rules[scan->date_rule_count++];
      memcpy(&rule.mask, mask, sizeof mask);
      memcpy(&rule.value, value, sizeof value);
    }
  }
  // The bytes every rule asks for, each with the same value in all of them.
  uint8_t mask[8] = {}, value[8] = {};
  for (int b = 0; b < 8 && scan->date_rule_count > 0; ++b) {
    uint8_t rule_mask[8], rule_value[8];
    memcpy(rule_mask, &scan->date_rules[0].mask, 8);
    memcpy(rule_value, &scan->date_rules[0].value, 8);
    bool shared = rule_mask[b] == 0xFF;
    for (int k = 1; k < scan->date_rule_count && shared; ++k) {
      uint8_t other_mask[8], other_value[8];
      memcpy(other_mask, &scan->date_rules[k].mask, 8);
      memcpy(other_value, &scan->date_rules[k].value, 8);
      shared = other_mask[b] == 0xFF && other_value[b] == rule_value[b];
    }
    if (!shared) continue;
    mask[b] = 0xFF;
    value[b] = rule_value[b];
  }
  memcpy(&scan->date_common.mask, mask, sizeof mask);
  memcpy(&scan->date_common.value, value, sizeof value);
  static const char BLANK_DATE[] = "  /  /  ";
  scan->blank_date_matches = find_text_in(scan, BLANK_DATE, sizeof BLANK_DATE - 1) != nullptr;
}

// Whether a date field of the record could show the text in a date's display form:
// only then is it formatted. A text in the stored bytes as they stand is found by the
// block's filter.
inline bool rules_hold(const FindScan *scan, uint64_t stored) {
  if ((stored & scan->date_common.mask) != scan->date_common.value) return false;
  for (int k = 0; k < scan->date_rule_count; ++k) {
    if ((stored & scan->date_rules[k].mask) == scan->date_rules[k].value) return true;
  }
  return false;
}

bool date_could_match(const FindScan *scan, const uint8_t *record) {
  if (scan->single_date_place != UINT32_MAX) {
    uint64_t stored;
    memcpy(&stored, record + scan->single_date_place, sizeof stored);
    return rules_hold(scan, stored);
  }
  for (int d = 0; d < scan->date_field_count; ++d) {
    const FindScanField &field = scan->fields[scan->date_fields[d]];
    const uint8_t *bytes = record + field.place;
    if (scan->blank_date_matches && (field.length == 0 || bytes[0] == ' ' || bytes[0] == 0)) return true;
    if (field.length < 8) continue;
    uint64_t stored;
    memcpy(&stored, bytes, sizeof stored);
    if (rules_hold(scan, stored)) return true;
  }
  return false;
}

// The first record from from up to to - 1 whose date could show the text, or to.
uint32_t next_date_record(const FindScan *scan, const uint8_t *block, uint32_t from, uint32_t to) {
  const size_t length = scan->record_length;
  uint32_t q = from;
  if (scan->single_date_place != UINT32_MAX) {
    // One date field: its stored bytes of four records at a time against the bytes
    // every rule asks for, and the rules themselves only where those stand.
    const uint64_t mask = scan->date_common.mask, value = scan->date_common.value;
    const uint8_t *dates = block + scan->single_date_place + size_t(q) * length;
    for (; q + 4 <= to; q += 4, dates += 4 * length) {
      uint64_t a, b, c, d;
      memcpy(&a, dates, sizeof a);
      memcpy(&b, dates + length, sizeof b);
      memcpy(&c, dates + 2 * length, sizeof c);
      memcpy(&d, dates + 3 * length, sizeof d);
      if ((((a & mask) ^ value) != 0) & (((b & mask) ^ value) != 0) & (((c & mask) ^ value) != 0) &
          (((d & mask) ^ value) != 0))
        continue;
      if (rules_hold(scan, a)) return q;
      if (rules_hold(scan, b)) return q + 1;
      if (rules_hold(scan, c)) return q + 2;
      if (rules_hold(scan, d)) return q + 3;
    }
  }
  for (; q < to; ++q) {
    if (date_could_match(scan, block + size_t(q) * length)) return q;
  }
  return to;
}

// Whether byte is the anchor's (either of its two bytes).
inline bool anchor_holds(const FindScan *scan, int k, uint8_t byte) {
  return byte == scan->anchor_bytes[k][0] || byte == scan->anchor_bytes[k][1];
}

// Whether every anchor stands at place p of the bytes.
bool anchors_stand(const FindScan *scan, const uint8_t *bytes, size_t p) {
  for (int k = 0; k < scan->anchor_count; ++k) {
    if (!anchor_holds(scan, k, bytes[p + scan->anchors[k]])) return false;
  }
  return true;
}

// Whether the text's eight bytes from its window place stand at place p of the bytes
// (which hold the text's length from p).
inline bool window_stands(const FindScan *scan, const uint8_t *bytes, size_t p) {
  uint64_t word;
  memcpy(&word, bytes + p + scan->window_place, sizeof word);
  return (word & scan->window_mask) == scan->window;
}

// Whether the text may stand at place p of the bytes: its window where it has one,
// else its anchors.
inline bool place_may_hold(const FindScan *scan, const uint8_t *bytes, size_t p) {
  return scan->windowed ? window_stands(scan, bytes, p) : anchors_stand(scan, bytes, p);
}

// The window from place on (a text of eight bytes or more). Where case is ignored,
// the bits in which a byte's other cases differ from it are left out of the compare.
void set_window(FindScan *scan, size_t place) {
  scan->windowed = scan->text_length >= 8;
  if (!scan->windowed) return;
  if (place > scan->text_length - 8) place = scan->text_length - 8;
  scan->window_place = uint32_t(place);
  uint8_t mask[8], value[8];
  for (size_t i = 0; i < 8; ++i) {
    const uint8_t byte = uint8_t(scan->text[place + i]);
    uint8_t differ = 0;
    for (int other = 0; scan->ignore_case && other < 256; ++other)
      if (scan->fold[other] == scan->fold[byte]) differ |= uint8_t(other ^ byte);
    mask[i] = uint8_t(~differ);
    value[i] = byte & mask[i];
  }
  memcpy(&scan->window_mask, mask, sizeof mask);
  memcpy(&scan->window, value, sizeof value);
}

size_t scalar_candidate(const FindScan *scan, const uint8_t *block, size_t from, size_t end) {
  const uint8_t *a = block + scan->anchors[0];
  const uint8_t one = scan->anchor_bytes[0][0], other = scan->anchor_bytes[0][1];
  for (size_t p = from; p < end; ++p) {
    if (a[p] != one && a[p] != other) continue;
    int k = 1;
    while (k < scan->anchor_count && anchor_holds(scan, k, block[p + scan->anchors[k]])) ++k;
    if (k == scan->anchor_count) return p;
  }
  return end;
}

#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define FIND_VECTOR_FILTER 1

// 32 bytes at a time through the compiler's vector types: one compare per anchor (two
// where case is ignored), and the lanes of the result read as four 64-bit words,
// whose lowest set byte is the first place found. Built for AVX2 and for the CPU's
// baseline, the right one chosen when the program starts.
typedef uint8_t Bytes32 __attribute__((vector_size(32)));
typedef uint64_t Words4 __attribute__((vector_size(32)));

struct VectorAnchors {
  const uint8_t *at[FIND_ANCHORS];  // the block's bytes seen from each anchor's place
  Bytes32 want[FIND_ANCHORS][2];
  int count;
};

inline __attribute__((always_inline)) void vector_anchors(const FindScan *scan, const uint8_t *block,
                                                          VectorAnchors *v) {
  v->count = scan->anchor_count;
  // Every slot is set, those past count to the block's start and no byte, so that a
  // filter compiled for more anchors than the text has never reads an unset one.
  for (int k = 0; k < FIND_ANCHORS; ++k) {
    const bool used = k < v->count;
    v->at[k] = block + (used ? scan->anchors[k] : 0);
    memset(&v->want[k][0], used ? scan->anchor_bytes[k][0] : 0, sizeof v->want[k][0]);
    memset(&v->want[k][1], used ? scan->anchor_bytes[k][1] : 0, sizeof v->want[k][1]);
  }
}

// The lanes of 32 bytes from place p where anchor k stands.
// (The vectors go by reference: a vector passed by value in code built for the
// baseline would change the calling convention.)
template <bool FOLD>
inline __attribute__((always_inline)) void lanes_of(const VectorAnchors &v, int k, size_t p, Bytes32 &lanes) {
  Bytes32 bytes;
  memcpy(&bytes, v.at[k] + p, 32);
  if (FOLD)
    lanes = reinterpret_cast<Bytes32>((bytes == v.want[k][0]) | (bytes == v.want[k][1]));
  else
    lanes = reinterpret_cast<Bytes32>(bytes == v.want[k][0]);
}

inline __attribute__((always_inline)) bool any_lane(const Bytes32 &lanes) {
  const Words4 words = reinterpret_cast<Words4>(lanes);
  return (words[0] | words[1] | words[2] | words[3]) != 0;
}

inline __attribute__((always_inline)) size_t first_lane(const Bytes32 &lanes) {
  const Words4 words = reinterpret_cast<Words4>(lanes);
  for (int w = 0; w < 4; ++w) {
    if (words[w] != 0) return size_t(w) * 8 + size_t(__builtin_ctzll(words[w])) / 8;
  }
  return 32;
}

// The lanes where every anchor stands.
template <bool FOLD>
inline __attribute__((always_inline)) void all_lanes(const VectorAnchors &v, size_t p, Bytes32 &lanes) {
  lanes_of<FOLD>(v, 0, p, lanes);
  for (int k = 1; k < v.count; ++k) {
    Bytes32 more;
    lanes_of<FOLD>(v, k, p, more);
    lanes &= more;
  }
}

// The first FAST anchors are looked for four vectors a turn, tested together (taking
// the test out of a vector costs as much as the compares); all anchors only in the
// rare turn where those stand.
template <bool FOLD, int FAST>
inline __attribute__((always_inline)) size_t vector_scan(const FindScan *scan, const uint8_t *block,
                                                         size_t from, size_t end) {
  VectorAnchors v;
  vector_anchors(scan, block, &v);
  size_t p = from;
  for (; p + 128 <= end; p += 128) {
    Bytes32 fast[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      lanes_of<FOLD>(v, 0, p + size_t(k) * 32, fast[k]);
      for (int a = 1; a < FAST; ++a) {
        Bytes32 more;
        lanes_of<FOLD>(v, a, p + size_t(k) * 32, more);
        fast[k] &= more;
      }
    }
    Bytes32 any = (fast[0] | fast[1]) | (fast[2] | fast[3]);
    if (!any_lane(any)) continue;
    // The other anchors only where the first ones stand.
    for (int k = 0; k < 4; ++k) {
      if (!any_lane(fast[k])) continue;
      Bytes32 lanes = fast[k];
      for (int a = FAST; a < v.count; ++a) {
        Bytes32 more;
        lanes_of<FOLD>(v, a, p + size_t(k) * 32, more);
        lanes &= more;
      }
      if (any_lane(lanes)) return p + size_t(k) * 32 + first_lane(lanes);
    }
  }
  for (; p + 32 <= end; p += 32) {
    Bytes32 lanes;
    all_lanes<FOLD>(v, p, lanes);
    if (any_lane(lanes)) return p + first_lane(lanes);
  }
  return scalar_candidate(scan, block, p, end);
}

#if defined(__x86_64__) && !defined(__clang__)
#define FIND_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define FIND_CLONES
#endif

FIND_CLONES size_t vector_exact_1(const FindScan *scan, const uint8_t *block, size_t from, size_t end) {
  return vector_scan<false, 1>(scan, block, from, end);
}
FIND_CLONES size_t vector_exact_2(const FindScan *scan, const uint8_t *block, size_t from, size_t end) {
  return vector_scan<false, 2>(scan, block, from, end);
}
FIND_CLONES size_t vector_exact_3(const FindScan *scan, const uint8_t *block, size_t from, size_t end) {
  return vector_scan<false, 3>(scan, block, from, end);
}
FIND_CLONES size_t vector_folded_3(const FindScan *scan, const uint8_t *block, size_t from, size_t end) {
  return vector_scan<true, 3>(scan, block, from, end);
}
FIND_CLONES size_t vector_folded_1(const FindScan *scan, const uint8_t *block, size_t from, size_t end) {
  return vector_scan<true, 1>(scan, block, from, end);
}
FIND_CLONES size_t vector_folded_2(const FindScan *scan, const uint8_t *block, size_t from, size_t end) {
  return vector_scan<true, 2>(scan, block, from, end);
}

#if defined(__x86_64__)
#define FIND_AVX2_FILTER 1

// The same filter written for AVX2 itself: a turn's four vectors are tested with one
// instruction and a place found is read from a mask of bits, where the portable
// vectors above take the test out lane by lane and keep each vector on the stack.
template <bool FOLD>
__attribute__((target("avx2"), always_inline)) inline __m256i avx2_lanes(const uint8_t *at, __m256i one,
                                                                         __m256i other) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
  if (FOLD) return _mm256_or_si256(_mm256_cmpeq_epi8(bytes, one), _mm256_cmpeq_epi8(bytes, other));
  return _mm256_cmpeq_epi8(bytes, one);
}

template <bool FOLD, int FAST>
__attribute__((target("avx2"))) size_t avx2_scan(const FindScan *scan, const uint8_t *block, size_t from,
                                                 size_t end) {
  const int count = scan->anchor_count;
  const uint8_t *at[FIND_ANCHORS];
  __m256i one[FIND_ANCHORS], other[FIND_ANCHORS];
  for (int k = 0; k < FIND_ANCHORS; ++k) {
    const int a = k < count ? k : 0;
    at[k] = block + scan->anchors[a];
    one[k] = _mm256_set1_epi8(char(scan->anchor_bytes[a][0]));
    other[k] = _mm256_set1_epi8(char(scan->anchor_bytes[a][1]));
  }
  // The lanes of 32 bytes from place q where every anchor stands, as bits.
  const auto all_bits = [&](size_t q) __attribute__((target("avx2"))) {
    __m256i lanes = avx2_lanes<FOLD>(at[0] + q, one[0], other[0]);
    for (int a = 1; a < count; ++a)
      lanes = _mm256_and_si256(lanes, avx2_lanes<FOLD>(at[a] + q, one[a], other[a]));
    return uint32_t(_mm256_movemask_epi8(lanes));
  };
  size_t p = from;
  for (; p + 128 <= end; p += 128) {
    __m256i any = _mm256_setzero_si256();
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const size_t q = p + size_t(k) * 32;
      __m256i lanes = avx2_lanes<FOLD>(at[0] + q, one[0], other[0]);
      for (int a = 1; a < FAST; ++a)
        lanes = _mm256_and_si256(lanes, avx2_lanes<FOLD>(at[a] + q, one[a], other[a]));
      any = _mm256_or_si256(any, lanes);
    }
    if (_mm256_testz_si256(any, any)) continue;
    // The rare turn where the first anchors stand: all of them, vector by vector.
    for (int k = 0; k < 4; ++k) {
      const uint32_t bits = all_bits(p + size_t(k) * 32);
      if (bits != 0) return p + size_t(k) * 32 + size_t(__builtin_ctz(bits));
    }
  }
  for (; p + 32 <= end; p += 32) {
    const uint32_t bits = all_bits(p);
    if (bits != 0) return p + size_t(__builtin_ctz(bits));
  }
  return scalar_candidate(scan, block, p, end);
}

// And for AVX-512: 64 bytes a load. A turn of 128 bytes tests its fast anchors at once,
// each anchor's bytes less its own or'd together (zero where all of them stand), with
// one compare into a mask, which costs more than the loads and bit operations; the
// other anchors are compared only in the lanes where those stand (the mask of one
// compare is the next one's lanes). The turns are laid so that the leading anchor's
// loads are aligned (a load across two cache lines costs about two): the places before
// the first such turn are looked at once, unaligned, and the last places in loads
// masked to them.
template <bool FOLD>
__attribute__((target("avx512bw"), always_inline)) inline __mmask64 avx512_lanes(const uint8_t *at,
                                                                                 __m512i one, __m512i other,
                                                                                 __mmask64 within) {
  const __m512i bytes = _mm512_loadu_si512(at);
  if (FOLD)
    return _mm512_mask_cmpeq_epi8_mask(within, bytes, one) |
           _mm512_mask_cmpeq_epi8_mask(within, bytes, other);
  return _mm512_mask_cmpeq_epi8_mask(within, bytes, one);
}

// The same for the lanes of within only, loading no byte outside them.
template <bool FOLD>
__attribute__((target("avx512bw"), always_inline)) inline __mmask64 avx512_lanes_masked(const uint8_t *at,
                                                                                        __m512i one,
                                                                                        __m512i other,
                                                                                        __mmask64 within) {
  const __m512i bytes = _mm512_maskz_loadu_epi8(within, at);
  if (FOLD)
    return _mm512_mask_cmpeq_epi8_mask(within, bytes, one) |
           _mm512_mask_cmpeq_epi8_mask(within, bytes, other);
  return _mm512_mask_cmpeq_epi8_mask(within, bytes, one);
}

// 64 bytes less the anchor's byte, lane by lane: zero where it stands (where case is
// ignored, the smaller of the two differences).
template <bool FOLD>
__attribute__((target("avx512bw"), always_inline)) inline __m512i avx512_unlike_bytes(__m512i bytes,
                                                                                      __m512i one,
                                                                                      __m512i other) {
  if (FOLD) return _mm512_min_epu8(_mm512_xor_si512(bytes, one), _mm512_xor_si512(bytes, other));
  return _mm512_xor_si512(bytes, one);
}

template <bool FOLD>
__attribute__((target("avx512bw"), always_inline)) inline __m512i avx512_unlike(const uint8_t *at,
                                                                                __m512i one, __m512i other) {
  return avx512_unlike_bytes<FOLD>(_mm512_loadu_si512(at), one, other);
}

// The anchors as an AVX-512 filter compares them: the fast ones first, the one of them
// at the smallest place leading (its loads are the aligned ones), and where the third
// is taken from the leading one's loads, the one at the largest place third.
struct Avx512Anchors {
  const uint8_t *at[FIND_ANCHORS];
  __m512i one[FIND_ANCHORS];
  __m512i other[FIND_ANCHORS];
};

// The first place of a turn of 128 bytes from p where the fast anchors stand (the
// zero lanes of low and high) and the others too, or 128.
template <bool FOLD, int FAST>
__attribute__((target("avx512bw"), always_inline)) inline size_t avx512_turn_place(const Avx512Anchors &v,
                                                                                   int count, size_t p,
                                                                                   __m512i low,
                                                                                   __m512i high) {
  __mmask64 first = _mm512_testn_epi8_mask(low, low), second = _mm512_testn_epi8_mask(high, high);
  for (int a = FAST; a < count; ++a) {
    first = avx512_lanes<FOLD>(v.at[a] + p, v.one[a], v.other[a], first);
    second = avx512_lanes<FOLD>(v.at[a] + p + 64, v.one[a], v.other[a], second);
  }
  if (first != 0) return size_t(__builtin_ctzll(uint64_t(first)));
  if (second != 0) return 64 + size_t(__builtin_ctzll(uint64_t(second)));
  return 128;
}

// The turns of 128 bytes from p on, for three fast anchors less than 64 bytes apart:
// the third one's bytes are taken from the leading one's loads with a byte permute
// rather than loaded again (a load less, in a loop whose loads cost most; a second
// one taken so costs more than its load). Returns the first place where every anchor
// stands, with *found set, or the place past the last turn it can take (each reads
// the leading anchor's next 64 bytes too).
template <bool FOLD>
__attribute__((target("avx512bw,avx512vbmi"))) size_t avx512_shifted_turns(const Avx512Anchors &v, int count,
                                                                           size_t p, size_t end,
                                                                           bool *found) {
  // Byte i of the third anchor's 64 is byte i + shift of the leading anchor's 128 from
  // the same place.
  const __m512i shift = _mm512_add_epi8(
      _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42,
                      41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20,
                      19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
      _mm512_set1_epi8(char(v.at[2] - v.at[0])));
  // Each in a local of its own, so that the loop keeps them in registers.
  const uint8_t *const lead = v.at[0], *const middle = v.at[1];
  const __m512i lead_one = v.one[0], lead_other = v.other[0];
  const __m512i middle_one = v.one[1], middle_other = v.other[1];
  const __m512i third_one = v.one[2], third_other = v.other[2];
  __m512i first = _mm512_loadu_si512(lead + p);
  for (; p + 192 <= end; p += 128) {
    const __m512i second = _mm512_loadu_si512(lead + p + 64);
    const __m512i third = _mm512_loadu_si512(lead + p + 128);
    __m512i low = avx512_unlike_bytes<FOLD>(first, lead_one, lead_other);
    __m512i high = avx512_unlike_bytes<FOLD>(second, lead_one, lead_other);
    low = _mm512_or_si512(low, avx512_unlike<FOLD>(middle + p, middle_one, middle_other));
    high = _mm512_or_si512(high, avx512_unlike<FOLD>(middle + p + 64, middle_one, middle_other));
    low = _mm512_or_si512(low, avx512_unlike_bytes<FOLD>(_mm512_permutex2var_epi8(first, shift, second),
                                                         third_one, third_other));
    high = _mm512_or_si512(high, avx512_unlike_bytes<FOLD>(_mm512_permutex2var_epi8(second, shift, third),
                                                           third_one, third_other));
    first = third;  // the next turn's first 64 bytes
    const __m512i both = _mm512_min_epu8(low, high);
    if (_mm512_testn_epi8_mask(both, both) == 0) continue;
    const size_t at = avx512_turn_place<FOLD, 3>(v, count, p, low, high);
    if (at < 128) {
      *found = true;
      return p + at;
    }
  }
  *found = false;
  return p;
}

template <bool FOLD, int FAST, bool SHIFT>
__attribute__((target("avx512bw"))) size_t avx512_scan(const FindScan *scan, const uint8_t *block,
                                                       size_t from, size_t end) {
  const int count = scan->anchor_count;
  int order[FIND_ANCHORS];
  for (int k = 0; k < FIND_ANCHORS; ++k) order[k] = k < count ? k : 0;
  for (int k = 1; k < FAST && k < count; ++k) {
    if (scan->anchors[order[k]] < scan->anchors[order[0]]) {
      const int swap = order[0];
      order[0] = order[k];
      order[k] = swap;
    }
  }
  for (int k = 1; SHIFT && k < FAST - 1 && k < count; ++k) {
    if (scan->anchors[order[k]] > scan->anchors[order[FAST - 1]]) {
      const int swap = order[FAST - 1];
      order[FAST - 1] = order[k];
      order[k] = swap;
    }
  }
  Avx512Anchors v;
  for (int k = 0; k < FIND_ANCHORS; ++k) {
    const int a = order[k];
    v.at[k] = block + scan->anchors[a];
    v.one[k] = _mm512_set1_epi8(char(scan->anchor_bytes[a][0]));
    v.other[k] = _mm512_set1_epi8(char(scan->anchor_bytes[a][1]));
  }
  const uint8_t *const *at = v.at;
  const __m512i *one = v.one, *other = v.other;
  // The lanes of 64 bytes from place q where every anchor stands, among within.
  const auto all_bits = [&](size_t q, __mmask64 within) __attribute__((target("avx512bw"))) {
    __mmask64 lanes = avx512_lanes<FOLD>(at[0] + q, one[0], other[0], within);
    for (int a = 1; a < count; ++a) lanes = avx512_lanes<FOLD>(at[a] + q, one[a], other[a], lanes);
    return uint64_t(lanes);
  };
  if (from >= end) return end;
  size_t p = from;
  // The places up to the first whose first anchor's byte begins a cache line.
  const size_t ahead = size_t(-reinterpret_cast<uintptr_t>(at[0] + p)) & 63;
  if (ahead > 0 && p + 64 <= end) {
    const uint64_t bits = all_bits(p, _cvtu64_mask64((uint64_t(1) << ahead) - 1));
    if (bits != 0) return p + size_t(__builtin_ctzll(bits));
    p += ahead;
  }
  if (SHIFT && p + 192 <= end) {
    bool found = false;
    p = avx512_shifted_turns<FOLD>(v, count, p, end, &found);
    if (found) return p;
  }
  for (; p + 128 <= end; p += 128) {
    __m512i low = avx512_unlike<FOLD>(at[0] + p, one[0], other[0]);
    __m512i high = avx512_unlike<FOLD>(at[0] + p + 64, one[0], other[0]);
    for (int a = 1; a < FAST; ++a) {
      low = _mm512_or_si512(low, avx512_unlike<FOLD>(at[a] + p, one[a], other[a]));
      high = _mm512_or_si512(high, avx512_unlike<FOLD>(at[a] + p + 64, one[a], other[a]));
    }
    const __m512i both = _mm512_min_epu8(low, high);
    if (_mm512_testn_epi8_mask(both, both) == 0) continue;
    const size_t place = avx512_turn_place<FOLD, FAST>(v, count, p, low, high);
    if (place < 128) return p + place;
  }
  for (; p + 64 <= end; p += 64) {
    const uint64_t bits = all_bits(p, ~__mmask64(0));
    if (bits != 0) return p + size_t(__builtin_ctzll(bits));
  }
  if (p < end) {
    // The last places: each anchor's load holds just their bytes.
    __mmask64 lanes = _cvtu64_mask64((uint64_t(1) << (end - p)) - 1);
    for (int a = 0; a < count; ++a) lanes = avx512_lanes_masked<FOLD>(at[a] + p, one[a], other[a], lanes);
    if (lanes != 0) return p + size_t(__builtin_ctzll(uint64_t(lanes)));
  }
  return end;
}

// Whether the fast anchors lie within 64 bytes of each other, so that the third of
// them can be taken from the leading one's loads.
bool fast_anchors_near(const FindScan *scan) {
  size_t low = SIZE_MAX, high = 0;
  for (int k = 0; k < scan->fast_anchors && k < scan->anchor_count; ++k) {
    if (scan->anchors[k] < low) low = scan->anchors[k];
    if (scan->anchors[k] > high) high = scan->anchors[k];
  }
  return high - low < 64;
}

template <bool FOLD>
size_t avx512_candidate(const FindScan *scan, const uint8_t *block, size_t from, size_t end) {
  const bool shift = scan->vector_isa == FIND_AVX512_VBMI && fast_anchors_near(scan);
  switch (scan->fast_anchors) {
    case 1: return avx512_scan<FOLD, 1, false>(scan, block, from, end);
    case 2: return avx512_scan<FOLD, 2, false>(scan, block, from, end);
    default:
      return shift ? avx512_scan<FOLD, 3, true>(scan, block, from, end)
                   : avx512_scan<FOLD, 3, false>(scan, block, from, end);
  }
}
#endif

size_t vector_candidate(const FindScan *scan, const uint8_t *block, size_t from, size_t end) {
#ifdef FIND_AVX2_FILTER
  if (scan->vector_isa >= FIND_AVX512)
    return scan->anchors_two_cased ? avx512_candidate<true>(scan, block, from, end)
                                   : avx512_candidate<false>(scan, block, from, end);
  if (scan->vector_isa == FIND_AVX2) {
    switch (scan->fast_anchors) {
      case 1:
        return scan->anchors_two_cased ? avx2_scan<true, 1>(scan, block, from, end)
                                       : avx2_scan<false, 1>(scan, block, from, end);
      case 2:
        return scan->anchors_two_cased ? avx2_scan<true, 2>(scan, block, from, end)
                                       : avx2_scan<false, 2>(scan, block, from, end);
      default:
        return scan->anchors_two_cased ? avx2_scan<true, 3>(scan, block, from, end)
                                       : avx2_scan<false, 3>(scan, block, from, end);
    }
  }
#endif
  switch (scan->fast_anchors) {
    case 1:
      return scan->anchors_two_cased ? vector_folded_1(scan, block, from, end)
                                     : vector_exact_1(scan, block, from, end);
    case 2:
      return scan->anchors_two_cased ? vector_folded_2(scan, block, from, end)
                                     : vector_exact_2(scan, block, from, end);
    default:
      return scan->anchors_two_cased ? vector_folded_3(scan, block, from, end)
                                     : vector_exact_3(scan, block, from, end);
  }
}

// The first record from from up to count - 1 of the block (whole records of length
// bytes) that holds every anchor at one of its places first..last - 1, or count: 32
// places at a time while the bytes looked at lie inside the block.
template <bool FOLD, int FAST>
inline __attribute__((always_inline)) uint32_t vector_records(const FindScan *scan, const uint8_t *block,
                                                              uint32_t from, uint32_t count, size_t first,
                                                              size_t last) {
  VectorAnchors v;
  vector_anchors(scan, block, &v);
  const size_t length = scan->record_length;
  size_t reach = 0;
  for (int k = 0; k < scan->anchor_count; ++k)
    if (scan->anchors[k] > reach) reach = scan->anchors[k];
  const size_t size = size_t(count) * length;
  for (uint32_t r = from; r < count; ++r) {
    const size_t base = size_t(r) * length;
    size_t o = base + first;
    const size_t end = base + last;
    for (; o < end && o + reach + 32 <= size; o += 32) {
      Bytes32 lanes;
      lanes_of<FOLD>(v, 0, o, lanes);
      // The first two anchors filter together; the others only where both stand.
      constexpr int PAIRED = FAST < 2 ? FAST : 2;
      for (int a = 1; a < PAIRED; ++a) {
        Bytes32 more;
        lanes_of<FOLD>(v, a, o, more);
        lanes &= more;
      }
      if (!any_lane(lanes)) continue;
      all_lanes<FOLD>(v, o, lanes);
      // Only the lanes of places before the end count.
      if (any_lane(lanes) && o + first_lane(lanes) < end) return r;
    }
    for (; o < end; ++o) {
      if (anchors_stand(scan, block, o)) return r;
    }
  }
  return count;
}

FIND_CLONES uint32_t records_exact_1(const FindScan *scan, const uint8_t *block, uint32_t from,
                                     uint32_t count, size_t first, size_t last) {
  return vector_records<false, 1>(scan, block, from, count, first, last);
}
FIND_CLONES uint32_t records_exact_2(const FindScan *scan, const uint8_t *block, uint32_t from,
                                     uint32_t count, size_t first, size_t last) {
  return vector_records<false, 2>(scan, block, from, count, first, last);
}
FIND_CLONES uint32_t records_folded_1(const FindScan *scan, const uint8_t *block, uint32_t from,
                                      uint32_t count, size_t first, size_t last) {
  return vector_records<true, 1>(scan, block, from, count, first, last);
}
FIND_CLONES uint32_t records_folded_2(const FindScan *scan, const uint8_t *block, uint32_t from,
                                      uint32_t count, size_t first, size_t last) {
  return vector_records<true, 2>(scan, block, from, count, first, last);
}
#endif

constexpr size_t SCALAR_PLACES = 8;

// The first record from from up to count - 1 that holds every anchor at one of its
// places first..last - 1, or count.
uint32_t next_record_with_anchors(const FindScan *scan, const uint8_t *block, uint32_t from, uint32_t count,
                                  size_t first, size_t last) {
#ifdef FIND_VECTOR_FILTER
  // A few places (a short field) are looked at one by one for less than a vector costs.
  if (scan->vector_filter && last - first > SCALAR_PLACES) {
    if (scan->anchors_two_cased)
      return scan->fast_anchors == 1 ? records_folded_1(scan, block, from, count, first, last)
                                     : records_folded_2(scan, block, from, count, first, last);
    return scan->fast_anchors == 1 ? records_exact_1(scan, block, from, count, first, last)
                                   : records_exact_2(scan, block, from, count, first, last);
  }
#endif
  const size_t length = scan->record_length;
  if (scan->windowed) {
    // A place is one compare of eight bytes.
    for (uint32_t r = from; r < count; ++r) {
      const uint8_t *record = block + size_t(r) * length;
      for (size_t o = first; o < last; ++o) {
        if (window_stands(scan, record, o)) return r;
      }
    }
    return count;
  }
  for (uint32_t r = from; r < count; ++r) {
    const uint8_t *record = block + size_t(r) * length;
    for (size_t o = first; o < last; ++o) {
      if (anchors_stand(scan, record, o)) return r;
    }
  }
  return count;
}

// Each anchor's bytes: the text's byte, and where case is ignored each byte whose
// letter it is.
void set_anchor_bytes(FindScan *scan) {
  scan->anchors_two_cased = false;
  for (int k = 0; k < scan->anchor_count; ++k) {
    const uint8_t byte = uint8_t(scan->text[scan->anchors[k]]);
    scan->anchor_bytes[k][0] = byte;
    scan->anchor_bytes[k][1] = byte;
    if (!scan->ignore_case) continue;
    for (int other = 0; other < 256; ++other) {
      if (other != byte && scan->fold[other] == scan->fold[byte]) scan->anchor_bytes[k][1] = uint8_t(other);
    }
    scan->anchors_two_cased = scan->anchors_two_cased || scan->anchor_bytes[k][1] != byte;
  }
}

// What a memo's one pass looks for: every byte that stands for one of the text's
// characters, and the bytes of its rarest character (where case is ignored, when it
// is one or two bytes; none named otherwise, and every place is searched).
void set_memo_look(FindScan *scan) {
  DbfMemoLook &look = scan->memo_look;
  look = DbfMemoLook{};
  scan->memo_anchor = scan->anchor;
  bool in_text[256] = {};
  for (size_t i = 0; i < scan->text_length; ++i) in_text[scan->folded_text[i]] = true;
  int anchors = 0;
  for (int b = 0; b < 256; ++b) {
    if (!in_text[scan->fold[b]]) continue;
    look.bytes[b / 64] |= uint64_t(1) << (b % 64);
    if (scan->fold[b] == scan->folded_text[scan->memo_anchor] && anchors++ < 2)
      look.anchors[anchors - 1] = uint8_t(b);
  }
  look.anchor_count = scan->text_length > 0 && anchors <= 2 ? uint8_t(anchors) : 0;
}

}  // namespace

void find_scan_prepare(FindScan *scan, const DbfTable *table, int16_t first, int16_t last, const char *text,
                       const DbfMemo *memo, const uint8_t *fold) {
  scan->memo = memo;
  scan->stops = 0;
  scan->field_count = 0;
  scan->special_count = 0;
  scan->span_place = 0;
  scan->span_length = 0;
  scan->filter_place = 0;
  scan->filter_end = 0;
  scan->date_field_count = 0;
  scan->every_record = false;
  scan->narrow = false;
  scan->single_date_place = UINT32_MAX;
  scan->record_length = table->header.record_length;
  scan->table = table;
  scan->text = text;
  scan->text_length = strlen(text);
  if (scan->text_length >= FIND_TEXT_SIZE) scan->text_length = FIND_TEXT_SIZE - 1;
  scan->ignore_case = fold != nullptr;
  for (int b = 0; b < 256; ++b) scan->fold[b] = fold ? fold[b] : uint8_t(b);
  for (size_t i = 0; i < scan->text_length; ++i) scan->folded_text[i] = scan->fold[uint8_t(text[i])];
  pick_anchors(text, scan->text_length, &scan->anchor, &scan->second_anchor);
  set_memo_look(scan);
  scan->anchors[0] = scan->anchor;
  scan->anchors[1] = scan->second_anchor;
  scan->anchor_count = scan->anchor == scan->second_anchor ? 1 : 2;
  scan->fast_anchors = scan->anchor_count;
  set_anchor_bytes(scan);
  set_window(scan, scan->anchor >= 4 ? scan->anchor - 4 : 0);
  static const char MEMO_WORD[] = "MEMO";
  scan->memo_matches = find_text_in(scan, MEMO_WORD, sizeof MEMO_WORD - 1) != nullptr;
#ifdef FIND_VECTOR_FILTER
  scan->vector_filter = true;
#else
  scan->vector_filter = false;
#endif
  scan->vector_isa = find_vector_isa();
  bool date_possible = only_date_characters(scan);
  if (date_possible) {
    prepare_date_rules(scan);
  } else {
    scan->date_rule_count = 0;
    scan->blank_date_matches = false;
  }
  if (first < 1) first = 1;
  if (last > static_cast<int>(table->field_count)) last = static_cast<int16_t>(table->field_count);
  if (last < first) return;

  const uint32_t record_length = table->header.record_length;
  uint32_t span_begin = UINT32_MAX, span_end = 0;
  uint32_t filter_begin = UINT32_MAX, filter_end = 0;
  for (int f = first; f <= last; ++f) {
    const DbfField &field = table->fields[f - 1];
    // A field the caller is never shown holds no hit.
    if (field_hidden(table, int16_t(f))) continue;
    FindScanField entry{};
    entry.number = static_cast<int16_t>(f);
    // A text that no date's display form can hold is in a date field's display only
    // when the field holds it as stored text: such a field is compared as stored.
    switch (field_shown_form(table, int16_t(f))) {
      case SHOWN_AS_STORED: entry.kind = FIND_KIND_RAW; break;
      case SHOWN_AS_DATE: entry.kind = date_possible ? FIND_KIND_DATE : FIND_KIND_RAW; break;
      case SHOWN_AS_MEMO: entry.kind = FIND_KIND_MEMO; break;
      case SHOWN_OTHERWISE: entry.kind = FIND_KIND_SHOWN; break;
    }
    // The display holds at most DBF_MAX_FIELD_TEXT characters of a field, and no
    // byte outside the record buffer is ever looked at.
    uint32_t length = field.length;
    if (length > DBF_MAX_FIELD_TEXT) length = DBF_MAX_FIELD_TEXT;
    if (field.place >= record_length) {
      entry.place = 0;
      length = 0;
    } else {
      entry.place = field.place;
      if (length > record_length - field.place) length = record_length - field.place;
    }
    entry.length = length;
    // A field that can never match is left out of the scan altogether.
    if (entry.kind == FIND_KIND_MEMO && !memo) continue;
    if (entry.kind == FIND_KIND_RAW && entry.length < scan->text_length) continue;
    if (entry.kind == FIND_KIND_RAW) {
      if (entry.place < span_begin) span_begin = entry.place;
      if (entry.place + entry.length > span_end) span_end = entry.place + entry.length;
    } else {
      scan->special_count += 1;
    }
    if (entry.kind == FIND_KIND_MEMO || entry.kind == FIND_KIND_SHOWN) scan->every_record = true;
    if (entry.kind == FIND_KIND_DATE)
      scan->date_fields[scan->date_field_count++] = int16_t(scan->field_count);
    if ((entry.kind == FIND_KIND_RAW || entry.kind == FIND_KIND_DATE) && entry.length >= scan->text_length) {
      if (entry.place < filter_begin) filter_begin = entry.place;
      if (entry.place + entry.length > filter_end) filter_end = entry.place + entry.length;
    }
    scan->fields[scan->field_count++] = entry;
  }
  if (span_end > span_begin) {
    scan->span_place = span_begin;
    scan->span_length = span_end - span_begin;
  }
  if (filter_end > filter_begin) {
    scan->filter_place = filter_begin;
    scan->filter_end = filter_end;
  }
  scan->single_date_place = UINT32_MAX;
  if (scan->date_field_count == 1 && !scan->blank_date_matches) {
    const FindScanField &date = scan->fields[scan->date_fields[0]];
    if (date.length >= 8) scan->single_date_place = date.place;
  }
  // Looking at one place of a record costs about as much as the filter takes for 16
  // of the record's bytes.
  const size_t places = scan->filter_end - scan->filter_place >= scan->text_length
                            ? scan->filter_end - scan->filter_place - scan->text_length + 1
                            : 0;
  scan->narrow = places * 16 <= record_length;
}

bool find_scan_field(const FindScan *scan, const FindScanField *field, const uint8_t *record) {
  switch (field->kind) {
    case FIND_KIND_RAW: {
      const uint8_t *bytes = record + field->place;
      const uint8_t *hit = find_text(scan, bytes, field->length);
      // The display value ends at a NUL; a hit behind one is not in it. Every later
      // hit lies behind the first, so the first decides.
      return hit != nullptr && memchr(bytes, 0, size_t(hit - bytes)) == nullptr;
    }
    case FIND_KIND_DATE: {
      char display[FIELD_TEXT_SIZE];
      size_t length = format_date_display(record + field->place, field->length, display);
      return find_text_in(scan, display, length) != nullptr;
    }
    case FIND_KIND_MEMO: {
      // One memo at a time, up to the memo layer's bound: static, as one Find runs at
      // a time and the door takes no heap.
      static char memo_text[DBF_MEMO_TEXT_LIMIT + 1];
      // The text is searched where it lies in the memo file's bytes read ahead, from
      // where the one pass that found its end saw the rarest character first; only a
      // memo whose soft line breaks can touch a hit is copied, to join them.
      DbfMemoText info;
      const char *text = memo_text;
      size_t from = 0;
      const int result = dbf_memo_read_in_place(
          scan->memo, reinterpret_cast<const char *>(record + field->place), field->length, memo_text,
          sizeof memo_text, &text, &info, &scan->memo_look, &from);
      if (result != DBF_OK && result != DBF_MEMO_PART && result != DBF_MEMO_NO_END) return false;
      if (info.type != 1) return false;  // a FoxPro picture or object: not shown
      // No hit begins before its rarest character's place less that character's place in the text.
      const size_t skip = from > scan->memo_anchor ? from - scan->memo_anchor : 0;
      return find_text_in(scan, text + skip, info.length - skip) != nullptr;
    }
    case FIND_KIND_SHOWN: {
      char display[FIELD_TEXT_SIZE];
      record_display_value(scan->table, record, field->number, display);
      return find_text_in(scan, display, strlen(display)) != nullptr;
    }
  }
  return false;
}

namespace {

// The fields of a record that hold the text, its raw fields only where raw_possible.
int record_hits(const FindScan *scan, const uint8_t *record, bool raw_possible, int16_t *matches) {
  int found = 0;
  for (int k = 0; k < scan->field_count; ++k) {
    const FindScanField &field = scan->fields[k];
    if (field.kind == FIND_KIND_RAW && !raw_possible) continue;
    if (find_scan_field(scan, &field, record)) matches[found++] = field.number;
  }
  return found;
}

}  // namespace

int find_scan_record(const FindScan *scan, const uint8_t *record, int16_t *matches) {
  // Every raw field's display value lies inside the span, so a span without the
  // text rules all of them out at once.
  const bool raw_possible = find_text(scan, record + scan->span_place, scan->span_length) != nullptr;
  if (!raw_possible && scan->special_count == 0) return 0;
  return record_hits(scan, record, raw_possible, matches);
}

int find_vector_isa() {
#if defined(FIND_VECTOR_FILTER) && defined(FIND_AVX2_FILTER)
  // Asked each time (a few loads): a static kept would take the C++ runtime's guards in.
  if (__builtin_cpu_supports("avx512bw"))
    return __builtin_cpu_supports("avx512vbmi") ? FIND_AVX512_VBMI : FIND_AVX512;
  return __builtin_cpu_supports("avx2") ? FIND_AVX2 : FIND_PORTABLE;
#else
  return FIND_PORTABLE;
#endif
}

size_t find_scan_candidate(const FindScan *scan, const uint8_t *block, size_t from, size_t end) {
#ifdef FIND_VECTOR_FILTER
  if (scan->vector_filter) return vector_candidate(scan, block, from, end);
#endif
  return scalar_candidate(scan, block, from, end);
}

namespace {

// Half the nearest cache of most CPUs: the records the filter has just passed over are
// still there when the date rules look at them, and each piece's end (which the
// filter takes byte by byte) comes seldom.
constexpr size_t SCAN_CHUNK_SIZE = 16 * 1024;

// The block's filter and the date rules over records from..count - 1 (whole records
// back to back): the first with a hit, or count.
uint32_t scan_records(const FindScan *scan, const uint8_t *block, uint32_t from, uint32_t count, bool dates,
                      int16_t *matches, int *found) {
  const size_t length = scan->record_length;
  const size_t m = scan->text_length;
  const size_t bytes = size_t(count) * length;
  // The places where a text may begin that ends inside the block.
  const size_t end = bytes >= m ? bytes - m + 1 : 0;
  size_t position = size_t(from) * length + scan->filter_place;
  uint32_t unchecked = from;  // the first record the date rules have not looked at
  for (;;) {
    const size_t p = position < end ? find_scan_candidate(scan, block, position, end) : end;
    const uint32_t r = p < end ? uint32_t(p / length) : count;
    // The records before r hold the text nowhere in their stored bytes: only a
    // date's display form can hold it there.
    if (dates) {
      for (uint32_t q = unchecked; (q = next_date_record(scan, block, q, r)) < r; ++q) {
        *found = find_scan_record(scan, block + size_t(q) * length, matches);
        if (*found > 0) return q;
      }
    }
    if (r >= count) return count;
    unchecked = r;
    const size_t offset = p - size_t(r) * length;
    if (offset < scan->filter_place) {
      position = size_t(r) * length + scan->filter_place;
      continue;
    }
    if (offset + m > scan->filter_end) {
      // Past the searched fields: on with the next record.
      position = size_t(r + 1) * length + scan->filter_place;
      continue;
    }
    // Anchors are no hit: only the whole text standing there in the stored bytes
    // makes the record worth comparing field by field. Past this place the same
    // record may still hold it.
    if (!text_stands(scan, block + p)) {
      scan->stops += 1;
      position = p + 1;
      continue;
    }
    *found = find_scan_record(scan, block + size_t(r) * length, matches);
    if (*found > 0) return r;
    scan->stops += 1;
    unchecked = r + 1;
    position = size_t(r + 1) * length + scan->filter_place;
  }
}

}  // namespace

uint32_t find_scan_block(const FindScan *scan, const uint8_t *block, uint32_t from, uint32_t count,
                         int16_t *matches, int *found) {
  *found = 0;
  if (scan->field_count == 0 || from >= count) return count;
  const size_t length = scan->record_length;
  if (scan->every_record) {
    // The block's filter finds the records whose stored bytes can hold the text; in
    // the others the raw fields are left out and only the fields looked at in every
    // record (memos, values shown otherwise) are compared.
    const size_t m = scan->text_length;
    const size_t end = size_t(count) * length >= m ? size_t(count) * length - m + 1 : 0;
    const bool filtered = m > 0 && scan->filter_end > scan->filter_place;
    uint32_t candidate = 0;  // the next record the filter has not ruled out, once looked for
    bool looked = false;
    for (uint32_t r = from; r < count; ++r) {
      const uint8_t *record = block + size_t(r) * length;
      if (filtered && (!looked || candidate < r)) {
        const size_t place = size_t(r) * length + scan->filter_place;
        const size_t p = place < end ? find_scan_candidate(scan, block, place, end) : end;
        candidate = p < end ? uint32_t(p / length) : count;
        looked = true;
      }
      *found = !filtered || candidate == r ? find_scan_record(scan, record, matches)
                                           : record_hits(scan, record, false, matches);
      if (*found > 0) return r;
    }
    return count;
  }
  const size_t m = scan->text_length;
  const bool dates = scan->date_field_count > 0 && (scan->date_rule_count > 0 || scan->blank_date_matches);
  if (scan->narrow) {
    const size_t last =
        scan->filter_end >= scan->filter_place + m ? scan->filter_end - m + 1 : scan->filter_place;
    // With dates to look at too, each record is looked at once for both.
    uint32_t r = from;
    if (dates && scan->single_date_place != UINT32_MAX && scan->windowed &&
        last - scan->filter_place <= SCALAR_PLACES) {
      // The date field, a text's word at each place: a record is a few compares.
      const uint64_t mask = scan->date_common.mask, value = scan->date_common.value;
      for (; r < count; ++r) {
        const uint8_t *record = block + size_t(r) * length;
        uint64_t stored;
        memcpy(&stored, record + scan->single_date_place, sizeof stored);
        bool maybe = (stored & mask) == value;
        for (size_t o = scan->filter_place; o < last; ++o) maybe |= window_stands(scan, record, o);
        if (!maybe) continue;
        *found = find_scan_record(scan, record, matches);
        if (*found > 0) return r;
        scan->stops += 1;
      }
    }
    for (; dates && r < count; ++r) {
      const uint8_t *record = block + size_t(r) * length;
      bool maybe = false;
      if (last - scan->filter_place <= SCALAR_PLACES) {
        for (size_t o = scan->filter_place; o < last && !maybe; ++o) maybe = place_may_hold(scan, record, o);
      } else {
        maybe = next_record_with_anchors(scan, block, r, r + 1, scan->filter_place, last) == r;
      }
      if (!maybe && !date_could_match(scan, record)) continue;
      *found = find_scan_record(scan, record, matches);
      if (*found > 0) return r;
      scan->stops += 1;
    }
    for (; !dates && r < count; ++r) {
      const uint32_t next = next_record_with_anchors(scan, block, r, count, scan->filter_place, last);
      if (next >= count) return count;
      r = next;
      *found = find_scan_record(scan, block + size_t(r) * length, matches);
      if (*found > 0) return r;
      scan->stops += 1;
    }
    return count;
  }
  // The block is taken a few kilobytes at a time, so that the date rules find the
  // records the filter has just read still in the nearest cache.
  const uint32_t chunk = !dates                     ? count - from
                         : length < SCAN_CHUNK_SIZE ? uint32_t(SCAN_CHUNK_SIZE / length)
                                                    : 1;
  for (uint32_t start = from; start < count; start += chunk) {
    const uint32_t stop = count - start > chunk ? start + chunk : count;
    const uint32_t r = scan_records(scan, block, start, stop, dates, matches, found);
    if (r < stop) return r;
  }
  return count;
}

namespace {

// The sample find_scan_tune counts in: whole records, at least one, up to this many
// bytes of them.
constexpr size_t TUNE_SAMPLE = 16 * 1024;
// The rarest places of the text among which the rarest pair is looked for.
constexpr int TUNE_PLACES = 8;
// The most places of the sample where the anchors stand that are kept to choose the
// others by.
constexpr size_t TUNE_STANDING = 1024;

// How often place i's character (in either case where case is ignored) occurs in
// the sample, from its bytes' counts.
uint32_t occurrences(const FindScan *scan, const uint32_t *counts, size_t i) {
  const uint8_t byte = uint8_t(scan->text[i]);
  uint32_t n = counts[byte];
  if (scan->ignore_case) {
    for (int other = 0; other < 256; ++other)
      if (other != byte && scan->fold[other] == scan->fold[byte]) n += counts[other];
  }
  return n;
}

bool place_holds(const FindScan *scan, size_t i, uint8_t byte) {
  return scan->ignore_case ? scan->fold[byte] == scan->folded_text[i] : byte == uint8_t(scan->text[i]);
}

void add_anchor(FindScan *scan, size_t place) {
  for (int k = 0; k < scan->anchor_count; ++k)
    if (scan->anchors[k] == place) return;
  if (scan->anchor_count < FIND_ANCHORS) scan->anchors[scan->anchor_count++] = place;
}

}  // namespace

void find_scan_tune(FindScan *scan, const uint8_t *block, uint32_t count) {
  const size_t m = scan->text_length;
  const size_t length = scan->record_length;
  if (scan->field_count == 0 || m == 0 || count == 0 || length == 0 || scan->every_record) return;
  uint32_t records = uint32_t(TUNE_SAMPLE / length);
  if (records < 1) records = 1;
  if (records > count) records = count;
  const size_t size = size_t(records) * length;
  if (size < m) return;
  // Four counts for each byte, added up after, so that a run of one byte does not
  // wait on its own count.
  uint32_t counts_of[4][256] = {};
  size_t counted = 0;
  for (; counted + 4 <= size; counted += 4) {
    counts_of[0][block[counted]] += 1;
    counts_of[1][block[counted + 1]] += 1;
    counts_of[2][block[counted + 2]] += 1;
    counts_of[3][block[counted + 3]] += 1;
  }
  for (; counted < size; ++counted) counts_of[0][block[counted]] += 1;
  uint32_t counts[256];
  for (int b = 0; b < 256; ++b)
    counts[b] = counts_of[0][b] + counts_of[1][b] + counts_of[2][b] + counts_of[3][b];

  // The text's places, rarest first (of two as rare, the earlier).
  size_t order[FIND_TEXT_SIZE];
  uint32_t often[FIND_TEXT_SIZE];
  for (size_t t = 0; t < m; ++t) {
    often[t] = occurrences(scan, counts, t);
    size_t at = t;
    while (at > 0 && often[order[at - 1]] > often[t]) {
      order[at] = order[at - 1];
      --at;
    }
    order[at] = t;
  }
  // Where each of the rarest places' characters stands in the sample, as the place
  // the text would begin at (each list cut at TUNE_STANDING: a character that common
  // carries no filter). One walk over the sample fills them all: each byte's places
  // among them, as bits.
  const size_t places = m < size_t(TUNE_PLACES) ? m : size_t(TUNE_PLACES);
  static uint32_t starts_of[TUNE_PLACES][TUNE_STANDING];
  size_t held_of[TUNE_PLACES] = {};
  uint8_t places_of[256] = {};
  for (size_t a = 0; a < places; ++a) {
    for (int b = 0; b < 256; ++b)
      if (place_holds(scan, order[a], uint8_t(b))) places_of[b] = uint8_t(places_of[b] | 1u << a);
  }
  const size_t last_start = size - m;  // the last place the text can begin at
  uint32_t open = (1u << places) - 1;  // the places whose lists are not full
  for (size_t q = 0; q < size && open != 0; ++q) {
    uint32_t bits = places_of[block[q]] & open;
    while (bits != 0) {
      const size_t a = size_t(__builtin_ctz(bits));
      bits &= bits - 1;
      if (q < order[a] || q - order[a] > last_start) continue;
      starts_of[a][held_of[a]++] = uint32_t(q - order[a]);
      if (held_of[a] == TUNE_STANDING) open &= ~(1u << a);
    }
  }
  // How often each pair of them stands at its distance: a text's characters come
  // together (the brackets and the dash of a phone number are in every record), so
  // the pair rarest together carries the filter; of pairs as rare, the one whose
  // characters are rarer.
  uint32_t together[TUNE_PLACES][TUNE_PLACES] = {};
  size_t pair_a = 0, pair_b = 0;
  uint32_t pair_often = UINT32_MAX;
  uint64_t pair_product = UINT64_MAX;
  for (size_t a = 0; a < places; ++a) {
    for (size_t b = a + 1; b < places; ++b) {
      const size_t rarer = held_of[a] <= held_of[b] ? a : b;
      const size_t other = order[rarer == a ? b : a];
      uint32_t n = 0;
      for (size_t q = 0; q < held_of[rarer]; ++q)
        n += place_holds(scan, other, block[starts_of[rarer][q] + other]);
      // A list cut short counts for the whole of its character's places.
      if (held_of[rarer] == TUNE_STANDING) n = uint32_t(uint64_t(n) * often[order[rarer]] / TUNE_STANDING);
      together[a][b] = together[b][a] = n;
      const uint64_t product = uint64_t(often[order[a]]) * often[order[b]];
      if (n < pair_often || (n == pair_often && product < pair_product)) {
        pair_often = n;
        pair_product = product;
        pair_a = a;
        pair_b = b;
      }
    }
  }
  if (m == 1) pair_often = often[order[0]];
  const size_t pair_first = order[pair_a], pair_second = order[pair_b];
  // A character rare enough alone is looked for alone, the others only where it
  // stands: a block is then read with half the compares.
  const bool alone = m == 1 || size_t(often[order[0]]) * 512 <= size;
  scan->anchor_count = 0;
  // Byte by byte, the rarest character first: it passes fewest places on.
  add_anchor(scan, alone || !scan->vector_filter ? order[0] : pair_first);
  add_anchor(scan, pair_first);
  add_anchor(scan, pair_second);
  set_anchor_bytes(scan);
  // The places where those stand, and then the places of the text that stand with
  // them least often, one by one: the characters of a text that always come together
  // add nothing. Where they stand nowhere in the sample, the place that stands least
  // often with each of the pair.
  static uint32_t standing[TUNE_STANDING];
  size_t held = 0;
  const size_t rarest_list = held_of[pair_a] <= held_of[pair_b] ? pair_a : pair_b;
  for (size_t q = 0; q < held_of[rarest_list]; ++q) {
    if (anchors_stand(scan, block, starts_of[rarest_list][q])) standing[held++] = starts_of[rarest_list][q];
  }
  while (scan->anchor_count < FIND_ANCHORS && scan->anchor_count < int(m)) {
    size_t best = m;
    uint64_t best_score = UINT64_MAX;
    for (size_t a = 0; a < m; ++a) {
      const size_t c = order[a];
      bool taken = false;
      for (int k = 0; k < scan->anchor_count; ++k) taken = taken || scan->anchors[k] == c;
      if (taken) continue;
      uint64_t score = 0;
      if (held > 0) {
        for (size_t q = 0; q < held; ++q) score += place_holds(scan, c, block[standing[q] + c]);
      } else {
        score = a < places ? uint64_t(together[a][pair_a]) + together[a][pair_b] : UINT32_MAX;
      }
      if (score < best_score) {
        best_score = score;
        best = c;
      }
    }
    scan->anchors[scan->anchor_count++] = best;
    size_t kept = 0;
    for (size_t q = 0; q < held; ++q) {
      if (place_holds(scan, best, block[standing[q] + best])) standing[kept++] = standing[q];
    }
    held = kept;
  }
  // A pair that still stands in more than one turn of the filter's in forty (its
  // 128 bytes) takes a third place into every turn.
  scan->fast_anchors = alone || scan->anchor_count < 2 ? 1 : 2;
  if (scan->fast_anchors == 2 && scan->anchor_count > 2 && size_t(pair_often) * 128 * 40 > size)
    scan->fast_anchors = 3;
  scan->anchor = order[0];
  scan->second_anchor = scan->anchor_count > 1 ? scan->anchors[1] : scan->anchors[0];
  set_anchor_bytes(scan);
  // The window: the text's eight bytes that are rarest in the sample.
  size_t window = 0;
  uint64_t window_often = UINT64_MAX;
  for (size_t w = 0; w + 8 <= m; ++w) {
    uint64_t sum = 0;
    for (size_t i = w; i < w + 8; ++i) sum += often[i];
    if (sum < window_often) {
      window_often = sum;
      window = w;
    }
  }
  set_window(scan, window);

  // Each record's searched places looked at in turn, 32 at a time, cost about two
  // vectors a record and a half for each 32 of them; the whole block one vector each
  // 32 bytes, and each stop of its filter in a record about eight.
  const size_t span = scan->filter_end - scan->filter_place;
  const size_t starts = span >= m ? span - m + 1 : 0;
  // Without vectors, a place costs about as much as 16 bytes of the block.
  const double stops = double(held) / double(records);
  const size_t vectors = (starts + 31) / 32;  // whole vectors of places, the last one part full
  if (scan->vector_filter)
    scan->narrow = (starts <= SCALAR_PLACES ? 1.0 + double(starts) / 4.0 : 2.0 + 1.5 * double(vectors)) <
                   double(length) / 32.0 + 8.0 * stops;
  else
    scan->narrow = starts * 16 <= length;
}

uint32_t find_scan_standing(const FindScan *scan, const uint8_t *block, uint32_t count) {
  const size_t size = size_t(count) * scan->record_length;
  if (scan->text_length == 0 || size < scan->text_length) return 0;
  const size_t end = size - scan->text_length + 1;
  uint32_t n = 0;
  for (size_t p = 0; (p = find_scan_candidate(scan, block, p, end)) < end; ++p) ++n;
  return n;
}
