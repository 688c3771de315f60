#include "edit/memo_entry.h"

#include "edit/entry_values.h"
#include "table/dbf_types.h"

bool memo_entry_reserve(MemoEntry *entry, const DbfTable *table, const SessionPages *pages) {
  *entry = MemoEntry{};
  entry->memo.fd = -1;
  entry->open_result = -1;
  uint16_t count = 0;
  for (uint16_t i = 0; i < table->field_count; ++i)
    if (dbf_field_type_of(table, int16_t(i + 1)).memo_text) count++;
  if (count == 0) return true;
  if (!pages) pages = &ENTRY_SYSTEM_PAGES;
  // Fresh pages come zero-filled and cost nothing until a text is written in them.
  const size_t bytes = sizeof(MemoEntryText) * count + MEMO_TEXT_LIMIT;
  void *reserved = pages->reserve(bytes);
  if (!reserved) return false;
  entry->texts = static_cast<MemoEntryText *>(reserved);
  entry->work = reinterpret_cast<char *>(entry->texts + count);
  entry->count = count;
  entry->bytes = bytes;
  entry->pages = pages;
  uint16_t at = 0;
  for (uint16_t i = 0; i < table->field_count; ++i)
    if (dbf_field_type_of(table, int16_t(i + 1)).memo_text) entry->texts[at++].field = uint16_t(i + 1);
  return true;
}

void memo_entry_release(MemoEntry *entry) {
  dbf_memo_close(&entry->memo);
  if (entry->texts) entry->pages->release(entry->texts, entry->bytes);
  entry->texts = nullptr;
  entry->work = nullptr;
  entry->count = 0;
  entry->bytes = 0;
}

MemoEntryText *memo_entry_text(MemoEntry *entry, int n) {
  for (uint16_t i = 0; i < entry->count; ++i)
    if (entry->texts[i].field == n) return &entry->texts[i];
  return nullptr;
}

int memo_entry_open(MemoEntry *entry, const DbfTable *table) {
  if (entry->open_result == -1) entry->open_result = dbf_memo_open_for(&entry->memo, table);
  return entry->open_result;
}
