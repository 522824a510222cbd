// The same report written by hand in C on libxlsxwriter, as the benchmarks' second
// yardstick: what a program that skips the spreadsheet application altogether costs.
//
//     peer_libxlsxwriter inventory|spend IN OUT
//
// Reads the export (pipe-delimited, Windows-1252, '"' as quote character, a heading
// line), writes a workbook with a data sheet holding every imported value (a field that
// reads whole as a number as a number, other non-empty fields as text) and a sheet of
// the summed groups, as bench/peer_pandas.py does, without pivot parts:
//
// inventory: rows grouped by columns 1, 3 and 4, column 5 summed, a subtotal row after
//            each column-1 group and a grand total at the end; blank items dropped.
// spend:     column 1 down, column 4 / column 3 across, column 5 summed, with row and
//            column totals; blank column-4 items kept as "(blank)".
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xlsxwriter.h>

// Does not return, so callers use a pointer straight after testing it. The errno text is added
// only when errno is set.
static void Fail(const char* what) {
  fprintf(stderr, "peer_libxlsxwriter: %s%s%s\n", what, errno ? ": " : "",
          errno ? strerror(errno) : "");
  exit(1);
}

// Capacity counts elements, not bytes, and doubles from 64, so needing element 65 makes room for
// 128. The block may move: the caller must store the result over its old pointer, which may start
// out NULL with capacity 0.
static void* Grow(void* p, size_t* capacity, size_t need, size_t size) {
  if (need <= *capacity) return p;
  size_t n = *capacity ? *capacity : 64;
  while (n < need) n *= 2;
  p = realloc(p, n * size);
  if (!p) Fail("out of memory");
  *capacity = n;
  return p;
}

// --- Texts, interned: every distinct text once, by id --------------------------------

typedef struct {
  // A text's id is its index here. The array may move as it grows, but each text is its own
  // allocation and stays put, so ids and text pointers both remain valid.
  char** texts;
  size_t count, capacity;
  uint32_t* slots;  // id + 1, 0 for empty; open addressing
  size_t slot_count;
} Pool;

static uint64_t Hash(const char* s, size_t n) {
  uint64_t h = 1469598103934665603ull;
  // Multiplication wraps modulo 2^64, and the callers mask the result down to a table index, which
  // needs a power of two as slot count.
  for (size_t i = 0; i < n; ++i) h = (h ^ (unsigned char)s[i]) * 1099511628211ull;
  return h;
}

static uint32_t Intern(Pool* pool, const char* s, size_t n) {
  // Keeps the table at most half full, so a probe always meets an empty slot and ends. With 1024
  // slots, 512 texts fit and the next call doubles the table before looking anything up.
  if (2 * (pool->count + 1) > pool->slot_count) {
    size_t slot_count = pool->slot_count ? 2 * pool->slot_count : 1024;
    uint32_t* slots = calloc(slot_count, sizeof *slots);
    if (!slots) Fail("out of memory");
    for (size_t id = 0; id < pool->count; ++id) {
      // Positions depend on the mask, so each text is hashed again for the larger table. The ids
      // do not change.
      size_t i = Hash(pool->texts[id], strlen(pool->texts[id])) & (slot_count - 1);
      while (slots[i]) i = (i + 1) & (slot_count - 1);
      slots[i] = (uint32_t)id + 1;
    }
    free(pool->slots);
    pool->slots = slots;
    pool->slot_count = slot_count;
  }
  size_t i = Hash(s, n) & (pool->slot_count - 1);
  for (; pool->slots[i]; i = (i + 1) & (pool->slot_count - 1)) {
    const char* t = pool->texts[pool->slots[i] - 1];
    // strncmp alone would accept a longer stored text, such as "Paints" when asked for "Paint";
    // the terminator test rules that out.
    if (strncmp(t, s, n) == 0 && t[n] == '\0') return pool->slots[i] - 1;
  }
  pool->texts = Grow(pool->texts, &pool->capacity, pool->count + 1, sizeof *pool->texts);
  char* copy = malloc(n + 1);
  if (!copy) Fail("out of memory");
  // The copy is needed because callers pass text from buffers they overwrite with the next line.
  memcpy(copy, s, n);
  copy[n] = '\0';
  pool->texts[pool->count] = copy;
  pool->slots[i] = (uint32_t)pool->count + 1;
  return (uint32_t)pool->count++;
}

// --- Sums by a key of three ids ----------------------------------------------------

typedef struct {
  // Ids from the Pool. Equal ids mean equal texts, so keys compare as integers. The spend report
  // uses only a and b and leaves c at 0.
  uint32_t a, b, c;
  double sum;
} Group;

