// Memo text on the caller's screen: a memo's start on its field line, and the Memo
// command's pages of the record's memos whole.
#include "screen/memo_view.h"

#include <cstdio>
#include <cstring>

#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/pager.h"
#include "screen/prompts.h"
#include "screen/record_view.h"
#include "screen/screen_width.h"
#include "screen/value_display.h"

namespace {

// FoxPro's type of a memo that holds text; pictures and objects are not shown.
constexpr uint32_t MEMO_TYPE_TEXT = 1;
// The screen's width: the field lines' 79 characters.
constexpr size_t MEMO_VIEW_WIDTH = 79;

const char *field_bytes(const DbfTable *table, int16_t n) {
  return reinterpret_cast<const char *>(table->record + table->fields[n - 1].place);
}

// A memo field that points to no memo: blanks (dBASE, FoxPro) or zeros (Visual
// FoxPro's binary pointer).
bool field_blank(const char *bytes, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (bytes[i] != ' ' && bytes[i] != '\0') return false;
  return true;
}

// Where a cut at length falls in a UTF-8 text: never inside a character.
size_t whole_characters(const char *text, size_t length, bool utf8) {
  if (!utf8) return length;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) length--;
  return length;
}

// Where the n characters of text before at begin, at floor at the earliest.
size_t characters_back(const char *text, size_t floor, size_t at, size_t n, bool utf8) {
  for (; n > 0 && at > floor; n--) {
    at--;
    while (utf8 && at > floor && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) at--;
  }
  return at;
}

// Where the n characters of text from at end, at limit at the latest.
size_t characters_on(const char *text, size_t at, size_t limit, size_t n, bool utf8) {
  for (; n > 0 && at < limit; n--) {
    at++;
    while (utf8 && at < limit && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) at++;
  }
  return at;
}

const char *not_text_notice() { return "(picture or object: not shown)"; }

}  // namespace

const char *memo_notice(int result) {
  switch (result) {
    case DBF_OK:
    case DBF_MEMO_PART: return nullptr;
    case DBF_MEMO_MISSING: return "(memo file not found)";
    case DBF_CANNOT_OPEN: return "(memo file can't be opened)";
    case DBF_MEMO_NOT_OPEN: return "(no memo file)";
    case DBF_MEMO_BAD_POINTER: return "(bad memo pointer: no text)";
    case DBF_MEMO_BAD_FILE: return "(memo file damaged: no text)";
    case DBF_MEMO_NO_END: return "(memo cut short)";
    default: return "(memo can't be read)";
  }
}

void memo_line_value(const Session &s, int16_t n, char *out, size_t width) {
  out[0] = '\0';
  if (width >= FIELD_TEXT_SIZE) width = FIELD_TEXT_SIZE - 1;
  const DbfTable *table = &s.table;
  const char *bytes = field_bytes(table, n);
  const size_t field_length = table->fields[n - 1].length;
  if (field_blank(bytes, field_length)) return;
  const int state = session_memo_state(s);
  if (state != DBF_OK) {
    snprintf(out, width + 1, "%s", memo_notice(state));
    return;
  }
  // The start is all the line needs: a read of a field's worth stays fast however
  // long the memo is.
  char text[FIELD_TEXT_SIZE];
  DbfMemoText info;
  const int result = dbf_memo_read(&s.memo, bytes, field_length, text, sizeof text, &info);
  const char *notice = memo_notice(result);
  if (notice && result != DBF_MEMO_NO_END) {
    snprintf(out, width + 1, "%s", notice);
    return;
  }
  if (info.type != MEMO_TYPE_TEXT) {
    snprintf(out, width + 1, "%s", not_text_notice());
    return;
  }
  size_t at = 0;
  if (notice) at = size_t(snprintf(out, width + 1, "%s ", notice));
  if (at > width) at = width;
  // Line ends (CR LF as one) and tabs as spaces, on the one line.
  bool more = result == DBF_MEMO_PART;
  for (size_t i = 0; i < info.length; i++) {
    char c = text[i];
    if (c == '\r' && i + 1 < info.length && text[i + 1] == '\n') continue;
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    if (at == width) {
      more = true;
      break;
    }
    out[at++] = c;
  }
  if (more && width >= 3) {
    at = whole_characters(out, at < width - 3 ? at : width - 3, s.codepage.codepage.utf8);
    memcpy(out + at, "...", 3);
    at += 3;
  }
  out[at] = '\0';
}

