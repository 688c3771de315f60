// A terminal in the test process (libvterm): bytes in, the screen the caller sees out,
// characters and PC colours per cell.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

// One cell as shown. fg and bg are PC colours 0..15; a bold (bright) foreground is
// 8..15 with bold set, the terminal's default colours count as 7 on 0.
struct Cell {
  std::string text = " ";  // UTF-8 of the cell; " " when empty, "" for the right half of a wide character
  int fg = 7;
  int bg = 0;
  bool bold = false;
};

struct Screen {
  int rows = 0;
  int cols = 0;
  int cursor_row = 0;
  int cursor_col = 0;
  std::vector<Cell> cells;  // rows * cols, row by row

  // The UTF-8 text of row r, trailing spaces trimmed; "" outside the screen.
  std::string row(int r) const;
  // A cell; a default blank cell outside the screen.
  Cell cell(int r, int c) const;
  // Every row (trimmed) joined by "\n".
  std::string text() const;
  // The first row that contains needle, or -1.
  int find_row(const std::string &needle) const;
  // The column (in cells) where needle first starts in row r, or -1.
  int find_col(int r, const std::string &needle) const;
  // The text of n cells of row r from column c, untrimmed.
  std::string span(int r, int c, int n) const;
  bool contains(const std::string &needle) const { return find_row(needle) >= 0; }
};

// An incremental terminal: feed it bytes as they arrive, look at it at any time.
struct VtermScreen {
  explicit VtermScreen(int rows = 24, int cols = 80);
  ~VtermScreen();
  VtermScreen(const VtermScreen &) = delete;
  VtermScreen &operator=(const VtermScreen &) = delete;

  void feed(const char *bytes, size_t count);
  void feed(const std::string &bytes) { feed(bytes.data(), bytes.size()); }
  Screen snapshot() const;
  // What the terminal would answer (cursor reports and the like), taken out.
  std::string take_replies();

  int rows;
  int cols;
  VTerm *vt = nullptr;
  VTermScreen *vs = nullptr;
};

// Renders a whole byte stream on a fresh terminal of rows x cols.
Screen render_screen(const std::string &bytes, int rows = 24, int cols = 80);

// The PC colour number of an ANSI colour index 0..15 (8..15 the bright ones).
int pc_colour_from_ansi(int ansi);
