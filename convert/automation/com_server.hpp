#pragma once
// The automation interface over COM on Windows: late binding through IDispatch, as scripting
// clients drive Word and Excel. COM is initialised on the thread that starts an instance and
// released when the last object of that instance is gone, so all of them must be used and
// released on that thread (the converter's worker thread).

#include "automation.hpp"

namespace quorvane::automation {

class ComServer : public Server {
  public:
    // A new object from the server's class factory (CoCreateInstance), never one that is
    // already running (which only GetActiveObject would find).
    std::shared_ptr<Object> start(const std::string& prog_id) override;
};

}  // namespace quorvane::automation
