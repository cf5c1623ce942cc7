// Where abandoned transfers are closed: closing one (the TLS goodbye, the socket, the library's
// bookkeeping) takes longer than a caller that stopped it should wait, so a thread of the
// layer's own does it after the call has returned.
#pragma once

#include <functional>

namespace morv::http::detail {

// Every agent while it exists: the closing thread looks for work every few milliseconds only
// while some agent exists, so that handing a transfer over never has to wake it.
void agent_started();
void agent_ended();

// Runs `close` on the closing thread, in order with earlier ones, within a few milliseconds.
// Gives `close` back (false) when that thread cannot be started; the caller then runs it
// itself. Jobs not yet run when the process exits are dropped; one running then is waited for,
// so that the libraries it uses are not torn down under it.
bool close_in_background(std::move_only_function<void()>& close);

}  // namespace morv::http::detail
