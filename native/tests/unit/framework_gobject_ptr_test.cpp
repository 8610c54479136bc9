#include <gtest/gtest.h>

#include <utility>

#include "framework/gobject_ptr.hpp"

namespace quelvo::framework {
namespace {

struct Handle {
  int releases = 0;
};

void release_handle(Handle* handle) { ++handle->releases; }

using HandlePtr = Owned<Handle, release_handle>;

TEST(Owned, ReleasesOnceWhateverHappensToTheOwner) {
  Handle a, b;
  {
    HandlePtr first(&a);
    HandlePtr moved(std::move(first));  // the moved-from owner releases nothing
    HandlePtr other(&b);
    other = std::move(moved);  // b is released when replaced, a when `other` goes
    EXPECT_EQ(b.releases, 1);
    EXPECT_EQ(a.releases, 0);
  }
  EXPECT_EQ(a.releases, 1);
  EXPECT_EQ(b.releases, 1);
  HandlePtr none;  // a null owner calls nothing (the release functions need a handle)
  Handle c;
  HandlePtr released(&c);
  released.reset();
  released.reset();
  EXPECT_EQ(c.releases, 1);
}

TEST(Owned, AliasesReleaseTheirGlibHandles) {
  // A GBytes kept alive by a second reference shows the alias dropped exactly its own.
  GBytes* bytes = g_bytes_new("abc", 3);
  g_bytes_ref(bytes);
  { GBytesPtr owner(bytes); }
  EXPECT_EQ(g_bytes_get_size(bytes), 3u);
  g_bytes_unref(bytes);

  auto object = adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  GObject* raw = object.get();
  g_object_ref(raw);
  bool finalized = false;
  g_object_weak_ref(raw, [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; }, &finalized);
  object.reset();
  EXPECT_FALSE(finalized);
  g_object_unref(raw);
  EXPECT_TRUE(finalized);
}

}  // namespace
}  // namespace quelvo::framework
