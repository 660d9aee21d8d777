/* The first message of a fresh process through gettext: bindtextdomain and the first dgettext on
 * a .mo catalogue, timed together (the locale is set before, untimed, as a program sets it at
 * its start whatever it translates with).   gettext_first LOCALEDIR ID */
#include <libintl.h>
#include <locale.h>

#include "common.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  if (!setlocale(LC_ALL, "")) die("setlocale");
  long long start = now_ns();
  bindtextdomain("lexbench", argv[1]);
  const char* text = dgettext("lexbench", argv[2]);
  report(start);
  if (text == argv[2]) {
    fprintf(stderr, "%s not translated: check the locale\n", argv[2]);
    return 1;
  }
  fprintf(stderr, "text %s\n", text);
  return 0;
}
