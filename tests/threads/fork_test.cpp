// SPDX-License-Identifier: MIT
// A threaded client that forks: the child's first EXPRES must not wait for
// a lock that a thread the child does not have was holding at the fork.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "calvix.h"

// One thread evaluates a long text without pause, so the lock is held
// nearly all the time; every child then calls EXPRES and exits with 0 when
// it got the right answer. A child still running after five seconds hangs.
TEST(Fork, ChildOfABusyThreadedClientEvaluates) {
  std::string longtext = "0";
  for (int i = 0; i < 20000; i++) longtext += "+1";
  std::atomic<bool> stop{false};
  std::atomic<long> evals{0};
  std::thread busy([&] {
    while (!stop.load()) {
      EXPRES(longtext.c_str());
      evals++;
    }
  });
  while (evals.load() == 0) std::this_thread::yield();
  int hung = 0, wrong = 0;
  for (int i = 0; i < 20; i++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(EXPRES("1+2") == 3.0f && CHKEXPR(longtext.c_str()) == -1 ? 0 : 1);
    int status = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (done == 0) {
      hung++;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      wrong++;
    }
  }
  stop = true;
  busy.join();
  EXPECT_EQ(hung, 0) << "children that hung in EXPRES";
  EXPECT_EQ(wrong, 0) << "children that got a wrong answer";
  EXPECT_EQ(EXPRES("1+2"), 3.0f) << "the parent goes on";
}
