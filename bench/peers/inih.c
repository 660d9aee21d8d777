/* inih on the read workload: the parser's callback keeps the first value of every key in a
 * hash table, then every key is looked up once.   inih read TSV FILE REPS */
#include <glib.h>
#include <ini.h>

#include "common.h"

static char* joined(const char* section, const char* key) {
  return g_strconcat(section, "\x1f", key, NULL);
}

static int keep(void* table, const char* section, const char* key, const char* value) {
  char* name = joined(section, key);
  if (g_hash_table_contains(table, name))
    g_free(name);
  else
    g_hash_table_insert(table, name, g_strdup(value));
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  size_t n;
  entry* rows = load_table(argv[2], &n);
  char** names = malloc(n * sizeof *names);
  for (size_t i = 0; i < n; ++i) names[i] = joined(rows[i].section, rows[i].key);
  const int reps = atoi(argv[argc - 1]);
  size_t bytes = 0;
  for (int r = 0; r < reps; ++r) {
    long long start = now_ns();
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    if (ini_parse(argv[3], keep, table) != 0) die(argv[3]);
    for (size_t i = 0; i < n; ++i) {
      const char* value = g_hash_table_lookup(table, names[i]);
      bytes += value ? strlen(value) : 0;
    }
    g_hash_table_destroy(table);
    report(start);
  }
  fprintf(stderr, "bytes %zu\n", bytes);
  return 0;
}
