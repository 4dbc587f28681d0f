#pragma once

#include <exception>
#include <functional>
#include <thread>

namespace fasplice {

// A task run in a second thread beside the caller's work.
class TaskBeside {
 public:
  explicit TaskBeside(std::function<void()> task);
  TaskBeside(const TaskBeside&) = delete;
  TaskBeside& operator=(const TaskBeside&) = delete;
  // Waits for the task where wait() has not; what it threw is dropped (the caller's error is the
  // run's).
  ~TaskBeside();

  // Waits for the task to end, and throws what it threw.
  void wait();

 private:
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace fasplice