namespace {

// The first place of text in memo (length bytes), each byte taken as its letter where
// fold is given; null when it is not there.
const char *find_in_memo(const char *memo, size_t length, const char *text, const uint8_t *fold) {
  if (!fold) return strstr(memo, text);
  const size_t m = strlen(text);
  for (size_t p = 0; p + m <= length; ++p) {
    size_t i = 0;
    while (i < m && fold[uint8_t(memo[p + i])] == fold[uint8_t(text[i])]) ++i;
    if (i == m) return memo + p;
  }
  return nullptr;
}

// A hit in a memo's line: where the line and the hit begin and end.
struct MemoHit {
  size_t line_start, line_end, hit_at, hit_end;
};

// The window of width characters around a hit, [*start, *end) of memo: the line
// before the hit as far as they reach back from its end, and after it what is left;
// a hit of width characters or more from its start. The window's bytes, and three
// for a mark behind them, fit a field's text (FIELD_TEXT_SIZE with its NUL).
void memo_hit_window(const char *memo, MemoHit h, size_t width, bool utf8, size_t *start, size_t *end) {
  const size_t room = FIELD_TEXT_SIZE - 4;
  size_t from = characters_back(memo, h.line_start, h.hit_end, width, utf8);
  if (from > h.hit_at) from = h.hit_at;
  while (from < h.hit_at && h.hit_end - from > room) from = characters_on(memo, from, h.hit_at, 1, utf8);
  size_t to = characters_on(memo, from, h.line_end, width, utf8);
  if (to - from > room) to = from + whole_characters(memo + from, room, utf8);
  *start = from;
  *end = to;
}

// Whether memo[at, limit) holds more than blanks and tabs.
bool text_follows(const char *memo, size_t at, size_t limit) {
  for (; at < limit; at++)
    if (memo[at] != ' ' && memo[at] != '\t') return true;
  return false;
}

}  // namespace

void memo_hit_line(const Session &s, int16_t n, const char *text, char *out, size_t width,
                   const uint8_t *fold) {
  if (width >= FIELD_TEXT_SIZE) width = FIELD_TEXT_SIZE - 1;
  const DbfTable *table = &s.table;
  const char *bytes = field_bytes(table, n);
  const size_t field_length = table->fields[n - 1].length;
  char memo[DBF_MEMO_TEXT_LIMIT + 1];
  DbfMemoText info;
  const char *hit = nullptr;
  if (session_memo_state(s) == DBF_OK && !field_blank(bytes, field_length)) {
    const int result = dbf_memo_read(&s.memo, bytes, field_length, memo, sizeof memo, &info);
    if ((result == DBF_OK || result == DBF_MEMO_PART || result == DBF_MEMO_NO_END) &&
        info.type == MEMO_TYPE_TEXT && text[0])
      hit = find_in_memo(memo, info.length, text, fold);
  }
  if (!hit) {
    memo_line_value(s, n, out, width);
    return;
  }
  const bool utf8 = s.codepage.codepage.utf8;
  const size_t hit_at = size_t(hit - memo);
  const size_t hit_end = hit_at + strlen(text);
  size_t line_start = hit_at;
  while (line_start > 0 && memo[line_start - 1] != '\n' && memo[line_start - 1] != '\r') line_start--;
  size_t line_end = hit_end;
  while (line_end < info.length && memo[line_end] != '\n' && memo[line_end] != '\r') line_end++;
  // The window is width characters (the columns the value is printed in). Where the
  // line goes on behind it, it ends in "..." as every cut value does, and is three
  // characters narrower, so that the mark never hides a byte of the hit; a hit too
  // wide to leave the mark its room fills the window unmarked.
  const MemoHit h = {line_start, line_end, hit_at, hit_end};
  size_t start = 0;
  size_t end = 0;
  memo_hit_window(memo, h, width, utf8, &start, &end);
  bool marked = false;
  if (width > 3 && text_follows(memo, end, line_end)) {
    size_t marked_start = 0;
    size_t marked_end = 0;
    memo_hit_window(memo, h, width - 3, utf8, &marked_start, &marked_end);
    marked = marked_end >= hit_end;
    if (marked) {
      start = marked_start;
      end = marked_end;
    }
  }
  size_t at = 0;
  for (size_t i = start; i < end; i++) out[at++] = memo[i] == '\t' ? ' ' : memo[i];
  if (marked) {
    memcpy(out + at, "...", 3);
    at += 3;
  }
  out[at] = '\0';
}

