/*
 * Starts a helper with fork and exec as the leader of its own process group. The destructor kills
 * that group and collects the child, unless wait() has collected it already.
 */
#include "support/background.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace qeb::test {

Background::Background(const std::vector<std::string>& words, const std::string& directory) {
  std::vector<char*> argv;
  for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    setpgid(0, 0);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // Parent and child both set the group, so it exists before either goes on, whichever runs first.
  setpgid(pid_, pid_);
}

Background::~Background() {
  if (done_) return;
  kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

int Background::wait() {
  int status = 0;
  waitpid(pid_, &status, 0);
  done_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qeb::test
