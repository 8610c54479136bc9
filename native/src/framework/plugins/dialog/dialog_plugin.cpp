// The dialog plugin: open-file and save-file choosers (the message dialog is not offered).
// The chooser is modal to the calling window and answers when the user closes it.
#include <gtk/gtk.h>

#include <memory>

#include "framework/gobject_ptr.hpp"

#include "framework/plugins/core/function_plugin.hpp"
#include "framework/plugins/core/operation_support.hpp"
#include "framework/plugins/core/services.hpp"

namespace quelvo::plugins {

namespace {

struct ChooserOptions {
  std::string title;
  std::optional<std::string> default_path;
  bool directory = false;
  bool multiple = false;
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;  // name, extensions
};

// A missing key and an explicit null both mean "not given" and yield an empty optional; a value of
// another type is an error that names the command and the option.
Result<std::optional<std::string>> optional_string_in(const nlohmann::json& object, const ipc::Request& request,
                                                      std::string_view key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::optional<std::string>{};
  if (!found->is_string())
    return Error{request.command + ": option " + std::string(key) + " must be a string"};
  return std::optional<std::string>(found->get<std::string>());
}

Result<ChooserOptions> chooser_options(const ipc::Request& request, const char* default_title) {
  const auto options = QUELVO_TRY(options_arg(request));
  ChooserOptions parsed;
  // The default title is used only when none was given; an empty string from the caller is kept.
  parsed.title = QUELVO_TRY(optional_string_in(options, request, "title")).value_or(default_title);
  parsed.default_path = QUELVO_TRY(optional_string_in(options, request, "defaultPath"));
  parsed.directory = QUELVO_TRY(ipc::optional_arg<bool>(options, request.command, "directory")).value_or(false);
  parsed.multiple = QUELVO_TRY(ipc::optional_arg<bool>(options, request.command, "multiple")).value_or(false);
  if (auto filters = options.find("filters"); filters != options.end() && !filters->is_null()) {
    if (!filters->is_array()) return Error{request.command + ": option filters must be an array"};
    for (const auto& filter : *filters) {
      // is_object() must be tested first, because value() throws on anything else. The null
      // default lets a missing key fail the same type test as a wrong one, so the plain indexing
      // further down finds both keys present.
      if (!filter.is_object() || !filter.value("name", nlohmann::json()).is_string() ||
          !filter.value("extensions", nlohmann::json()).is_array())
        return Error{request.command + ": each filter needs a name and a list of extensions"};
      std::vector<std::string> extensions;
      for (const auto& extension : filter["extensions"]) {
        if (!extension.is_string()) return Error{request.command + ": filter extensions must be strings"};
        extensions.push_back(extension.get<std::string>());
      }
      parsed.filters.emplace_back(filter["name"].get<std::string>(), std::move(extensions));
    }
  }
  return parsed;
}

// What has to survive between showing the chooser and the user's answer. It lives on the heap,
// owned by the signal connection until on_response takes it over.
struct PendingChooser {
  framework::GObjectPtr<GtkFileChooserNative> chooser;
  ipc::Responder responder;
  bool multiple = false;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes ownership back at once, so every way out of this function frees the request and its
  // reference to the chooser.
  std::unique_ptr<PendingChooser> pending(static_cast<PendingChooser*>(data));
  // Cancelling or closing the dialog leaves this null; the page gets a resolved null, not a
  // rejection.
  Json reply = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    framework::StringListPtr files(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)));
    Json paths = Json::array();
    // The names are copied into JSON here, while the list that owns them is still alive.
    for (GSList* item = files.get(); item; item = item->next) paths.push_back(static_cast<const char*>(item->data));
    // The shape of the reply follows the request, not the number of files. Choosing only
    // /tmp/a.png gives a list of one path when `multiple` is set, and the bare string otherwise.
    if (pending->multiple) reply = std::move(paths);
    else if (!paths.empty()) reply = paths.front();
  }
  pending->responder.resolve(std::move(reply));
}

void run_chooser(framework::AppHandle& app, const ipc::Request& request, ipc::Responder responder,
                 GtkFileChooserAction action, const ChooserOptions& options) {
  // GTK accepts a null parent; the chooser then opens without being tied to a window.
  GtkWindow* parent = app.window(request.window_label);
  auto chooser = framework::adopt(gtk_file_chooser_native_new(options.title.c_str(), parent, action, nullptr, nullptr));
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser.get());
  // GTK does not support selecting several files in a save chooser, so the flag is masked for that
  // action.
  gtk_file_chooser_set_select_multiple(files, options.multiple && action != GTK_FILE_CHOOSER_ACTION_SAVE);
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  if (options.default_path) {
    auto file = framework::adopt(g_file_new_for_path(options.default_path->c_str()));
    // Saving splits the default path: /home/me/report.txt opens the folder /home/me with
    // report.txt filled in as the name. The other actions take the whole path as the starting
    // folder.
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      framework::GCharPtr name(g_file_get_basename(file.get()));
      auto folder = framework::adopt(g_file_get_parent(file.get()));
      // A path without a parent, such as the root, leaves the chooser's own starting folder in
      // place.
      if (folder) gtk_file_chooser_set_current_folder_file(files, folder.get(), nullptr);
      if (name) gtk_file_chooser_set_current_name(files, name.get());
    } else {
      gtk_file_chooser_set_current_folder_file(files, file.get(), nullptr);
    }
  }
  for (const auto& [name, extensions] : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating; the chooser takes it
    gtk_file_filter_set_name(filter, name.c_str());
    // Extensions are expected without a dot: "png" becomes the pattern *.png. All patterns of one
    // filter are alternatives.
    for (const auto& extension : extensions) gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    gtk_file_chooser_add_filter(files, filter);
  }
  // Fetched before `chooser` is moved into the pending record; the move hands over the reference,
  // and the object itself stays at the same address.
  GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(chooser.get());
  // GTK keeps no reference of its own to a native dialog, so this record is what keeps it alive
  // once the function returns.
  auto pending = std::make_unique<PendingChooser>(PendingChooser{std::move(chooser), std::move(responder), options.multiple});
  // on_response takes the pending answer back and frees it with the chooser.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending.release());
  gtk_native_dialog_set_modal(dialog, TRUE);
  // Returns at once; the page's answer comes later from the main loop through on_response.
  gtk_native_dialog_show(dialog);
}

}  // namespace

framework::PluginPtr make_dialog_plugin() {
  return make_function_plugin("dialog", [](framework::AppHandle& app, const nlohmann::json&,
                                           framework::OperationRegistrar& ops) {
    ops.add("open", [&app](const ipc::Request& request, ipc::Responder responder) {
      // Options are checked before any dialog appears, so malformed ones are rejected without the
      // user seeing anything.
      auto options = chooser_options(request, "Open");
      if (!options) return responder.reject(options.error());
      const auto action = options.value().directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
      run_chooser(app, request, std::move(responder), action, options.value());
    });
    ops.add("save", [&app](const ipc::Request& request, ipc::Responder responder) {
      auto options = chooser_options(request, "Save");
      if (!options) return responder.reject(options.error());
      // Clearing the flag also settles the reply: on_response then answers with a single path even
      // if the page asked for several.
      options.value().multiple = false;
      run_chooser(app, request, std::move(responder), GTK_FILE_CHOOSER_ACTION_SAVE, options.value());
    });
  });
}

}  // namespace quelvo::plugins