typedef struct {
  Group* groups;
  size_t count, capacity;
  // Index into groups plus 1, 0 for empty. Sorting groups makes these stale, so no Add may follow
  // the sort in WriteInventory.
  uint32_t* slots;
  size_t slot_count;
} Sums;

static uint64_t KeyHash(uint32_t a, uint32_t b, uint32_t c) {
  // Each id is mixed in at a different stage, so the same ids in another order hash differently.
  // The final shift moves higher, better mixed bits to where the mask reads them.
  uint64_t h = a * 0x9E3779B97F4A7C15ull;
  h = (h ^ b) * 0xC2B2AE3D27D4EB4Full;
  return ((h ^ c) * 0x165667B19E3779F9ull) >> 7;
}

// Adds value to the group with this key, creating the group on first sight. It uses the same
// half-full probing table as Intern, with the group's index in place of a text id.
static void Add(Sums* sums, uint32_t a, uint32_t b, uint32_t c, double value) {
  if (2 * (sums->count + 1) > sums->slot_count) {
    size_t slot_count = sums->slot_count ? 2 * sums->slot_count : 1024;
    uint32_t* slots = calloc(slot_count, sizeof *slots);
    if (!slots) Fail("out of memory");
    for (size_t g = 0; g < sums->count; ++g) {
      Group* x = &sums->groups[g];
      size_t i = KeyHash(x->a, x->b, x->c) & (slot_count - 1);
      while (slots[i]) i = (i + 1) & (slot_count - 1);
      slots[i] = (uint32_t)g + 1;
    }
    free(sums->slots);
    sums->slots = slots;
    sums->slot_count = slot_count;
  }
  size_t i = KeyHash(a, b, c) & (sums->slot_count - 1);
  for (; sums->slots[i]; i = (i + 1) & (sums->slot_count - 1)) {
    Group* x = &sums->groups[sums->slots[i] - 1];
    if (x->a == a && x->b == b && x->c == c) {
      x->sum += value;
      return;
    }
  }
  sums->groups = Grow(sums->groups, &sums->capacity, sums->count + 1, sizeof *sums->groups);
  sums->groups[sums->count] = (Group){a, b, c, value};
  // The increment comes first, so the slot receives the new group's index plus 1: the first group
  // stores 1.
  sums->slots[i] = (uint32_t)++sums->count;
}

// --- Reading the export --------------------------------------------------------------

// Windows-1252 bytes 0x80-0x9F as Unicode (0 for the five undefined, kept as U+FFFD);
// 0xA0-0xFF are U+00A0-U+00FF.
static const uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes one input byte as one to three bytes, without a terminator, and returns the new end. 0x80
// maps to U+20AC and becomes E2 82 AC.
static char* Utf8(char* out, unsigned char byte) {
  unsigned code = byte < 0x80 ? byte : byte < 0xA0 ? kHigh[byte - 0x80] : byte;
  if (code == 0) code = 0xFFFD;
  if (code < 0x80) {
    *out++ = (char)code;
  } else if (code < 0x800) {
    *out++ = (char)(0xC0 | code >> 6);
    *out++ = (char)(0x80 | (code & 0x3F));
  } else {
    *out++ = (char)(0xE0 | code >> 12);
    *out++ = (char)(0x80 | ((code >> 6) & 0x3F));
    *out++ = (char)(0x80 | (code & 0x3F));
  }
  return out;
}

enum { kColumns = 5 };

// Splits the line at *p into at most kColumns fields, converted to UTF-8 into `text`
// (room for three bytes a byte of input); returns the number of fields and moves *p past
// the line end.
static int ReadLine(const char** p, const char* end, char* text, char* field[kColumns],
                    size_t length[kColumns]) {
  // Fields are written one after another into text, each with a terminator, and field[] points
  // into it, so the next call overwrites them. An empty line gives one field of length 0, which
  // main tests for. Fields past the fifth are skipped with the rest of the line.
  const char* s = *p;
  int n = 0;
  char* out = text;
  while (s < end && n < kColumns) {
    char* start = out;
    // A quote opens a quoted field only as the first character; later in an unquoted field, as in
    // 5" pipe, it is ordinary text.
    if (*s == '"') {
      for (++s; s < end; ++s) {
        // A doubled quote stands for one, so this test must come before the one for a closing
        // quote. The input "a ""b""" reads as a "b".
        if (*s == '"' && s + 1 < end && s[1] == '"') {
          *out++ = '"';
          ++s;
        } else if (*s == '"') {
          // Anything between the closing quote and the next separator is still appended by the
          // loop below, so "a"b gives ab.
          ++s;
          break;
        } else {
          out = Utf8(out, (unsigned char)*s);
        }
      }
    }
    while (s < end && *s != '|' && *s != '\n' && *s != '\r') out = Utf8(out, (unsigned char)*s++);
    field[n] = start;
    length[n++] = (size_t)(out - start);
    *out++ = '\0';
    if (s < end && *s == '|') {
      ++s;
      continue;
    }
    break;
  }
  while (s < end && *s != '\n') ++s;
  *p = s < end ? s + 1 : end;
  return n;
}

