/*
 * Makes a later start of the application pass its arguments and working directory to the copy that
 * already runs, using a well-known name on the D-Bus session bus. Setup connects, registers an
 * object and then claims the name; the outcome decides whether this process carries on or hands
 * over and exits. In the running copy, the registered object receives such calls and passes them
 * to the deep-link handler and the callback. When the bus cannot be used, the process carries on
 * as if it were alone.
 */
#include "framework/plugins/single_instance.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "framework/gobject_ptr.hpp"
#include "framework/plugins/factories.hpp"

namespace quelvo::plugins {

// For "com.example.app" the bus name is "com.example.app.SingleInstance" and the path
// "/com/example/app/SingleInstance". Hyphens become underscores in the path because D-Bus object
// paths do not allow them. Both copies must derive the same names, or they would not find each
// other.
SingleInstanceNames single_instance_names(std::string_view identifier) {
  std::string path = "/" + std::string(identifier);
  std::replace(path.begin(), path.end(), '.', '/');
  std::replace(path.begin(), path.end(), '-', '_');
  const std::string bus = std::string(identifier) + ".SingleInstance";
  return SingleInstanceNames{bus, path + "/SingleInstance", bus, "ExecuteCallback"};
}

namespace {

using framework::GErrorPtr;
using framework::GObjectPtr;
using framework::GVariantPtr;

// GDBus request-name replies (org.freedesktop.DBus.RequestName).
constexpr guint32 kNameFlagDoNotQueue = 4;
constexpr guint32 kReplyPrimaryOwner = 1;
constexpr guint32 kReplyAlreadyOwner = 4;

class SingleInstance final : public framework::Plugin {
 public:
  SingleInstance(std::string identifier, SecondInstanceCallback callback, DeepLinkArgsHandler deep_link,
                 SoleCopyCallback on_sole_copy)
      : names_(single_instance_names(identifier)),
        callback_(std::move(callback)),
        deep_link_(std::move(deep_link)),
        on_sole_copy_(std::move(on_sole_copy)) {}

  // The registration holds a plain pointer to this object, so it has to end before the object
  // does; a later call would otherwise reach freed memory. An id of 0 means nothing was
  // registered.
  ~SingleInstance() override {
    if (connection_ && registration_) g_dbus_connection_unregister_object(connection_.get(), registration_);
  }

  std::string name() const override { return "single-instance"; }

  // Ends in one of two ways: on_sole_copy_ runs, or the application is told to exit. The D-Bus
  // calls are synchronous, so the choice is made before setup returns.
  void setup(framework::AppHandle& app, const nlohmann::json&, framework::OperationRegistrar&) override {
    app_ = &app;
    GError* raw = nullptr;
    connection_ = framework::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    GErrorPtr error(raw);
    if (!connection_) {
      warn("no D-Bus session bus", error.get());
      return run_as_sole_copy();
    }
    // The object is registered before the name is claimed, so a later copy that finds the name
    // taken also finds an object to call.
    if (!register_object()) return run_as_sole_copy();
    switch (request_name()) {
      case NameState::Owned:
        return run_as_sole_copy();
      case NameState::Unavailable:
        return run_as_sole_copy();  // warned
      case NameState::TakenByRunningCopy:
        // Exit code 0 means the running copy answered the call, 1 that it could not be reached.
        // on_sole_copy_ does not run on this path.
        app.exit(hand_over_to_running_copy() ? 0 : 1);
        return;
    }
  }

 private:
  enum class NameState { Owned, TakenByRunningCopy, Unavailable };

  void run_as_sole_copy() {
    if (on_sole_copy_) on_sole_copy_();
  }

  static void warn(const char* what, const GError* error) {
    std::fprintf(stderr, "qUELVo Desktop: warning: %s (%s); running as the only copy\n", what,
                 error ? error->message : "unknown error");
  }

  bool register_object() {
    // Both arguments are byte strings (aay and ay), matching what hand_over_to_running_copy sends
    // and what on_method_call unpacks.
    const std::string xml = "<node><interface name='" + names_.interface + "'><method name='" + names_.method +
                            "'><arg type='aay' name='argv' direction='in'/><arg type='ay' name='cwd' direction='in'/>"
                            "</method></interface></node>";
    GError* raw = nullptr;
    framework::DBusNodeInfoPtr info(g_dbus_node_info_new_for_xml(xml.c_str(), &raw));
    GErrorPtr error(raw);
    if (!info) {
      warn("invalid single-instance interface", error.get());
      return false;
    }
    static const GDBusInterfaceVTable vtable{&SingleInstance::on_method_call, nullptr, nullptr, {}};
    // The XML declares a single interface, hence index 0. raw is still null here, as GLib
    // requires, because parsing succeeded. Passing this as user data is how the static
    // on_method_call finds its object.
    registration_ = g_dbus_connection_register_object(connection_.get(), names_.object_path.c_str(),
                                                      info->interfaces[0], &vtable, this, nullptr, &raw);
    error.reset(raw);
    if (!registration_) {
      warn("could not register the single-instance object", error.get());
      return false;
    }
    return true;
  }