bool memo_wrap(const char *text, size_t length, size_t width, bool utf8,
               bool (*line)(void *context, const char *start, size_t length), void *context) {
  if (width == 0) width = 1;
  size_t i = 0;
  while (i < length) {
    size_t end = i;
    while (end < length && text[end] != '\n' && text[end] != '\r') end++;
    // The paragraph i..end, wrapped.
    size_t at = i;
    while (end - at > width) {
      size_t cut = at + width;
      size_t space = cut;
      while (space > at && text[space] != ' ') space--;
      size_t next = 0;
      if (space > at) {
        cut = space;
        next = space + 1;
        while (next < end && text[next] == ' ') next++;
      } else {
        cut = at + whole_characters(text + at, width, utf8);
        if (cut == at) cut = at + width;
        next = cut;
      }
      size_t shown = cut - at;
      while (shown > 0 && text[at + shown - 1] == ' ') shown--;
      if (!line(context, text + at, shown)) return false;
      at = next;
    }
    if (!line(context, text + at, end - at)) return false;
    if (end < length && text[end] == '\r' && end + 1 < length && text[end + 1] == '\n') end++;
    i = end + 1;
  }
  return true;
}

namespace {

struct MemoPages {
  Session *session;
  Pager pager;
  int32_t limit;
  int last_key;
  bool stopped;
  size_t width;  // of a line: one short of the screen's, at most 79
};

void memo_pages_head(const Session &s) {
  clear_screen();
  show_record_header(s.current_record, session_record_count(s), HEADER_VIEW, s.rights,
                     dbf_record_deleted(&s.table));
}

// One line of the memo pages; at a full page, the scroll prompt.
bool memo_page_line(void *context, const char *start, size_t length) {
  MemoPages &p = *static_cast<MemoPages *>(context);
  // A line is at most the screen's width (the host's format takes no '*').
  char shown[MEMO_VIEW_WIDTH + 1];
  if (length > p.width) length = p.width;
  memcpy(shown, start, length);
  shown[length] = '\0';
  host_printf("%s\n", shown);
  pager_count(&p.pager);
  if (!pager_full(&p.pager, p.limit)) return true;
  PageAnswer answer = pager_ask(&p.pager, PAGE_SCROLL_SQ);
  p.last_key = key_code(answer.key);
  if (answer.choice == PAGE_STOP) {
    stopped_line(p.session->screen_columns);
    p.stopped = true;
    return false;
  }
  memo_pages_head(*p.session);
  set_colour(7, 0);
  return true;
}

// A line of the door's own (a heading, a notice), wrapped at words where it is
// wider than the lines.
bool memo_page_text(MemoPages &p, const char *text) {
  const size_t length = strlen(text);
  if (length <= p.width) return memo_page_line(&p, text, length);
  return memo_wrap(text, length, p.width, false, memo_page_line, &p);
}

// Field n's value whole where the record view cuts it at the caller's width: headed
// by its name and wrapped at words as a memo is, the blanks at its end aside. *any
// is set once something is shown.
void cut_value_pages(MemoPages &p, int16_t n, bool *any) {
  const Session &s = *p.session;
  const bool utf8 = s.codepage.codepage.utf8;
  char value[FIELD_TEXT_SIZE];
  field_display_value(&s.table, n, value);
  if (field_hidden(&s.table, n) || !value_cut(value, record_value_width(s.screen_columns), utf8)) return;
  if (*any && !memo_page_text(p, "")) return;
  *any = true;
  set_colour(2, 0);
  char head[sizeof s.table.fields[0].name + 1];
  snprintf(head, sizeof head, "%s:", s.table.fields[n - 1].name);
  if (!memo_page_text(p, head)) return;
  set_colour(7, 0);
  size_t length = strlen(value);
  while (length > 0 && value[length - 1] == ' ') length--;
  memo_wrap(value, length, p.width, utf8, memo_page_line, &p);
}

}  // namespace