static int Number(const char* s, size_t n, double* value) {
  // Without this test an empty field would pass as a number, since strtod would stop at s, which
  // is also s + n.
  if (n == 0) return 0;
  char* stop;
  *value = strtod(s, &stop);
  // The whole field must be consumed: 12 passes, 12 kg does not. Leading blanks and forms such as
  // 1e3 pass, because strtod takes them.
  return stop == s + n;
}

static void Check(lxw_error error, const char* what) {
  if (error != LXW_NO_ERROR) {
    fprintf(stderr, "peer_libxlsxwriter: %s: %s\n", what, lxw_strerror(error));
    exit(1);
  }
}

// --- The summed sheet ------------------------------------------------------------------

static const Pool* g_pool;
// qsort passes no context to its comparison, so g_pool must be set before each sort. Order is by
// byte value, so capitals come before small letters.
static int ByText(const void* x, const void* y) {
  return strcmp(g_pool->texts[*(const uint32_t*)x], g_pool->texts[*(const uint32_t*)y]);
}
static int ByKey(const void* x, const void* y) {
  const Group *a = x, *b = y;
  int c = strcmp(g_pool->texts[a->a], g_pool->texts[b->a]);
  if (!c) c = strcmp(g_pool->texts[a->b], g_pool->texts[b->b]);
  if (!c) c = strcmp(g_pool->texts[a->c], g_pool->texts[b->c]);
  return c;
}

static void WriteInventory(lxw_worksheet* sheet, const Pool* pool, Sums* sums, char* head[]) {
  char value[512];
  snprintf(value, sizeof value, "Sum of %s", head[4]);
  const char* heads[] = {head[0], head[2], head[3], value};
  for (int c = 0; c < 4; ++c) Check(worksheet_write_string(sheet, 0, c, heads[c], NULL), "head");
  g_pool = pool;
  // Brings the groups of one first column together, which the subtotal loop below relies on. It
  // reorders the caller's array in place.
  qsort(sums->groups, sums->count, sizeof *sums->groups, ByKey);
  lxw_row_t row = 1;
  double total = 0;
  // No increment here: the inner loop moves g to the start of the next first-column group, and it
  // runs at least once for each.
  for (size_t g = 0; g < sums->count;) {
    uint32_t first = sums->groups[g].a;
    double subtotal = 0;
    for (; g < sums->count && sums->groups[g].a == first; ++g) {
      const Group* x = &sums->groups[g];
      worksheet_write_string(sheet, row, 0, pool->texts[x->a], NULL);
      worksheet_write_string(sheet, row, 1, pool->texts[x->b], NULL);
      worksheet_write_string(sheet, row, 2, pool->texts[x->c], NULL);
      worksheet_write_number(sheet, row++, 3, x->sum, NULL);
      subtotal += x->sum;
    }
    char label[1024];
    snprintf(label, sizeof label, "%s Total", pool->texts[first]);
    worksheet_write_string(sheet, row, 0, label, NULL);
    worksheet_write_number(sheet, row++, 3, subtotal, NULL);
    total += subtotal;
  }
  worksheet_write_string(sheet, row, 0, "Grand Total", NULL);
  worksheet_write_number(sheet, row, 3, total, NULL);
}

// Position of each id in sorted order, over the ids that occur in `column` of the groups.
static uint32_t* Order(const Pool* pool, const Sums* sums, int column, size_t* count) {
  // main interns "(blank)" before anything else, so pool->count is at least 1 and none of these
  // allocations has size zero.
  uint8_t* seen = calloc(pool->count, 1);
  uint32_t* ids = malloc(pool->count * sizeof *ids);
  uint32_t* position = malloc(pool->count * sizeof *position);
  if (!seen || !ids || !position) Fail("out of memory");
  *count = 0;
  for (size_t g = 0; g < sums->count; ++g) {
    uint32_t id = column == 0 ? sums->groups[g].a : sums->groups[g].b;
    if (!seen[id]) seen[id] = 1, ids[(*count)++] = id;
  }
  g_pool = pool;
  qsort(ids, *count, sizeof *ids, ByText);
  // Only ids that occur in the column get a position; the other entries stay uninitialised, so
  // callers must index with ids from that same column. The caller frees the array.
  for (size_t i = 0; i < *count; ++i) position[ids[i]] = (uint32_t)i;
  free(seen);
  free(ids);
  return position;
}

