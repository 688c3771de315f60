// The matcher of Find's scan. It looks at the records' bytes where they lie in a block
// read from the file: nothing is copied or formatted for a field that is compared as
// stored. A block is first searched for the text's two rarest characters at once, with
// the CPU's vector instructions; only a record where both stand at their distance
// inside the searched fields, or whose stored date could show the text, is compared
// field by field.
#include <cstring>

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

// The first place of text in bytes[0..length), or null. The character at anchor
// (a rare one of the text) is looked for with memchr, which scans many bytes at a
// time, and only where it occurs is the whole text compared.
const uint8_t *find_text(const uint8_t *bytes, size_t length, const char *text,
                         size_t text_length, size_t anchor) {
  if (text_length == 0) return bytes;
  if (text_length > length) return nullptr;
  const uint8_t key = static_cast<uint8_t>(text[anchor]);
  // Where the anchor character lies for the first and for the last possible hit.
  const uint8_t *p = bytes + anchor;
  const uint8_t *last = bytes + (length - text_length) + anchor;
  while (p <= last) {
    p = static_cast<const uint8_t *>(memchr(p, key, static_cast<size_t>(last - p) + 1));
    if (p == nullptr) return nullptr;
    if (memcmp(p - anchor, text, text_length) == 0) return p - anchor;
    ++p;
  }
  return nullptr;
}

bool only_date_characters(const char *text) {
  return text[strspn(text, DATE_DISPLAY_CHARACTERS)] == '\0';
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
        const uint8_t want = uint8_t(scan->text[i]);
        const char shape = form.shape[k + i];
        if (shape != 'd') {
          fits = want == uint8_t(shape);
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
  scan->blank_date_matches = strstr("  /  /  ", scan->text) != nullptr;
}

// Whether a date field of the record could show the text in a date's display form:
// only then is it formatted. A text in the stored bytes as they stand is found by the
// block's filter.
bool date_could_match(const FindScan *scan, const uint8_t *record) {
  if (scan->single_date_place != UINT32_MAX) {
    uint64_t stored;
    memcpy(&stored, record + scan->single_date_place, sizeof stored);
    for (int k = 0; k < scan->date_rule_count; ++k) {
      if ((stored & scan->date_rules[k].mask) == scan->date_rules[k].value) return true;
    }
    return false;
  }
  for (int d = 0; d < scan->date_field_count; ++d) {
    const FindScanField &field = scan->fields[scan->date_fields[d]];
    const uint8_t *bytes = record + field.place;
    if (scan->blank_date_matches && (field.length == 0 || bytes[0] == ' ' || bytes[0] == 0))
      return true;
    if (field.length < 8) continue;
    uint64_t stored;
    memcpy(&stored, bytes, sizeof stored);
    for (int k = 0; k < scan->date_rule_count; ++k) {
      if ((stored & scan->date_rules[k].mask) == scan->date_rules[k].value) return true;
    }
  }
  return false;
}

// The first record from from up to to - 1 whose date could show the text, or to.
uint32_t next_date_record(const FindScan *scan, const uint8_t *block, uint32_t from,
                          uint32_t to) {
  const size_t length = scan->record_length;
  for (uint32_t q = from; q < to; ++q) {
    if (date_could_match(scan, block + size_t(q) * length)) return q;
  }
  return to;
}

size_t scalar_candidate(const FindScan *scan, const uint8_t *block, size_t from, size_t end) {
  const uint8_t first = uint8_t(scan->text[scan->anchor]);
  const uint8_t second = uint8_t(scan->text[scan->second_anchor]);
  const uint8_t *a = block + scan->anchor;
  const uint8_t *b = block + scan->second_anchor;
  for (size_t p = from; p < end; ++p) {
    if (a[p] == first && b[p] == second) return p;
  }
  return end;
}

#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define FIND_VECTOR_FILTER 1

// 32 bytes at a time through the compiler's vector types: one compare per anchor, and
// the lanes of the result read as four 64-bit words, whose lowest set byte is the
// first place found. Built for AVX2 and for the CPU's baseline, the right one chosen
// when the program starts.
typedef uint8_t Bytes32 __attribute__((vector_size(32)));
typedef uint64_t Words4 __attribute__((vector_size(32)));

#if defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
size_t vector_candidate(const FindScan *scan, const uint8_t *block, size_t from, size_t end) {
  const uint8_t first = uint8_t(scan->text[scan->anchor]);
  const uint8_t second = uint8_t(scan->text[scan->second_anchor]);
  const uint8_t *a = block + scan->anchor;
  const uint8_t *b = block + scan->second_anchor;
  Bytes32 want_first, want_second;
  memset(&want_first, first, sizeof want_first);
  memset(&want_second, second, sizeof want_second);
  size_t p = from;
  // Four vectors a turn, tested together (taking the test out of a vector costs as
  // much as the compares); the first place is looked for only in the rare turn that
  // has one.
  for (; p + 128 <= end; p += 128) {
    Bytes32 any_pair = {};
#pragma GCC unroll 4
    for (size_t k = 0; k < 128; k += 32) {
      Bytes32 at_first, at_second;
      memcpy(&at_first, a + p + k, 32);
      memcpy(&at_second, b + p + k, 32);
      any_pair |= reinterpret_cast<Bytes32>((at_first == want_first) & (at_second == want_second));
    }
    const Words4 any = reinterpret_cast<Words4>(any_pair);
    if ((any[0] | any[1] | any[2] | any[3]) != 0) break;
  }
  for (; p + 32 <= end; p += 32) {
    Bytes32 at_first, at_second;
    memcpy(&at_first, a + p, 32);
    memcpy(&at_second, b + p, 32);
    const Words4 both = reinterpret_cast<Words4>((at_first == want_first) & (at_second == want_second));
    if ((both[0] | both[1] | both[2] | both[3]) == 0) continue;
    for (int w = 0; w < 4; ++w) {
      if (both[w] != 0) return p + size_t(w) * 8 + size_t(__builtin_ctzll(both[w])) / 8;
    }
  }
  return scalar_candidate(scan, block, p, end);
}
#endif

}  // namespace

