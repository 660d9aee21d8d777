/* glibc's dgettext on the messages workload: random look-ups in a .mo catalogue of the same
 * messages, after one warm-up pass.   dgettext LOCALEDIR IDS REPS */
#include <libintl.h>
#include <locale.h>

#include "common.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  if (!setlocale(LC_ALL, "")) die("setlocale");
  bindtextdomain("lexbench", argv[1]);
  size_t size;
  char* text = read_all(argv[2], &size);
  size_t n = 0;
  for (size_t i = 0; i < size; ++i) n += text[i] == '\n';
  char** ids = malloc(n * sizeof *ids);
  char* line = text;
  for (size_t i = 0; i < n; ++i) {
    char* end = strchr(line, '\n');
    *end = '\0';
    ids[i] = line;
    line = end + 1;
  }
  size_t bytes = 0, translated = 0;
  for (size_t i = 0; i < n; ++i) translated += dgettext("lexbench", ids[i]) != ids[i];
  if (translated != n) {
    fprintf(stderr, "only %zu of %zu ids translated: check the locale\n", translated, n);
    return 1;
  }
  const int reps = atoi(argv[argc - 1]);
  for (int r = 0; r < reps; ++r) {
    long long start = now_ns();
    for (size_t i = 0; i < n; ++i) bytes += strlen(dgettext("lexbench", ids[i]));
    report(start);
  }
  fprintf(stderr, "bytes %zu\n", bytes);
  return 0;
}
