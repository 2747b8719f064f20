// shareWork: runs one short, non-blocking job for every item of a large set
// on the calling thread and the I/O threads at once, and returns when every
// item is done.
//
// Why: a broadcast writes one small frame to thousands of sockets, and each
// write costs the writing processor the whole loopback or network send path.
// One thread doing all of them leaves the other processors idle while the
// last client waits.
//
// The items are cut into shares of `shareSize`; the caller and `helpers`
// tasks posted to the io_context take shares one at a time until none is
// left. The caller then waits only for shares that a helper has already
// taken, which run on a live thread and end soon; a helper that starts after
// the last share was taken returns at once. So the call never waits for an
// I/O thread to become free, and is safe on an I/O thread too, or with an
// io_context that nobody runs (the caller then does every share).
//
// Thread-safe: call from any thread. `work` runs on several threads at once,
// each item on exactly one of them, and must neither block nor throw.
#pragma once

#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <functional>

namespace vellora::net {

void shareWork(boost::asio::io_context& io, size_t items, size_t shareSize, size_t helpers,
               const std::function<void(size_t item)>& work);

}  // namespace vellora::net
