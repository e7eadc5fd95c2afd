// Forked workers, one pipe each, their outcomes put back in task order.
#include "eval/captureworkers.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace zslsim
{
namespace
{

struct Worker
{
    pid_t               pid = -1;
    int                 fd  = -1; ///< the read end of its pipe; -1 once it ended
    std::vector<size_t> tasks;    ///< in the order it runs them
    size_t              next = 0; ///< tasks[next] is the one whose outcome comes next
    OutcomeReader       reader;
    std::string         fault; ///< why its record stream was refused, when it was
};

bool WriteAll(int fd, const std::string& bytes)
{
    size_t at = 0;
    while (at < bytes.size())
    {
        ssize_t wrote = write(fd, bytes.data() + at, bytes.size() - at);
        if (wrote < 0 && errno == EINTR)
        {
            continue;
        }
        if (wrote <= 0)
        {
            return false;
        }
        at += static_cast<size_t>(wrote);
    }
    return true;
}

/// The worker's life: its tasks in order, each outcome written as it comes. They run on a thread of
/// the worker's own: the forking thread's thread-local state (such as the thread id the trace keeps
/// for it) belongs to the parent's thread, and a run must see its own. Never returns: the parent's
/// state (its streams, its atexit work) is not the worker's to flush or run.
[[noreturn]] void WorkerMain(int fd, const std::vector<size_t>& tasks, const CaptureTask& task)
{
    bool        sent = true;
    std::thread runner(
        [&]
        {
            for (size_t t : tasks)
            {
                if (!WriteAll(fd, OutcomeRecord(t, task(t))))
                {
                    sent = false;
                    return;
                }
            }
        });
    runner.join();
    close(fd);
    _exit(sent ? 0 : 3);
}

std::string HowItEnded(int status)
{
    if (WIFSIGNALED(status))
    {
        const int signal = WTERMSIG(status);
        return "its worker process was killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    }
    if (WIFEXITED(status))
    {
        return "its worker process exited with status " + std::to_string(WEXITSTATUS(status)) +
               " before it sent the capture's outcome";
    }
    return "its worker process ended";
}

class Workers
{
public:
    Workers(size_t count, const CaptureTask& task, const std::function<void(size_t)>& onDone)
        : m_outcomes(count), m_task(task), m_onDone(onDone)
    {
    }

    void Start(std::vector<size_t> tasks)
    {
        auto worker   = std::make_unique<Worker>();
        worker->tasks = std::move(tasks);
        int ends[2]   = {-1, -1};
        if (pipe(ends) != 0)
        {
            FailAll(*worker, std::string("no worker process could be started: ") + std::strerror(errno));
            return;
        }
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0)
        {
            // The other workers' pipes are theirs: a worker holds only its own write end.
            for (const std::unique_ptr<Worker>& other : m_workers)
            {
                if (other->fd >= 0)
                {
                    close(other->fd);
                }
            }
            close(ends[0]);
            WorkerMain(ends[1], worker->tasks, m_task);
        }
        close(ends[1]);
        if (pid < 0)
        {
            close(ends[0]);
            FailAll(*worker, std::string("no worker process could be started: ") + std::strerror(errno));
            return;
        }
        worker->pid = pid;
        worker->fd  = ends[0];
        m_workers.push_back(std::move(worker));
    }

    /// Reads what the workers send until every one has ended.
    void Collect()
    {
        for (;;)
        {
            std::vector<pollfd> polled;
            std::vector<size_t> which;
            for (size_t w = 0; w < m_workers.size(); ++w)
            {
                if (m_workers[w]->fd >= 0)
                {
                    polled.push_back(pollfd{m_workers[w]->fd, POLLIN, 0});
                    which.push_back(w);
                }
            }
            if (polled.empty())
            {
                return;
            }
            if (poll(polled.data(), polled.size(), -1) < 0)
            {
                if (errno == EINTR)
                {
                    continue;
                }
                // Nothing can be read any more: every worker is stopped and its tasks fail.
                const std::string why =
                    std::string("the evaluation could not wait for its workers: ") + std::strerror(errno);
                for (size_t w : which)
                {
                    m_workers[w]->fault = why;
                    End(w);
                }
                return;
            }
            for (size_t k = 0; k < polled.size(); ++k)
            {
                if (polled[k].revents != 0)
                {
                    Read(which[k]);
                }
            }
        }
    }

    std::vector<CaptureOutcome> TakeOutcomes() { return std::move(m_outcomes); }

private:
    void Read(size_t w)
    {
        Worker& worker = *m_workers[w];
        char    bytes[65536];
        ssize_t got = read(worker.fd, bytes, sizeof(bytes));
        if (got < 0 && errno == EINTR)
        {
            return;
        }
        if (got <= 0)
        {
            End(w);
            return;
        }
        worker.reader.Feed(bytes, static_cast<size_t>(got));
        uint64_t       task = 0;
        CaptureOutcome outcome;
        while (worker.reader.Next(task, outcome))
        {
            if (worker.next >= worker.tasks.size() || worker.tasks[worker.next] != task)
            {
                worker.fault = "its worker process sent the outcome of another capture";
                End(w);
                return;
            }
            m_outcomes[task] = std::move(outcome);
            ++worker.next;
            Done(1);
        }
        if (worker.reader.Broken())
        {
            worker.fault = "its worker process sent a record that cannot be read";
            End(w);
        }
    }

    /// The worker has ended (or is ended here when its stream was refused): waited for, the task it
    /// was running failed, and a new worker started for the ones after it.
    void End(size_t w)
    {
        Worker& worker = *m_workers[w];
        if (!worker.fault.empty())
        {
            kill(worker.pid, SIGKILL);
        }
        close(worker.fd);
        worker.fd  = -1;
        int status = 0;
        while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        if (worker.next >= worker.tasks.size())
        {
            return;
        }
        Fail(worker.tasks[worker.next], worker.fault.empty() ? HowItEnded(status) : worker.fault);
        std::vector<size_t> rest(worker.tasks.begin() + static_cast<std::ptrdiff_t>(worker.next) + 1,
                                 worker.tasks.end());
        worker.next = worker.tasks.size();
        if (!rest.empty())
        {
            Start(std::move(rest));
        }
    }

    void FailAll(Worker& worker, const std::string& why)
    {
        for (; worker.next < worker.tasks.size(); ++worker.next)
        {
            Fail(worker.tasks[worker.next], why);
        }
    }

    void Fail(size_t task, const std::string& why)
    {
        m_outcomes[task]       = CaptureOutcome();
        m_outcomes[task].fault = why;
        Done(1);
    }

    void Done(size_t more)
    {
        m_done += more;
        if (m_onDone)
        {
            m_onDone(m_done);
        }
    }

    std::vector<CaptureOutcome>          m_outcomes;
    const CaptureTask&                   m_task;
    const std::function<void(size_t)>&   m_onDone;
    std::vector<std::unique_ptr<Worker>> m_workers;
    size_t                               m_done = 0;
};

} // namespace

std::vector<CaptureOutcome> RunInWorkers(size_t count, uint32_t workers, const CaptureTask& task,
                                         const std::function<void(size_t done)>& onDone)
{
    if (count == 0)
    {
        return {};
    }
    const size_t processes = std::clamp<size_t>(workers, 1, count);
    Workers      all(count, task, onDone);
    for (size_t w = 0; w < processes; ++w)
    {
        std::vector<size_t> tasks;
        for (size_t t = w; t < count; t += processes)
        {
            tasks.push_back(t);
        }
        all.Start(std::move(tasks));
    }
    all.Collect();
    return all.TakeOutcomes();
}

uint32_t AvailableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
    {
        return static_cast<uint32_t>(std::max(1, CPU_COUNT(&set)));
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<uint32_t>(online) : 1;
}

} // namespace zslsim
