// The evaluation's captures run in worker processes: the library and the host device root are
// process-wide, so one process runs one capture at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "eval/captureoutcome.h"

namespace zslsim
{

/// Runs task t (0 ... count − 1) of a run and returns its outcome; called in a worker process.
using CaptureTask = std::function<CaptureOutcome(size_t task)>;

/// Runs `count` tasks in `workers` forked processes (at least 1, at most `count`), worker w taking
/// tasks w, w + workers, ... in order and sending each outcome back through its own pipe. The
/// outcomes come back in task order whatever the workers' timing. A worker that dies fails the task it
/// was running, with a fault saying how it ended, and a new worker takes on the tasks it had left; every
/// worker is waited for before this returns. `onDone` is told the number of tasks finished whenever it
/// grows.
std::vector<CaptureOutcome> RunInWorkers(size_t count, uint32_t workers, const CaptureTask& task,
                                         const std::function<void(size_t done)>& onDone);

/// The CPUs this process may run on (its affinity mask); at least 1.
uint32_t AvailableCpus();

} // namespace zslsim
