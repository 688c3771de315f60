// The matcher of Find's scan. It looks at the record's bytes where they lie in the
// record buffer: nothing is copied or formatted for a field that is compared as
// stored, so a scan costs one search over the record's bytes when nothing matches.
#include <cstring>
#include <new>

#include "screen/value_display.h"
#include "search/find.h"

namespace {


// How rare a character is likely to be in table data: blanks pad every field, small
// letters and digits fill most values, capitals fewer, punctuation least.
int rarity(uint8_t ch) {
  if (ch == ' ') return 0;
  if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) return 1;
  if (ch >= 'A' && ch <= 'Z') return 2;
  return 3;
}

// The place in text of the character a search looks for first.
size_t pick_anchor(const char *text, size_t text_length) {
  size_t anchor = 0;
  for (size_t i = 1; i < text_length; ++i) {
    if (rarity(static_cast<uint8_t>(text[i])) > rarity(static_cast<uint8_t>(text[anchor])))
      anchor = i;
  }
  return anchor;
}

// The first place of text in bytes[0..length), or null. The character at anchor
// (a rare one of the text) is looked for with memchr, which scans many bytes at a
// time, and only where it occurs is the whole text compared: no table is set up
// per call, which would cost more than the search itself on fields a few dozen
// bytes long.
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

}  // namespace

namespace {

bool field_holds(const uint8_t *bytes, size_t length, const char *text, size_t text_length,
                 size_t anchor) {
  const uint8_t *hit = find_text(bytes, length, text, text_length, anchor);
  if (hit == nullptr) return false;
  // The display value ends at a NUL; a hit behind one is not in it. Every later
  // hit lies behind the first, so the first decides.
  return memchr(bytes, 0, static_cast<size_t>(hit - bytes)) == nullptr;
}

}  // namespace

void find_scan_prepare(FindScan *scan, const DbfTable *table, int16_t first, int16_t last,
                       const char *text) {
  scan->field_count = 0;
  scan->special_count = 0;
  scan->span_place = 0;
  scan->span_length = 0;
  scan->text = text;
  scan->text_length = strlen(text);
  scan->anchor = pick_anchor(text, scan->text_length);
  scan->memo_matches = strstr("MEMO", text) != nullptr;
  bool date_possible = only_date_characters(text);
  if (first < 1) first = 1;
  if (last > static_cast<int>(table->field_count)) last = static_cast<int16_t>(table->field_count);
  if (last < first) return;

  const uint32_t record_length = table->header.record_length;
  uint32_t span_begin = UINT32_MAX, span_end = 0;
  for (int f = first; f <= last; ++f) {
    const DbfField &field = table->fields[f - 1];
    FindScanField entry{};
    entry.number = static_cast<int16_t>(f);
    // A text that no date's display form can hold is in a date field's display only
    // when the field holds it as stored text: such a field is compared as stored.
    entry.kind = field.type == 'D'   ? (date_possible ? FIND_KIND_DATE : FIND_KIND_RAW)
                 : field.type == 'M' ? FIND_KIND_MEMO
                                     : FIND_KIND_RAW;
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
    if (entry.kind == FIND_KIND_MEMO && !scan->memo_matches) continue;
    if (entry.kind == FIND_KIND_RAW && entry.length < scan->text_length) continue;
    if (entry.kind == FIND_KIND_RAW) {
      if (entry.place < span_begin) span_begin = entry.place;
      if (entry.place + entry.length > span_end) span_end = entry.place + entry.length;
    } else {
      scan->special_count += 1;
    }
    scan->fields[scan->field_count++] = entry;
  }
  if (span_end > span_begin) {
    scan->span_place = span_begin;
    scan->span_length = span_end - span_begin;
  }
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
    bool holds = false;
    switch (field.kind) {
      case FIND_KIND_RAW:
        holds = raw_possible && field_holds(record + field.place, field.length, scan->text,
                                            scan->text_length, scan->anchor);
        break;
      case FIND_KIND_DATE: {
        char display[FIELD_TEXT_SIZE];
        size_t length = format_date_display(record + field.place, field.length, display);
        holds = find_text(reinterpret_cast<const uint8_t *>(display), length, scan->text,
                          scan->text_length, scan->anchor) != nullptr;
        break;
      }
      case FIND_KIND_MEMO:
        holds = true;  // only kept when the text is part of "MEMO"
        break;
    }
    if (holds) matches[found++] = field.number;
  }
  return found;
}