int show_memos(Session &s) {
  DbfTable *table = &s.table;
  // The lines fill the screen to one short of its width, 79 columns at the most.
  const size_t width =
      s.screen_columns > 0 && s.screen_columns <= MEMO_VIEW_WIDTH ? s.screen_columns - 1u : MEMO_VIEW_WIDTH;
  MemoPages p = {&s, {}, int32_t(s.screen_extra) + 16, NO_KEY, false, width};
  if (dbf_read_record(table, s.current_record) != DBF_OK) dbf_blank_record(table);
  memo_pages_head(s);
  bool any = false;
  // The whole of one memo at a time, up to the memo layer's bound, on the stack: the
  // door takes no heap, and only this command needs the room.
  static_assert(DBF_MEMO_TEXT_LIMIT <= 64 * 1024, "the memo buffer stays a modest stack frame");
  char text[DBF_MEMO_TEXT_LIMIT + 1];
  for (int16_t n = 1; n <= int16_t(table->field_count) && !p.stopped; n++) {
    const DbfField &field = table->fields[n - 1];
    if (!dbf_field_type_of(table, n).memo_text) {
      cut_value_pages(p, n, &any);
      continue;
    }
    if (any && !memo_page_text(p, "")) break;
    any = true;
    set_colour(2, 0);
    char head[sizeof field.name + 1];
    snprintf(head, sizeof head, "%s:", field.name);
    if (!memo_page_text(p, head)) break;
    set_colour(7, 0);
    const char *bytes = field_bytes(table, n);
    if (field_blank(bytes, field.length)) continue;
    const int state = session_memo_state(s);
    if (state != DBF_OK) {
      set_colour(12, 0);
      memo_page_text(p, memo_notice(state));
      continue;
    }
    DbfMemoText info;
    const int result = dbf_memo_read(&s.memo, bytes, field.length, text, sizeof text, &info);
    const char *notice = memo_notice(result);
    if (result == DBF_OK && info.type != MEMO_TYPE_TEXT) notice = not_text_notice();
    if (result == DBF_MEMO_PART) notice = "(longer than the door shows: its first part)";
    if (notice) {
      set_colour(12, 0);
      if (!memo_page_text(p, notice)) break;
      set_colour(7, 0);
    }
    if (info.type == MEMO_TYPE_TEXT && info.length > 0)
      memo_wrap(text, info.length, p.width, s.codepage.codepage.utf8, memo_page_line, &p);
  }
  if (p.stopped) return p.last_key;
  if (!any) {
    set_colour(7, 0);
    if (table_values_may_be_cut(table, s.screen_columns))
      host_printf("Every value of this record shows whole in the record view.\n");
    else
      host_printf("This table has no memo fields.\n");
  }
  host_printf("\n");
  press_a_key();
  return p.last_key;
}
