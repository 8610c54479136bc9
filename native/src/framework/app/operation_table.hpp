#pragma once
// The operations of the framework's groups and of the plugins, by key "<group>:<operation>",
// and the routing of one page request: a plugin operation runs when the access check admits
// it; every other command goes to the application's command handler.
#include <functional>
#include <map>
#include <string>

#include "framework/ipc.hpp"
#include "framework/plugin.hpp"

namespace quelvo::framework {

class OperationTable {
 public:
  // Adds the operations of one group to the table.
  class Registrar final : public OperationRegistrar {
   public:
    Registrar(OperationTable& table, std::string group) : table_(table), group_(std::move(group)) {}
    void add(std::string operation, Operation op) override;

   private:
    OperationTable& table_;
    std::string group_;
  };

  Registrar registrar(std::string group) { return Registrar(*this, std::move(group)); }

  // Answers the request through its operation or command. One that throws does not take the
  // application down: its request is answered (the responder's fallback rejection) and the
  // failure is reported on standard error.
  void dispatch(ipc::Request request, ipc::Responder responder, const AccessCheck& access,
                const CommandHandler& commands) const;

 private:
  void route(ipc::Request request, ipc::Responder responder, const AccessCheck& access,
             const CommandHandler& commands) const;

  std::map<std::string, Operation, std::less<>> operations_;
};

}  // namespace quelvo::framework
