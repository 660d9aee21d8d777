/* glibc's dgettext on the messages workload: random look-ups in a .mo catalogue of the same
 * messages; the first repetition opens the catalogue.   dgettext LOCALEDIR IDS REPS */
#include <libintl.h>
#include <locale.h>

#include "common.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  if (!setlocale(LC_ALL, "")) die("setlocale");
  bindtextdomain("lexbench", argv[1]);
  size_t n;
  char** ids = load_ids(argv[2], &n);
  size_t bytes = 0, translated = 0;
  const int reps = atoi(argv[argc - 1]);
  for (int r = 0; r < reps; ++r) {
    long long start = now_ns();
    for (size_t i = 0; i < n; ++i) {
      const char* text = dgettext("lexbench", ids[i]);
      translated += text != ids[i];
      bytes += strlen(text);
    }
    report(start);
  }
  if (translated != n * (size_t)reps) {
    fprintf(stderr, "only %zu of %zu ids translated: check the locale\n", translated,
            n * (size_t)reps);
    return 1;
  }
  fprintf(stderr, "bytes %zu\n", bytes);
  return 0;
}