void find_scan_prepare(FindScan *scan, const DbfTable *table, int16_t first, int16_t last,
                       const char *text, const DbfMemo *memo) {
  scan->memo = memo;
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
  pick_anchors(text, scan->text_length, &scan->anchor, &scan->second_anchor);
  scan->memo_matches = strstr("MEMO", text) != nullptr;
#ifdef FIND_VECTOR_FILTER
  scan->vector_filter = true;
#else
  scan->vector_filter = false;
#endif
  bool date_possible = only_date_characters(text);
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
    if (entry.kind == FIND_KIND_DATE) scan->date_fields[scan->date_field_count++] = int16_t(scan->field_count);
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
      const uint8_t *hit =
          find_text(bytes, field->length, scan->text, scan->text_length, scan->anchor);
      // The display value ends at a NUL; a hit behind one is not in it. Every later
      // hit lies behind the first, so the first decides.
      return hit != nullptr && memchr(bytes, 0, size_t(hit - bytes)) == nullptr;
    }
    case FIND_KIND_DATE: {
      char display[FIELD_TEXT_SIZE];
      size_t length = format_date_display(record + field->place, field->length, display);
      return find_text(reinterpret_cast<const uint8_t *>(display), length, scan->text,
                       scan->text_length, scan->anchor) != nullptr;
    }
    case FIND_KIND_MEMO: {
      // One memo at a time, up to the memo layer's bound: static, as one Find runs at
      // a time and the door takes no heap.
      static char memo_text[DBF_MEMO_TEXT_LIMIT + 1];
      DbfMemoText info;
      const int result = dbf_memo_read(scan->memo, reinterpret_cast<const char *>(record + field->place),
                                       field->length, memo_text, sizeof memo_text, &info);
      if (result != DBF_OK && result != DBF_MEMO_PART && result != DBF_MEMO_NO_END) return false;
      if (info.type != 1) return false;  // a FoxPro picture or object: not shown
      return find_text(reinterpret_cast<const uint8_t *>(memo_text), info.length, scan->text,
                       scan->text_length, scan->anchor) != nullptr;
    }
    case FIND_KIND_SHOWN: {
      char display[FIELD_TEXT_SIZE];
      record_display_value(scan->table, record, field->number, display);
      return find_text(reinterpret_cast<const uint8_t *>(display), strlen(display), scan->text,
                       scan->text_length, scan->anchor) != nullptr;
    }
  }
  return false;
}

