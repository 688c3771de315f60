// The field types' rows: every letter each table kind names has one, each row names
// only the kinds that name its letter, and what a row says of a type agrees with
// itself (its shown form with the form Find matches, a memo's text with its entry).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "table/dbf_types.h"

namespace {

// The type letters of each kind, as its programs write them. dBASE IV and FoxPro
// write their tables without memos as dBASE III tables (0x03), with their float
// fields.
struct KindLetters {
  DbfKind kind;
  const char *letters;
};
const KindLetters KIND_LETTERS[] = {
    {DBF_KIND_DBASE3, "CNDLMF"},
    {DBF_KIND_DBASE4, "CNFDLM"},
    {DBF_KIND_FOXPRO, "CNFDLMGP"},
    {DBF_KIND_VISUAL_FOXPRO, "CYNFDTBILMGPVQW0"},
};

TEST(FieldTypes, EveryLetterOfEveryKindHasItsRow) {
  for (const KindLetters &k : KIND_LETTERS) {
    for (const char *p = k.letters; *p; ++p) {
      SCOPED_TRACE(std::string(dbf_kind_name(k.kind)) + " " + *p);
      const DbfFieldType &row = dbf_field_type(k.kind, *p);
      EXPECT_EQ(row.letter, *p);
      EXPECT_TRUE(row.kinds & dbf_kind_bit(k.kind));
    }
  }
}

TEST(FieldTypes, EachRowNamesOnlyKindsThatNameItsLetterAndIsFoundOnce) {
  for (size_t i = 0; i < DBF_FIELD_TYPE_COUNT; ++i) {
    const DbfFieldType &row = DBF_FIELD_TYPES[i];
    SCOPED_TRACE(std::string(1, row.letter));
    EXPECT_NE(row.kinds, 0);
    for (const KindLetters &k : KIND_LETTERS) {
      const bool named = strchr(k.letters, row.letter) != nullptr;
      EXPECT_EQ((row.kinds & dbf_kind_bit(k.kind)) != 0, named) << dbf_kind_name(k.kind);
      // The one row a table of the kind finds for the letter.
      if (named) {
        EXPECT_EQ(&dbf_field_type(k.kind, row.letter), &row);
      }
    }
  }
}

TEST(FieldTypes, WhatARowSaysAgrees) {
  for (size_t i = 0; i < DBF_FIELD_TYPE_COUNT; ++i) {
    const DbfFieldType &row = DBF_FIELD_TYPES[i];
    SCOPED_TRACE(std::string(1, row.letter));
    // Find compares the stored bytes exactly where they are what is shown.
    EXPECT_EQ(row.show == nullptr, row.find_form == SHOWN_AS_STORED);
    // A memo's text is searched in the memo file and typed in the memo editor.
    EXPECT_EQ(row.memo_text, row.find_form == SHOWN_AS_MEMO);
    EXPECT_EQ(row.memo_text, row.entry == FIELD_ENTRY_MEMO);
    EXPECT_NE(row.name, nullptr);
  }
}

// A letter the kind does not name is shown as stored and never entered: a Visual
// FoxPro integer in a dBASE III table, a FoxPro object in a dBASE IV one, a letter of
// nobody's.
TEST(FieldTypes, ALetterTheKindDoesNotNameIsShownAsStoredAndNotEntered) {
  const struct {
    DbfKind kind;
    char letter;
  } cases[] = {{DBF_KIND_DBASE3, 'I'},        {DBF_KIND_DBASE4, 'G'},  {DBF_KIND_FOXPRO, 'T'},
               {DBF_KIND_VISUAL_FOXPRO, 'X'}, {DBF_KIND_DBASE3, '\0'}, {DBF_KIND_DBASE3, 'c'}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(dbf_kind_name(c.kind)) + " " + std::to_string(int(c.letter)));
    const DbfFieldType &row = dbf_field_type(c.kind, c.letter);
    EXPECT_EQ(row.kinds, 0);
    EXPECT_EQ(row.show, nullptr);
    EXPECT_EQ(row.find_form, SHOWN_AS_STORED);
    EXPECT_EQ(row.entry, FIELD_ENTRY_NONE);
    EXPECT_FALSE(row.memo_text || row.null_flags || row.length_bit);
  }
}

}  // namespace
