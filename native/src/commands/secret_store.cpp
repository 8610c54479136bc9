/*
 * Reads, writes and deletes text secrets through libsecret's blocking calls. get, set and remove
 * all begin with look_up, which checks the arguments, opens the service, searches by attributes
 * and accepts at most one match; they then act on the item found or on its absence. The Lookup
 * record holds the service and the search result for the length of the call, because the item
 * pointer is borrowed from that result. Failures come back as Error texts that begin with "secret
 * store: ".
 */
#include "commands/secret_store.hpp"

#include "framework/utf8_text.hpp"
#include "config/app_config.hpp"
#include "framework/gobject_ptr.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <utility>

namespace quelvo::commands::secret_store {

namespace {

using framework::GObjectPtr;
using ErrorPtr = framework::GErrorPtr;

using HashTablePtr = framework::GHashTablePtr;
using ValuePtr = framework::SecretValuePtr;
// A list of SecretItem references, as returned by a search.
using ItemListPtr = framework::ObjectListPtr;

// Attributes are matched as given; the schema name is not part of the search so entries
// written by other clients with the same three attributes are found too.
const SecretSchema kSchema = {
    "io.quelvo.desktop.Entry",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Prefers the GLib error's own text and uses the fallback when the error is null or its message is
// missing or empty. A null error with the fallback "search failed" gives "secret store: search
// failed".
std::string message_of(const ErrorPtr& error, std::string_view fallback) {
  if (error && error->message && *error->message) return std::string("secret store: ") + error->message;
  return std::string("secret store: ") + std::string(fallback);
}

// The table owns copies of its keys and values and frees them with g_free, so the views passed in
// need not outlive the call. with_client is false for searches, where one more attribute would
// narrow the match, and true for new entries.
HashTablePtr attributes_for(std::string_view service, std::string_view key, bool with_client) {
  HashTablePtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  auto put = [&](const char* name, std::string_view value) {
    // A string_view need not end in NUL, so the length is given explicitly.
    g_hash_table_insert(table.get(), g_strdup(name), g_strndup(value.data(), value.size()));
  };
  put("service", service);
  put("username", key);
  put("target", kTarget);
  if (with_client) put("application", kClientAttributeValue);
  return table;
}

// Attribute values travel as C strings: an embedded NUL would silently shorten the key
// and make two keys share one entry.
Status check_text_arguments(std::string_view service, std::string_view key) {
  if (service.find('\0') != std::string_view::npos || key.find('\0') != std::string_view::npos)
    return Error{"secret store: a key may not contain the NUL character"};
  return ok_status();
}

Result<GObjectPtr<SecretService>> open_service() {
  GError* raw = nullptr;
  SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                    SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
  // The raw error is wrapped before the first return, so it is freed whether the call succeeded or
  // not.
  ErrorPtr error(raw);
  if (!service) return Error{message_of(error, "the Secret Service is not available")};
  return GObjectPtr<SecretService>(service);
}

// All items with the entry's attributes, unlocked (which may ask the desktop to unlock a
// collection) and with their secrets loaded.
Result<ItemListPtr> find_items(SecretService* service, std::string_view service_name,
                               std::string_view key) {
  auto attributes = attributes_for(service_name, key, false);
  GError* raw = nullptr;
  // single_item relies on SECRET_SEARCH_ALL to notice duplicates, since without it the search
  // returns one match at most. SECRET_SEARCH_LOAD_SECRETS lets get read the secret straight from
  // the item.
  auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                              SECRET_SEARCH_LOAD_SECRETS);
  GList* items = secret_service_search_sync(service, &kSchema, attributes.get(), flags, nullptr, &raw);
  ErrorPtr error(raw);
  // An empty result is a null list as well, so failure is told by the error and not by the list.
  if (error) return Error{message_of(error, "search failed")};
  return ItemListPtr(items);
}

// No match is a success holding a null pointer, one match gives that item, and more are an error,
// so set and remove do not act on an arbitrary one of several. The pointer is borrowed from the
// list.
Result<SecretItem*> single_item(const ItemListPtr& items) {
  const guint count = g_list_length(items.get());
  if (count == 0) return static_cast<SecretItem*>(nullptr);
  if (count > 1)
    return Error{"secret store: " + std::to_string(count) + " entries match this key; expected one"};
  return static_cast<SecretItem*>(items->data);
}

// The open service and the one entry with the key's attributes (null when there is none);
// the entry belongs to the search result held here.
struct Lookup {
  GObjectPtr<SecretService> service;
  ItemListPtr items;
  SecretItem* item = nullptr;
};

Result<Lookup> look_up(std::string_view service_name, std::string_view key) {
  QUELVO_TRY(check_text_arguments(service_name, key));
  auto service = QUELVO_TRY(open_service());
  auto items = QUELVO_TRY(find_items(service.get(), service_name, key));
  auto item = QUELVO_TRY(single_item(items));
  // Moving the list's owner hands over the same nodes, so item still points at a live object in
  // the returned record.
  return Lookup{std::move(service), std::move(items), item};
}

}  // namespace

std::string entry_label(std::string_view service, std::string_view key) {
  return std::string(key) + "@" + std::string(service) + ":" + std::string(kTarget) + " (" +
         std::string(kClientAttributeValue) + " v" + std::string(config::kVersion) + ")";
}

Result<std::optional<std::string>> get(std::string_view service_name, std::string_view key) {
  auto found = QUELVO_TRY(look_up(service_name, key));
  SecretItem* item = found.item;
  if (!item) return std::optional<std::string>{};

  // The search asked for unlocking, but the item can still be locked afterwards, for example when
  // the user dismisses the prompt.
  if (secret_item_get_locked(item))
    return Error{"secret store: the collection holding this entry is locked"};
  ValuePtr value(secret_item_get_secret(item));
  if (!value) return Error{"secret store: the entry's secret could not be read"};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  // Built from pointer and length, so text with embedded NUL characters comes back whole; a null
  // pointer becomes empty text.
  std::string text(bytes ? bytes : "", bytes ? length : 0);
  if (!framework::is_utf8_text(text)) return Error{"secret store: the stored secret is not valid UTF-8 text"};
  return std::optional<std::string>(std::move(text));
}

// An existing entry gets its secret replaced through the item itself, so it keeps its collection,
// label and attributes. Creation happens when look_up succeeded without finding an item; a failed
// lookup returns before anything is written.
Status set(std::string_view service_name, std::string_view key, std::string_view value) {
  auto found = QUELVO_TRY(look_up(service_name, key));
  SecretItem* item = found.item;

  // The explicit size lets the value hold NUL characters, which the service name and key may not.
  ValuePtr secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
  GError* raw = nullptr;
  gboolean stored = FALSE;
  if (item) {
    stored = secret_item_set_secret_sync(item, secret.get(), nullptr, &raw);
  } else {
    // The client attribute goes on new entries. Later searches leave it out and still find them,
    // because a search compares just the attributes it is given.
    auto attributes = attributes_for(service_name, key, true);
    const std::string label = entry_label(service_name, key);
    stored = secret_service_store_sync(found.service.get(), &kSchema, attributes.get(),
                                       SECRET_COLLECTION_DEFAULT, label.c_str(), secret.get(),
                                       nullptr, &raw);
  }
  ErrorPtr error(raw);
  if (!stored) return Error{message_of(error, "the secret could not be stored")};
  return ok_status();
}

// Uses the same lookup as get and set, so several matching entries make it fail before anything is
// deleted.
Status remove(std::string_view service_name, std::string_view key) {
  auto found = QUELVO_TRY(look_up(service_name, key));
  SecretItem* item = found.item;
  if (!item) return ok_status();

  GError* raw = nullptr;
  const gboolean deleted = secret_item_delete_sync(item, nullptr, &raw);
  ErrorPtr error(raw);
  if (!deleted) return Error{message_of(error, "the entry could not be deleted")};
  return ok_status();
}

}  // namespace quelvo::commands::secret_store
