/*
 * Reruns the current test binary through /proc/self/exe with a gtest filter and one marker
 * variable, waits for it, and turns its end into an exit code or a failure note that isChild's
 * counterpart can trace.
 */
#include "support/ChildProcess.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

// The pointers point into `texts`, which must outlive the result and stay unchanged; the trailing
// null ends the array as posix_spawn requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

int runTestsInChild(const std::string& gtestFilter, const char* variable, std::string& failure) {
  std::vector<std::string> arguments = {"/proc/self/exe", "--gtest_filter=" + gtestFilter};
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  // The parent's whole environment is passed on, with the marker appended.
  environment.push_back(std::string(variable) + "=1");
  auto argv = pointers(arguments);
  auto envp = pointers(environment);
  pid_t child = 0;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0) {
    failure += "the child could not be started; ";
    return -1;
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) {
    failure += "the child could not be waited for; ";
    return -1;
  }
  if (!WIFEXITED(status)) {
    // WTERMSIG is read only when a signal ended the child; otherwise 0 is reported.
    failure += "the child was ended by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0) + "; ";
    return -1;
  }
  return WEXITSTATUS(status);
}

bool isChild(const char* variable) { return std::getenv(variable) != nullptr; }

}  // namespace testsupport