// Spend: groups keyed (column 1, column 4 and column 3 joined in one id); the columns are
// the distinct (column 4, column 3) pairs in order.
static void WriteSpend(lxw_worksheet* sheet, const Pool* pool, Sums* sums, char* head[],
                       uint32_t* pair_first, uint32_t* pair_second) {
  size_t rows, columns;
  uint32_t* row_of = Order(pool, sums, 0, &rows);
  uint32_t* column_of = Order(pool, sums, 1, &columns);
  // One extra row and one extra column hold the totals. With 3 rows and 2 columns the width is 3:
  // row 1, column 0 is cell 3, its row total is cell 5, its column total cell 9 and the grand
  // total cell 11.
  double* cells = calloc((rows + 1) * (columns + 1), sizeof *cells);
  uint32_t* column_id = malloc((columns + 1) * sizeof *column_id);
  if (!cells || !column_id) Fail("out of memory");
  for (size_t g = 0; g < sums->count; ++g) {
    const Group* x = &sums->groups[g];
    size_t r = row_of[x->a], c = column_of[x->b];
    // Turns a column position back into its pair id. Groups sharing a column write the same id
    // again, which does no harm.
    column_id[c] = x->b;
    cells[r * (columns + 1) + c] += x->sum;
    cells[r * (columns + 1) + columns] += x->sum;
    cells[rows * (columns + 1) + c] += x->sum;
    cells[rows * (columns + 1) + columns] += x->sum;
  }
  worksheet_write_string(sheet, 0, 0, head[3], NULL);
  worksheet_write_string(sheet, 1, 0, head[2], NULL);
  worksheet_write_string(sheet, 2, 0, head[0], NULL);
  // The column-4 text is repeated above each of its column-3 entries rather than merged across
  // them.
  for (size_t c = 0; c < columns; ++c) {
    worksheet_write_string(sheet, 0, (lxw_col_t)(c + 1), pool->texts[pair_first[column_id[c]]],
                           NULL);
    worksheet_write_string(sheet, 1, (lxw_col_t)(c + 1), pool->texts[pair_second[column_id[c]]],
                           NULL);
  }
  worksheet_write_string(sheet, 0, (lxw_col_t)(columns + 1), "Grand Total", NULL);
  uint32_t* row_id = malloc((rows + 1) * sizeof *row_id);
  if (!row_id) Fail("out of memory");
  for (size_t g = 0; g < sums->count; ++g) row_id[row_of[sums->groups[g].a]] = sums->groups[g].a;
  for (size_t r = 0; r <= rows; ++r) {
    // The three heading rows come first, so the first data row is sheet row 3, counted from 0.
    lxw_row_t row = (lxw_row_t)(r + 3);
    worksheet_write_string(sheet, row, 0, r < rows ? pool->texts[row_id[r]] : "Grand Total", NULL);
    for (size_t c = 0; c <= columns; ++c) {
      double v = cells[r * (columns + 1) + c];
      // A zero sum leaves the cell unwritten, whether no group fell there or its amounts cancelled
      // out.
      if (v != 0) worksheet_write_number(sheet, row, (lxw_col_t)(c + 1), v, NULL);
    }
  }
  free(cells), free(column_id), free(row_id), free(row_of), free(column_of);
}

