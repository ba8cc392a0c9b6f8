#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace portix {

// One named piece of work handed to an executor. A job is moved, never
// shared: whoever receives it owns it. Its work runs through its invoker, so
// executors can guard the work or deliver a failure in its place.
class job {
public:
    // Shared between a job and the code that made it. When `function` is
    // set, the job's work is handed to it instead of being called directly.
    class invoker {
    public:
        using function_type = std::function<void(std::function<void()>)>;

        // Replaces the installed function and its label.
        void set(function_type function, std::string name);

        // A new invoker holding this one's function and label; this one is
        // left empty. Guards use it to wrap what was installed before them.
        std::shared_ptr<invoker> take();

        // The invoker convention: hands `work` to the installed function, or
        // runs it directly when none is installed.
        void call(std::function<void()> work) const;

        function_type function;
        std::string name;
    };

    // Work that owns everything it needs, its name included. The library's
    // own job bodies take this form: one allocation holds the body with its
    // invoker, where a std::function and its captures would need several.
    class body {
    public:
        virtual ~body() = default;
        virtual void run() = 0;
        virtual const std::string& name() const = 0;
    };

    job() = default;
    job(std::function<void()> work, std::shared_ptr<invoker> invoker, std::string name);
    job(std::shared_ptr<body> work, std::shared_ptr<invoker> invoker);
    job(job&&) noexcept = default;
    job& operator=(job&&) noexcept = default;
    job(const job&) = delete;
    job& operator=(const job&) = delete;
    ~job() = default;

    // Calls the work; std::bad_function_call when there is none.
    void run();
    std::shared_ptr<invoker> get_invoker() const { return invoker_; }
    bool has_work() const { return body_ != nullptr || static_cast<bool>(work_); }
    const std::string& name() const { return body_ ? body_->name() : name_; }

    // Delivers `e` through the job's own body: installs "job_fail" (which
    // replaces any guard and rethrows `e`) and calls the work. A job without
    // an invoker is dropped and `e` discarded.
    void fail(std::exception_ptr e);

private:
    std::function<void()> work_;
    std::shared_ptr<body> body_; // in place of work_ and name_ when set
    std::string name_;
    std::shared_ptr<invoker> invoker_;
};

} // namespace portix
