// Runs a command and writes the largest resident size it reached, in kB, to a file; ends as the
// command ended. A small process of its own forks the command, so that the figure is the
// command's alone: a program started straight from a large test process is charged with that
// process's pages too (the kernel keeps the largest size across exec).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) return 127;  // measure_rss FILE PROGRAM [ARGUMENT...]
  const pid_t pid = ::fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    ::execv(argv[2], argv + 2);
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0)
    if (errno != EINTR) return 127;
  if (std::FILE* figure = std::fopen(argv[1], "w")) {
    std::fprintf(figure, "%ld\n", usage.ru_maxrss);
    std::fclose(figure);
  }
  if (WIFSIGNALED(status)) {
    std::signal(WTERMSIG(status), SIG_DFL);
    std::raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
