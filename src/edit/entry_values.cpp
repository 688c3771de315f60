/*
 * Backs an array of field values with pages from a pair of function pointers, remembering that
 * pair and the byte size so release returns them to their source.
 */
#include "edit/entry_values.h"

#include <sys/mman.h>

namespace {

void *map_pages(size_t size) {
  void *pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap signals failure with MAP_FAILED, not null, which the caller tests for.
  return pages == MAP_FAILED ? nullptr : pages;
}

void unmap_pages(void *pages, size_t size) { munmap(pages, size); }

}  // namespace

const SessionPages ENTRY_SYSTEM_PAGES = {map_pages, unmap_pages};

bool entry_values_reserve(EntryValues *values, uint16_t count, const SessionPages *pages) {
  if (!pages) pages = &ENTRY_SYSTEM_PAGES;
  // mmap rejects a zero length, so count 0 still asks for one item.
  const size_t bytes = sizeof(EntryValue) * (count > 0 ? count : 1);
  // Fresh pages come zero-filled: every value starts empty.
  values->items = static_cast<EntryValue *>(pages->reserve(bytes));
  values->count = values->items ? count : 0;
  values->bytes = values->items ? bytes : 0;
  values->pages = values->items ? pages : nullptr;
  return values->items != nullptr;
}

void entry_values_release(EntryValues *values) {
  if (values->items) values->pages->release(values->items, values->bytes);
  // Nulling items makes a second release harmless.
  values->items = nullptr;
  values->count = 0;
  values->bytes = 0;
  values->pages = nullptr;
}
