// RunningIo: an io_context with its threads running, for the library service
// under test to answer on; the threads stop when it goes. Declare it before
// the service, so that the service stops first.
#pragma once

#include "common/net/io_threads.h"

namespace vellora::library {

struct RunningIo {
    RunningIo() { threads.start(); }
    boost::asio::io_context& context() { return threads.context(); }
    net::IoThreads threads{2};
};

}  // namespace vellora::library
