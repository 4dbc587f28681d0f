/*
 * Runs a task in a second thread and hands its exception to wait() through failure_, which is read
 * only after join().
 */
#include "app/task_beside.h"

#include <utility>

namespace fasplice {

// failure_ is declared before thread_, so it is constructed before the task can store into it.
TaskBeside::TaskBeside(std::function<void()> task)
    : thread_([this, task = std::move(task)] {
        try {
          task();
        } catch (...) {
          failure_ = std::current_exception();
        }
      }) {}

TaskBeside::~TaskBeside() {
  if (thread_.joinable()) thread_.join();
}

void TaskBeside::wait() {
  thread_.join();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace fasplice
