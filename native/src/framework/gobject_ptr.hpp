#pragma once
// Ownership of C handles (GLib, GIO, GDK, WebKit, libsecret, libcurl): Owned<T, release> is a unique_ptr
// that calls `release` on a non-null handle. Every handle type the program owns has its alias
// here; a new kind of handle gets its alias here first, so no file writes its own deleter.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <glib-object.h>
#include <webkit2/webkit2.h>
#include <curl/curl.h>

#include <memory>

// libsecret's release function, declared here so that users of this header do not need the
// libsecret headers (the declaration is the library's own).
typedef struct _SecretValue SecretValue;
extern "C" void secret_value_unref(gpointer value);

namespace quelvo::framework {

template <auto release>
struct Release {
  template <typename T>
  void operator()(T* handle) const {
    if (handle) release(handle);
  }
};

template <typename T, auto release>
using Owned = std::unique_ptr<T, Release<release>>;

// Release functions that are more than one library call.
inline void free_string_list(GSList* list) { g_slist_free_full(list, g_free); }
inline void free_object_list(GList* list) { g_list_free_full(list, g_object_unref); }
// A loader is closed before its last reference goes (closing after an error is harmless).
inline void close_pixbuf_loader(GdkPixbufLoader* loader) {
  gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
}

// Any GObject: takes over one reference.
template <typename T>
using GObjectPtr = Owned<T, g_object_unref>;

// Takes over a reference the caller already owns (a "transfer full" return value).
template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// GLib
using GCharPtr = Owned<gchar, g_free>;
using BorrowedStringsPtr = Owned<const gchar*, g_free>;  // the array only, e.g. from g_variant_get "^a&ay"
using GErrorPtr = Owned<GError, g_error_free>;
using GBytesPtr = Owned<GBytes, g_bytes_unref>;
using GVariantPtr = Owned<GVariant, g_variant_unref>;
using GVariantIterPtr = Owned<GVariantIter, g_variant_iter_free>;
using GHashTablePtr = Owned<GHashTable, g_hash_table_unref>;
using GMainLoopPtr = Owned<GMainLoop, g_main_loop_unref>;
using GMainContextPtr = Owned<GMainContext, g_main_context_unref>;
using GChecksumPtr = Owned<GChecksum, g_checksum_free>;
using GUriPtr = Owned<GUri, g_uri_unref>;
using StringListPtr = Owned<GSList, free_string_list>;  // a list of g_free'd strings
using ObjectListPtr = Owned<GList, free_object_list>;   // a list of GObject references

// GIO
using DBusNodeInfoPtr = Owned<GDBusNodeInfo, g_dbus_node_info_unref>;

// GDK
using PixbufLoaderPtr = Owned<GdkPixbufLoader, close_pixbuf_loader>;

// WebKit
using UserScriptPtr = Owned<WebKitUserScript, webkit_user_script_unref>;
using ApplicationInfoPtr = Owned<WebKitApplicationInfo, webkit_application_info_unref>;
using FeatureListPtr = Owned<WebKitFeatureList, webkit_feature_list_unref>;
using ScriptMessageReplyPtr = Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// libsecret
using SecretValuePtr = Owned<SecretValue, secret_value_unref>;

// libcurl
using CurlEasyPtr = Owned<CURL, curl_easy_cleanup>;
using CurlSlistPtr = Owned<curl_slist, curl_slist_free_all>;
using CurlUrlPtr = Owned<CURLU, curl_url_cleanup>;
using CurlMultiPtr = Owned<CURLM, curl_multi_cleanup>;

}  // namespace quelvo::framework
