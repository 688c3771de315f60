#include "support/screen.h"

#include <vterm.h>

#include <climits>

int pc_colour_from_ansi(int ansi) {
  // ANSI orders the colours red-green-yellow, the PC blue-green-cyan.
  static const int BASE[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (ansi < 0 || ansi > 15) return -1;
  return ansi < 8 ? BASE[ansi] : BASE[ansi - 8] + 8;
}

static void append_utf8(std::string &out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// An RGB colour (from 38;2 or 256-colour codes) counts as the nearest of the sixteen.
static int nearest_palette_index(VTermState *state, const VTermColor &rgb) {
  int best = 7;
  long best_distance = LONG_MAX;
  for (int i = 0; i < 16; i++) {
    VTermColor p;
    vterm_state_get_palette_color(state, i, &p);
    vterm_state_convert_color_to_rgb(state, &p);
    long dr = long(p.rgb.red) - rgb.rgb.red;
    long dg = long(p.rgb.green) - rgb.rgb.green;
    long db = long(p.rgb.blue) - rgb.rgb.blue;
    long d = dr * dr + dg * dg + db * db;
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

static int pc_colour(VTermState *state, VTermColor colour, bool foreground) {
  if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return 7;
  if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16)
    return pc_colour_from_ansi(colour.indexed.idx);
  vterm_state_convert_color_to_rgb(state, &colour);
  return pc_colour_from_ansi(nearest_palette_index(state, colour));
}

VtermScreen::VtermScreen(int rows_, int cols_) : rows(rows_), cols(cols_) {
  vt = vterm_new(rows, cols);
  vterm_set_utf8(vt, 1);
  vs = vterm_obtain_screen(vt);
  vterm_screen_reset(vs, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt); }

void VtermScreen::feed(const char *bytes, size_t count) {
  while (count > 0) {
    size_t done = vterm_input_write(vt, bytes, count);
    if (done == 0) break;
    bytes += done;
    count -= done;
  }
}

std::string VtermScreen::take_replies() {
  std::string out;
  char buffer[256];
  size_t n;
  while ((n = vterm_output_read(vt, buffer, sizeof buffer)) > 0) out.append(buffer, n);
  return out;
}

Screen VtermScreen::snapshot() const {
  Screen s;
  s.rows = rows;
  s.cols = cols;
  VTermState *state = vterm_obtain_state(vt);
  VTermPos cursor;
  vterm_state_get_cursorpos(state, &cursor);
  s.cursor_row = cursor.row;
  s.cursor_col = cursor.col;
  s.cells.resize(size_t(rows) * size_t(cols));
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < cols; c++) {
      VTermScreenCell vc;
      VTermPos pos{r, c};
      Cell &cell = s.cells[size_t(r) * size_t(cols) + size_t(c)];
      if (!vterm_screen_get_cell(vs, pos, &vc)) continue;
      std::string text;
      if (vc.chars[0] == uint32_t(-1)) {
        // right half of a wide character: no text of its own
      } else if (vc.chars[0] == 0) {
        text.push_back(' ');
      } else {
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; i++) append_utf8(text, vc.chars[i]);
      }
      cell.text = std::move(text);
      int fg = pc_colour(state, vc.fg, true);
      int bg = pc_colour(state, vc.bg, false);
      cell.bold = vc.attrs.bold;
      if (cell.bold && fg < 8) fg += 8;
      if (vc.attrs.reverse) std::swap(fg, bg);
      cell.fg = fg;
      cell.bg = bg;
    }
  }
  return s;
}

Screen render_screen(const std::string &bytes, int rows, int cols) {
  VtermScreen terminal(rows, cols);
  terminal.feed(bytes);
  return terminal.snapshot();
}

std::string Screen::row(int r) const {
  std::string out;
  if (r < 0 || r >= rows) return out;
  for (int c = 0; c < cols; c++) out += cells[size_t(r) * size_t(cols) + size_t(c)].text;
  size_t end = out.find_last_not_of(' ');
  out.resize(end == std::string::npos ? 0 : end + 1);
  return out;
}

Cell Screen::cell(int r, int c) const {
  if (r < 0 || r >= rows || c < 0 || c >= cols) return Cell{};
  return cells[size_t(r) * size_t(cols) + size_t(c)];
}

std::string Screen::text() const {
  std::string out;
  for (int r = 0; r < rows; r++) {
    if (r) out += '\n';
    out += row(r);
  }
  return out;
}

int Screen::find_row(const std::string &needle) const {
  for (int r = 0; r < rows; r++)
    if (row(r).find(needle) != std::string::npos) return r;
  return -1;
}

int Screen::find_col(int r, const std::string &needle) const {
  if (r < 0 || r >= rows) return -1;
  // Byte offsets of the row text back to cell columns.
  std::string line;
  std::vector<int> column_of;
  for (int c = 0; c < cols; c++) {
    const std::string &t = cells[size_t(r) * size_t(cols) + size_t(c)].text;
    for (size_t i = 0; i < t.size(); i++) column_of.push_back(c);
    line += t;
  }
  size_t at = line.find(needle);
  if (at == std::string::npos || at >= column_of.size()) return -1;
  return column_of[at];
}

std::string Screen::span(int r, int c, int n) const {
  std::string out;
  for (int i = 0; i < n; i++) out += cell(r, c + i).text;
  return out;
}
