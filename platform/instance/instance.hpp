// The single running instance: the first process to register an application id on the
// session bus becomes the primary and hears the requests of later ones; a later process is a
// remote that hands its request over and ends. No GLib or GIO type appears here.
//
// Requests reach the primary from the default GLib main context, so only while the window
// layer's X11 loop (which iterates that context) runs; the handlers run on the main thread and
// should only post to the loop. The bus connection never ends the process: when the bus goes
// away the primary goes on alone and `lost` is called once.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/error.hpp"

namespace morv::instance {

struct Handlers {
    // A request to open files: the first file's local path and how many files the request
    // named. Requests naming no local file are dropped.
    std::function<void(std::filesystem::path first, std::size_t count)> open;
    // A request without files ("reopen").
    std::function<void()> activate;
    // The session bus went away.
    std::function<void()> lost;
};

struct InstanceState;

class Instance {
public:
    // Registers `app_id` ("app.morv.Morv") on the session bus; an error when there is no bus or
    // the registration fails.
    static Result<Instance> register_on_session_bus(const std::string& app_id, Handlers handlers);

    Instance(Instance&&) noexcept;
    Instance& operator=(Instance&&) noexcept;
    ~Instance();

    // Another process holds the id: this one may only hand requests over.
    bool remote() const;
    // Remote only: asks the primary to open one file (an absolute path), or to reopen; both
    // wait until the request has left this process.
    Result<void> open_remotely(const std::filesystem::path& path);
    Result<void> activate_remotely();

private:
    explicit Instance(std::unique_ptr<InstanceState> state);
    std::unique_ptr<InstanceState> state_;
};

}  // namespace morv::instance
