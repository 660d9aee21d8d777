/* The peak resident set of a command, measured from a parent that holds almost nothing: a
 * child's peak (wait4's ru_maxrss) also counts what the process that forked it held at the
 * fork, which for the comparison script is tens of MB.
 *   peak RESULT CMD ARGS...   runs CMD; writes "peak_kb <kB>" and "status <exit code>" to RESULT */
#include <sys/resource.h>
#include <sys/wait.h>

#include "common.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  pid_t child = fork();
  if (child < 0) die("fork");
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) < 0) die("wait4");
  FILE* out = fopen(argv[1], "w");
  if (!out) die(argv[1]);
  fprintf(out, "peak_kb %ld\nstatus %d\n", usage.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return fclose(out) == 0 ? 0 : 1;
}