int find_scan_record(const FindScan *scan, const uint8_t *record, int16_t *matches) {
  // Every raw field's display value lies inside the span, so a span without the
  // text rules all of them out at once.
  const bool raw_possible = find_text(record + scan->span_place, scan->span_length, scan->text,
                                      scan->text_length, scan->anchor) != nullptr;
  if (!raw_possible && scan->special_count == 0) return 0;

  int found = 0;
  for (int k = 0; k < scan->field_count; ++k) {
    const FindScanField &field = scan->fields[k];
    if (field.kind == FIND_KIND_RAW && !raw_possible) continue;
    if (find_scan_field(scan, &field, record)) matches[found++] = field.number;
  }
  return found;
}

size_t find_scan_candidate(const FindScan *scan, const uint8_t *block, size_t from, size_t end) {
#ifdef FIND_VECTOR_FILTER
  if (scan->vector_filter) return vector_candidate(scan, block, from, end);
#endif
  return scalar_candidate(scan, block, from, end);
}

namespace {

constexpr size_t SCAN_CHUNK_SIZE = 8 * 1024;

// The block's filter and the date rules over records from..count - 1 (whole records
// back to back): the first with a hit, or count.
uint32_t scan_records(const FindScan *scan, const uint8_t *block, uint32_t from, uint32_t count,
                      bool dates, int16_t *matches, int *found) {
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
    *found = find_scan_record(scan, block + size_t(r) * length, matches);
    if (*found > 0) return r;
    unchecked = r + 1;
    position = size_t(r + 1) * length + scan->filter_place;
  }
}

}  // namespace

uint32_t find_scan_block(const FindScan *scan, const uint8_t *block, uint32_t from,
                         uint32_t count, int16_t *matches, int *found) {
  *found = 0;
  if (scan->field_count == 0 || from >= count) return count;
  const size_t length = scan->record_length;
  if (scan->every_record) {
    for (uint32_t r = from; r < count; ++r) {
      *found = find_scan_record(scan, block + size_t(r) * length, matches);
      if (*found > 0) return r;
    }
    return count;
  }
  const size_t m = scan->text_length;
  const bool dates = scan->date_field_count > 0 &&
                     (scan->date_rule_count > 0 || scan->blank_date_matches);
  if (scan->narrow) {
    const uint8_t first = uint8_t(scan->text[scan->anchor]);
    const uint8_t second = uint8_t(scan->text[scan->second_anchor]);
    const size_t last = scan->filter_end >= scan->filter_place + m ? scan->filter_end - m + 1
                                                                   : scan->filter_place;
    for (uint32_t r = from; r < count; ++r) {
      const uint8_t *record = block + size_t(r) * length;
      bool maybe = false;
      for (size_t o = scan->filter_place; o < last && !maybe; ++o) {
        maybe = record[o + scan->anchor] == first && record[o + scan->second_anchor] == second;
      }
      if (!maybe && !(dates && date_could_match(scan, record))) continue;
      *found = find_scan_record(scan, record, matches);
      if (*found > 0) return r;
    }
    return count;
  }
  // The block is taken a few kilobytes at a time, so that the date rules find the
  // records the filter has just read still in the nearest cache.
  const uint32_t chunk = !dates                    ? count - from
                         : length < SCAN_CHUNK_SIZE ? uint32_t(SCAN_CHUNK_SIZE / length)
                                                    : 1;
  for (uint32_t start = from; start < count; start += chunk) {
    const uint32_t stop = count - start > chunk ? start + chunk : count;
    const uint32_t r = scan_records(scan, block, start, stop, dates, matches, found);
    if (r < stop) return r;
  }
  return count;
}
