// Memo text on the caller's screen: the start of a memo on its field's line (record
// view, List, Find's hits), and the Memo command's pages with the record's memos
// whole, wrapped at words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen/session.h"

// The start of memo field n of the session's record buffer, as much as width bytes
// hold, into out (FIELD_TEXT_SIZE bytes, width below that), its line ends and tabs
// made spaces and "..." at the end where more text follows; nothing for an empty
// memo; a notice in brackets when the memo file or the memo cannot be read.
void memo_line_value(const Session &s, int16_t n, char *out, size_t width);

// The line of memo field n's text that holds text (Find's hit), as much of it as
// width characters hold around the hit, into out (FIELD_TEXT_SIZE bytes): the hit
// whole with the line before it as room allows (its start where the hit is longer
// than width); the memo's start where the text is not in it.
// fold (nullptr: exact case) finds the text in either case, as Find ignoring case
// does (dbf_codepage_fold's table).
void memo_hit_line(const Session &s, int16_t n, const char *text, char *out, size_t width,
                   const uint8_t *fold = nullptr);

// Why a memo cannot be shown, as its line says it: nullptr for a result that gives
// the memo's text (DBF_OK, DBF_MEMO_PART).
const char *memo_notice(int result);

// The Memo command: each memo field of the current record headed by its name, its
// text wrapped at words to the screen's width, and in field order among them each
// value the record view cuts at the caller's width, whole, wrapped as a memo; paged;
// then a key. Returns the last key its prompts read (NO_KEY for none).
int show_memos(Session &s);

// Splits text (length bytes) into the lines that wrapping at words to width gives,
// calling line(context, start, length) for each: a line break ends a line (CR LF,
// LF or CR), a line too long breaks at its last space within width, a word longer
// than width is cut. Stops when line returns false. Returns false when stopped.
bool memo_wrap(const char *text, size_t length, size_t width, bool utf8,
               bool (*line)(void *context, const char *start, size_t length), void *context);