  NameState request_name() {
    GError* raw = nullptr;
    GVariantPtr reply(g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", names_.bus_name.c_str(), kNameFlagDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
    GErrorPtr error(raw);
    if (!reply) {
      warn("could not claim the single-instance name", error.get());
      return NameState::Unavailable;
    }
    guint32 code = 0;
    g_variant_get(reply.get(), "(u)", &code);
    // Without queueing, a name held by another connection is refused at once, so a reply other
    // than these two means a running copy has it. Already being the owner counts as success.
    if (code == kReplyPrimaryOwner || code == kReplyAlreadyOwner) return NameState::Owned;
    return NameState::TakenByRunningCopy;
  }

  bool hand_over_to_running_copy() {
    // Arguments and directory go as byte strings: a file name need not be UTF-8 text.
    std::vector<const gchar*> args;
    for (const auto& arg : app_->argv()) args.push_back(arg.c_str());
    // The length of -1 passed below makes GLib read up to this null entry.
    args.push_back(nullptr);
    framework::GCharPtr cwd(g_get_current_dir());
    // The new variant is floating and the call below consumes it, so it needs no owning pointer
    // here.
    GVariant* parameters = g_variant_new("(@aay@ay)", g_variant_new_bytestring_array(args.data(), -1),
                                         g_variant_new_bytestring(cwd.get()));
    GError* raw = nullptr;
    // Blocks until the running copy answers or the default timeout (-1) passes.
    GVariantPtr reply(g_dbus_connection_call_sync(connection_.get(), names_.bus_name.c_str(),
                                                  names_.object_path.c_str(), names_.interface.c_str(),
                                                  names_.method.c_str(), parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  -1, nullptr, &raw));
    GErrorPtr error(raw);
    if (!reply) {
      std::fprintf(stderr, "qUELVo Desktop: could not reach the running copy: %s\n",
                   error ? error->message : "unknown error");
      return false;
    }
    return true;
  }

  // Runs on the main loop for each later start.
  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data) {
    auto* self = static_cast<SingleInstance*>(user_data);
    if (self->names_.method != method) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                 "unknown method");
      return;
    }
    // The arguments as the later copy was given them, bytes and all.
    const gchar** raw_args = nullptr;
    const gchar* cwd = nullptr;
    // This format allocates only the outer array; the strings and cwd still point into parameters.
    // They are copied into argv and directory before the answer, because answering gives up the
    // invocation that keeps parameters alive.
    g_variant_get(parameters, "(^a&ay^&ay)", &raw_args, &cwd);
    const framework::BorrowedStringsPtr args(raw_args);
    std::vector<std::string> argv;
    for (const gchar** arg = raw_args; arg && *arg; ++arg) argv.emplace_back(*arg);
    std::string directory = cwd ? cwd : "";
    // Answer first: the later copy only waits for the hand-over, not for what follows.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // The deep-link handler has to come first, since the callback takes argv by move.
    if (self->deep_link_) self->deep_link_(argv);
    if (self->callback_) self->callback_(*self->app_, std::move(argv), std::move(directory));
  }

  SingleInstanceNames names_;
  SecondInstanceCallback callback_;
  DeepLinkArgsHandler deep_link_;
  SoleCopyCallback on_sole_copy_;
  // Set at the start of setup, before the object is registered, so on_method_call can rely on it.
  framework::AppHandle* app_ = nullptr;
  GObjectPtr<GDBusConnection> connection_;
  guint registration_ = 0;
};

}  // namespace

framework::PluginPtr make_single_instance_plugin(std::string identifier, SecondInstanceCallback on_second_instance,
                                                 DeepLinkArgsHandler deep_link, SoleCopyCallback on_sole_copy) {
  return std::make_unique<SingleInstance>(std::move(identifier), std::move(on_second_instance), std::move(deep_link),
                                          std::move(on_sole_copy));
}

}  // namespace quelvo::plugins
