// The memo line editor's core on arbitrary keys, widths, bounds and memos: the text
// never passes its bound in bytes or lines, no line its width or its bytes, the
// text is its lines joined by CR LF, typed keys leave no control byte in it, and a
// saved text always loads again (a typed one as the same lines).
//
// Input: byte 0 the width (1 to 132), bytes 1-2 the bound (little-endian, 0: the
// whole 32,768 bytes), byte 3 flags (bit 0 UTF-8, bit 1 a memo to load first: the
// bytes up to the first 0xFF); then the keys: CR Enter, BS a backspace, 0x01 n delete
// line n, 0x02 n replace line n with the bytes up to the next NUL, 0x03 clear, 0x04
// finish and load again; other control bytes are no keys, any other byte a character
// (in UTF-8 a well-formed character whole, as the host hands keys over; other bytes
// are no keys).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "edit/memo_editor.h"
#include "fuzz_common.h"

namespace {

// The bytes the text would take if saved now, with the line being typed and the
// CR LF before it.
size_t saved_size(const MemoEditor &ed) {
  return ed.line.length > 0 ? ed.length + (ed.lines > 0 ? 2 : 0) + ed.line.length : ed.length;
}


size_t character_length(const uint8_t *data, size_t size, bool utf8) {
  size_t n = 1;
  if (utf8)
    while (n < size && n < 4 && (data[n] & 0xC0) == 0x80) n++;
  return n;
}

void check(const MemoEditor &ed, size_t bound, bool typed_only) {
  FUZZ_CHECK(saved_size(ed) <= bound, "the text passes its bound");
  FUZZ_CHECK(ed.length <= bound, "the finished lines pass the bound");
  FUZZ_CHECK(ed.lines <= MEMO_LINE_LIMIT, "more lines than the limit");
  if (ed.lines == MEMO_LINE_LIMIT) FUZZ_CHECK(ed.line.length == 0, "a line typed past the limit");
  FUZZ_CHECK(ed.line.length <= MEMO_LINE_BYTES, "the line being typed outruns its bytes");
  FUZZ_CHECK(ed.line.columns <= ed.width, "the line being typed passes the width");
  size_t breaks = 0;
  for (size_t i = 0; i + 1 < ed.length; ++i)
    if (ed.text[i] == '\r' && ed.text[i + 1] == '\n') breaks++;
  if (ed.lines == 0)
    FUZZ_CHECK(ed.length == 0, "text without lines");
  else
    FUZZ_CHECK(breaks + 1 == ed.lines, "the lines are not joined by CR LF");
  for (uint16_t n = 1; n <= ed.lines; ++n) {
    const char *bytes;
    size_t length;
    FUZZ_CHECK(memo_editor_line(&ed, n, &bytes, &length), "a finished line is missing");
    FUZZ_CHECK(length <= MEMO_LINE_BYTES, "a line outruns its bytes");
    if (typed_only)
      for (size_t i = 0; i < length; ++i)
        FUZZ_CHECK(static_cast<uint8_t>(bytes[i]) >= 0x20 && bytes[i] != 0x7F, "a control byte was stored");
  }
}

// A key as the host hands it over: in UTF-8 one whole, well-formed character.
bool typed_character(const uint8_t *data, size_t count, bool utf8) {
  if (!utf8) return true;
  const uint8_t lead = data[0];
  size_t want = lead < 0x80                    ? 1
                : lead >= 0xC2 && lead <= 0xDF ? 2
                : lead >= 0xE0 && lead <= 0xEF ? 3
                : lead >= 0xF0 && lead <= 0xF4 ? 4
                                               : 0;
  return want == count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4 || size > (1 << 17)) return 0;
  const int width = 1 + data[0] % MEMO_WIDTH_MAX;
  size_t bound = size_t(data[1]) | size_t(data[2]) << 8;
  if (bound == 0 || bound > MEMO_TEXT_LIMIT) bound = MEMO_TEXT_LIMIT;
  const bool utf8 = data[3] & 1;
  size_t at = 4;
  std::vector<char> buffer(bound);
  MemoEditor ed;
  memo_editor_start(&ed, buffer.data(), bound, width, utf8);
  bool typed_only = true;
  if (data[3] & 2) {
    size_t end = at;
    while (end < size && data[end] != 0xFF) end++;
    bool loaded = memo_editor_load(&ed, reinterpret_cast<const char *>(data + at), end - at);
    if (!loaded) FUZZ_CHECK(ed.length == 0 && ed.lines == 0, "a refused memo left text");
    typed_only = false;
    at = end < size ? end + 1 : end;
  }
  check(ed, bound, typed_only);
  while (at < size) {
    const uint8_t key = data[at++];
    int moved = 0;
    if (key == '\r') {
      memo_editor_enter(&ed);
    } else if (key == 0x08) {
      memo_editor_erase(&ed);
    } else if (key == 0x01 && at < size) {
      memo_editor_delete_line(&ed, data[at++]);
    } else if (key == 0x02 && at < size) {
      const uint16_t n = data[at++];
      MemoLine line;
      memo_line_clear(&line);
      while (at < size && data[at] != 0) {
        size_t count = character_length(data + at, size - at, utf8);
        if (data[at] >= 0x20 && data[at] != 0x7F && typed_character(data + at, count, utf8))
          memo_line_type(&line, reinterpret_cast<const char *>(data + at), count, width);
        at += count;
      }
      FUZZ_CHECK(line.columns <= width && line.length <= MEMO_LINE_BYTES, "a replacement passes the width");
      memo_editor_replace_line(&ed, n, &line);
    } else if (key == 0x03) {
      memo_editor_clear(&ed);
    } else if (key == 0x04) {
      size_t length = memo_editor_finish(&ed);
      FUZZ_CHECK(length <= bound, "the saved text passes its bound");
      FUZZ_CHECK(length < 2 || memcmp(ed.text + length - 2, "\r\n", 2) != 0, "an empty line at the end");
      std::string saved(ed.text, length);
      std::vector<char> again(bound);
      MemoEditor back;
      memo_editor_start(&back, again.data(), bound, width, utf8);
      FUZZ_CHECK(memo_editor_load(&back, saved.data(), saved.size()), "a saved text does not load back");
      // Lines of a loaded memo in broken UTF-8 may wrap otherwise a second time;
      // typed text loads back as it was saved.
      const std::string reloaded(back.text, memo_editor_finish(&back));
      FUZZ_CHECK(!typed_only || reloaded == saved, "a saved text loads back otherwise");
    } else if (key >= 0x20 && key != 0x7F) {
      size_t count = character_length(data + at - 1, size - at + 1, utf8);
      if (typed_character(data + at - 1, count, utf8))
        memo_editor_type(&ed, reinterpret_cast<const char *>(data + at - 1), count, &moved);
      at += count - 1;
      FUZZ_CHECK(moved >= 0 && moved < width, "more moved than a line holds");
    }
    check(ed, bound, typed_only);
  }
  return 0;
}