int main(int argc, char** argv) {
  if (argc != 4 || (strcmp(argv[1], "inventory") && strcmp(argv[1], "spend"))) {
    fprintf(stderr, "usage: peer_libxlsxwriter inventory|spend IN OUT\n");
    return 2;
  }
  int inventory = strcmp(argv[1], "inventory") == 0;
  FILE* in = fopen(argv[2], "rb");
  if (!in) Fail(argv[2]);
  fseek(in, 0, SEEK_END);
  long size = ftell(in);
  fseek(in, 0, SEEK_SET);
  // The extra byte keeps the request above zero for an empty file. The data gets no terminator, so
  // reading is bounded by end.
  char* data = malloc((size_t)size + 1);
  if (!data || fread(data, 1, (size_t)size, in) != (size_t)size) Fail(argv[2]);
  fclose(in);

  lxw_workbook* book = workbook_new(argv[3]);
  if (!book) Fail(argv[3]);
  // Sheets appear in the order they are added. Data is filled while reading; Pivot has to wait
  // until the sums are complete.
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Data");
  lxw_worksheet* summed = workbook_add_worksheet(book, "Pivot");
  const char *p = data, *end = data + size;
  size_t longest = 0;
  for (const char* q = data; q < end;) {  // the longest line sizes the field buffer
    const char* nl = memchr(q, '\n', (size_t)(end - q));
    size_t n = (size_t)((nl ? nl : end) - q);
    if (n > longest) longest = n;
    q = nl ? nl + 1 : end;
  }
  char* text = malloc(3 * longest + kColumns + 1);
  char* head[kColumns] = {0};
  char* field[kColumns];
  size_t length[kColumns];
  int fields = ReadLine(&p, end, text, field, length);
  for (int c = 0; c < fields; ++c) {
    // The headings must be copied, because field points into text, which the next ReadLine reuses.
    head[c] = strdup(field[c]);
    worksheet_write_string(sheet, 0, (lxw_col_t)c, head[c], NULL);
  }
  // A short heading line leaves NULL entries, and the summary writers pass several headings on
  // without checking them.
  for (int c = fields; c < kColumns; ++c) head[c] = "";
  Pool pool = {0};
  Sums sums = {0};
  uint32_t *pair_first = NULL, *pair_second = NULL;  // spend: the pair id's two texts
  // Each array needs its own capacity. With a shared one, Grow would enlarge the first, record the
  // new size, and then leave the second too small.
  size_t pair_capacity = 0, pairs_seen = 0, pair_second_capacity = 0;
  // This gets id 0. A field that literally reads (blank) shares it and falls in the same column.
  uint32_t blank = Intern(&pool, "(blank)", 7);
  for (lxw_row_t row = 1; p < end; ++row) {
    fields = ReadLine(&p, end, text, field, length);
    if (fields == 1 && length[0] == 0) break;  // the end of the file
    double value;
    for (int c = 0; c < fields; ++c) {
      if (Number(field[c], length[c], &value)) {
        worksheet_write_number(sheet, row, (lxw_col_t)c, value, NULL);
      } else if (length[c]) {
        worksheet_write_string(sheet, row, (lxw_col_t)c, field[c], NULL);
      }
    }
    // Such a row is already on the data sheet; it only stays out of the sums. Parsing the fifth
    // field again makes sure value comes from it and not from an earlier column.
    if (fields < kColumns || !Number(field[4], length[4], &value)) continue;
    if (inventory) {
      if (!length[0] || !length[2] || !length[3]) continue;
      // C leaves the order of these Intern calls open, so ids may be numbered differently between
      // compilers. The result does not depend on it, since sorting goes by text.
      Add(&sums, Intern(&pool, field[0], length[0]), Intern(&pool, field[2], length[2]),
          Intern(&pool, field[3], length[3]), value);
    } else {
      if (!length[0] || !length[2]) continue;
      uint32_t region = length[3] ? Intern(&pool, field[3], length[3]) : blank;
      uint32_t country = Intern(&pool, field[2], length[2]);
      // The column's id: "region\x1Fcountry", which orders as the pair does.
      char key[2048];
      // 0x1F sorts below the space and every printable character, so all pairs of "East" come
      // before those of "East Side".
      int n = snprintf(key, sizeof key, "%s\x1F%s", pool.texts[region], pool.texts[country]);
      uint32_t pair = Intern(&pool, key, (size_t)n);
      // The two arrays run parallel to the whole pool, since pair ids are drawn from the same
      // sequence as other texts. Entries for ids that are not pairs stay 0, and ids added later in
      // this row are caught up on the next one.
      while (pairs_seen < pool.count) {
        pair_first = Grow(pair_first, &pair_capacity, pool.count, sizeof *pair_first);
        pair_second = Grow(pair_second, &pair_second_capacity, pool.count, sizeof *pair_second);
        pair_first[pairs_seen] = pair_second[pairs_seen] = 0;
        ++pairs_seen;
      }
      pair_first[pair] = region;
      pair_second[pair] = country;
      Add(&sums, Intern(&pool, field[0], length[0]), pair, 0, value);
    }
  }
  if (inventory) {
    WriteInventory(summed, &pool, &sums, head);
  } else {
    WriteSpend(summed, &pool, &sums, head, pair_first, pair_second);
  }
  // Closing is what writes the file, and it also frees the workbook, so both sheets must be
  // finished by now and not touched afterwards.
  Check(workbook_close(book), argv[3]);
  printf("%s\n", argv[3]);
  return 0;
}
