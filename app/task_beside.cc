#include "app/task_beside.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace fasplice {

TaskBeside::TaskBeside(std::function<void()> task) {
  // A thread starts with its creator's signal mask.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  try {
    thread_ = std::thread([this, task = std::move(task)] {
      try {
        task();
      } catch (...) {
        failure_ = std::current_exception();
      }
    });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

TaskBeside::~TaskBeside() {
  if (thread_.joinable()) thread_.join();
}

void TaskBeside::wait() {
  thread_.join();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace fasplice
