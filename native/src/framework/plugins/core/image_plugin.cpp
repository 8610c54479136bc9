// The image group: decoded RGBA images held as resource handles.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "framework/gobject_ptr.hpp"
#include "framework/plugins/core/function_plugin.hpp"
#include "framework/plugins/core/operation_support.hpp"
#include "framework/plugins/core/services.hpp"
#include "framework/main_loop.hpp"
#include "framework/plugins/fs/base64.hpp"
#include "framework/plugins/fs/file_access.hpp"

namespace quelvo::plugins {

namespace {

// Pixels are packed without padding between rows. Both producers keep to this: image_new checks
// the length and decode copies row by row.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4
};
// Images are stored under this kind and asked for by it again in image_of, so both sides must use
// the same text.
constexpr std::string_view kImageKind = "image";

// The largest image decoded for a page: 32 megapixels (128 MiB of RGBA).
constexpr std::uint64_t kMaxImagePixels = 32u * 1024u * 1024u;

// Decodes in slices and looks at the size the image announces after each one, so an image too
// large to hold is refused from its header, before its pixels are decoded.
Result<RgbaImage> decode(std::span<const std::uint8_t> bytes) {
  framework::PixbufLoaderPtr loader(gdk_pixbuf_loader_new());
  // Written by the signal handler through its address. The loader emits the signal from within its
  // write and close calls, while this variable is still alive. It stays 0 until the header has
  // been read.
  std::uint64_t announced = 0;
  g_signal_connect(loader.get(), "size-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader* self, int w, int h, gpointer out) {
                     // Negative sizes count as 0, since converting them to unsigned would give a
                     // huge number. The product is taken in 64 bits: 8000 x 5000 gives 40,000,000,
                     // above the limit of 33,554,432, so that image is refused.
                     const auto pixels = std::uint64_t(w > 0 ? w : 0) * std::uint64_t(h > 0 ? h : 0);
                     *static_cast<std::uint64_t*>(out) = pixels;
                     // A zero size makes the format's loader stop before it allocates the picture.
                     if (pixels > kMaxImagePixels) gdk_pixbuf_loader_set_size(self, 0, 0);
                   }),
                   &announced);
  constexpr std::size_t kSlice = 64 * 1024;
  GError* raw = nullptr;
  for (std::size_t at = 0; at < bytes.size(); at += kSlice) {
    // The last slice is only what remains: 150,000 bytes go in as 65,536, 65,536 and 18,928. A
    // failed write sets `raw` and ends the loop.
    if (!gdk_pixbuf_loader_write(loader.get(), bytes.data() + at, std::min(kSlice, bytes.size() - at), &raw)) break;
    if (announced > kMaxImagePixels) break;
  }
  // Checked before `raw`, because stopping the loader with a zero size may also make it report an
  // error, and the page should hear the real reason.
  if (announced > kMaxImagePixels)
    return Error{"the image is too large: " + std::to_string(announced) + " pixels (at most " +
                 std::to_string(kMaxImagePixels) + ")"};
  // After a failed write the close is skipped, as GLib wants an error pointer that is still unset.
  // Otherwise closing tells the loader that the data is complete, which is where a truncated image
  // can show up.
  if (raw || !gdk_pixbuf_loader_close(loader.get(), &raw)) {
    framework::GErrorPtr error(raw);
    return Error{std::string("cannot decode the image: ") + (error ? error->message : "unknown format")};
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!pixbuf) return Error{"cannot decode the image"};
  // Makes a new four-channel pixbuf, which this function owns, unlike `pixbuf`. FALSE means that
  // no colour is turned transparent, so the three zeros have no effect; alpha already present is
  // kept.
  auto owned = framework::adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
  if (!owned) return Error{"cannot convert the image to RGBA"};
  GdkPixbuf* with_alpha = owned.get();
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(with_alpha));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(with_alpha));
  // Rows in a pixbuf may be padded, so each row is found by the stride but only width * 4 bytes of
  // it are copied. For a width of 3 that is 12 bytes per row, whatever the stride.
  const int stride = gdk_pixbuf_get_rowstride(with_alpha);
  const guchar* pixels = gdk_pixbuf_read_pixels(with_alpha);
  image.rgba.reserve(std::size_t(image.width) * image.height * 4);
  for (std::uint32_t row = 0; row < image.height; ++row)
    image.rgba.insert(image.rgba.end(), pixels + std::size_t(row) * stride,
                      pixels + std::size_t(row) * stride + std::size_t(image.width) * 4);
  return image;
}

// Stores the image under the label of the asking webview and answers with its handle, which the
// page sends back as "rid".
Json resource_reply(ResourceTable& table, const ipc::Request& request, RgbaImage image) {
  return Json(table.add(request.webview_label, std::string(kImageKind), std::make_shared<RgbaImage>(std::move(image))));
}

// State shared by the image operations. Each registered lambda holds it through a shared pointer,
// so it lives as long as any of them.
struct ImageContext {
  PluginServices services;
  const framework::AppHandle* app = nullptr;  // set up before any operation runs
};

// Makes an image from pixels the page already has. The sizes are read as doubles so that a
// fraction can be refused instead of being cut off unnoticed.
Result<Json> image_new(ImageContext& context, const ipc::Request& request) {
  auto rgba = QUELVO_TRY(ipc::arg<std::vector<std::uint8_t>>(request, "rgba"));
  auto width = QUELVO_TRY(ipc::arg<double>(request, "width"));
  auto height = QUELVO_TRY(ipc::arg<double>(request, "height"));
  // 2.5 becomes 2 when converted, which differs from 2.5, so it is refused; 0 already fails the
  // first test.
  if (width < 1 || height < 1 || width != std::uint32_t(width) ||
      height != std::uint32_t(height))
    return Error{"image:new: width and height must be positive whole numbers"};
  const auto w = std::uint32_t(width), h = std::uint32_t(height);
  // A 2 x 2 image needs exactly 16 bytes. Widening first matters: 40,000 x 30,000 x 4 is
  // 4,800,000,000, which would wrap in 32 bits.
  if (std::uint64_t(w) * h * 4 != rgba.size())
    return Error{"image:new: rgba holds " + std::to_string(rgba.size()) + " bytes, expected width * height * 4"};
  return resource_reply(*context.services.resources, request, RgbaImage{w, h, std::move(rgba)});
}

// Decoding runs on a worker (a large image would hold every window still); the handle is made
// when it is done. The resource table is safe from any thread.
void decode_in_background(ImageContext& context, const ipc::Request& request, ipc::Responder responder,
                          std::function<Result<RgbaImage>()> load) {
  // std::function needs a closure that can be copied, and a shared pointer can be, whatever the
  // responder allows.
  auto shared = std::make_shared<ipc::Responder>(std::move(responder));
  // The label is copied because `request` is only a reference and may be gone when the worker
  // runs.
  framework::run_in_background([resources = context.services.resources, label = request.webview_label,
                                load = std::move(load), shared] {
    auto image = load();
    if (!image) return shared->reject(image.error());
    shared->resolve(Json(resources->add(label, std::string(kImageKind), std::make_shared<RgbaImage>(std::move(image.value())))));
  });
}

// The argument is read before any work is queued, so a malformed request is rejected at once.
void image_from_bytes(ImageContext& context, const ipc::Request& request, ipc::Responder responder) {
  auto bytes = ipc::arg<std::vector<std::uint8_t>>(request, "bytes");
  if (!bytes) return responder.reject(bytes.error());
  // The closure owns the bytes, since decode only views them through a span.
  decode_in_background(context, request, std::move(responder),
                       [bytes = std::move(bytes.value())] { return decode(bytes); });
}

// Reading by path goes through the same scope as the file-system plugin's byte read, so an
// image path cannot reach files the page could not read otherwise.
void image_from_path(ImageContext& context, const ipc::Request& request, ipc::Responder responder) {
  // The path is checked here, before the worker starts, and the worker gets the checked path
  // rather than the raw argument. This needs `context.app`, which setup fills in.
  auto path = fs::scoped_request_path(*context.app, "fs:read-file", request, *context.services.file_scope);
  if (!path) return responder.reject(path.error());
  decode_in_background(context, request, std::move(responder), [path = std::move(path.value())]() -> Result<RgbaImage> {
    // A failed read leaves here as the error the page receives. `bytes` must live until decode
    // returns; the decoded image holds its own pixels.
    const auto bytes = QUELVO_TRY(fs::read_regular_file(path));
    return decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  });
}

// Finds the image that the "rid" argument names for the asking webview. The result shares
// ownership, so the pixels stay valid even if the page closes the handle while a worker still uses
// them.
Result<std::shared_ptr<RgbaImage>> image_of(ImageContext& context, const ipc::Request& request) {
  auto id = QUELVO_TRY(ipc::arg<std::uint32_t>(request, "rid"));
  auto image = context.services.resources->get<RgbaImage>(id, request.webview_label, kImageKind);
  if (!image) return Error{unknown_resource_message(id)};
  return image;
}

// The pixels as base64 text (four bytes per pixel, row by row), encoded on a worker.
void image_rgba(ImageContext& context, const ipc::Request& request, ipc::Responder responder) {
  // The lookup happens before the work is queued, so an unknown handle is rejected without using a
  // worker.
  auto image = image_of(context, request);
  if (!image) return responder.reject(image.error());
  auto shared = std::make_shared<ipc::Responder>(std::move(responder));
  framework::run_in_background([image = std::move(image.value()), shared] {
    const auto& rgba = image->rgba;
    shared->resolve(Json(fs::base64_encode({reinterpret_cast<const char*>(rgba.data()), rgba.size()})));
  });
}

// Answers directly from the stored sizes, without touching the pixels or a worker.
Result<Json> image_size(ImageContext& context, const ipc::Request& request) {
  auto image = QUELVO_TRY(image_of(context, request));
  Json size = Json::object();
  size["width"] = image->width;
  size["height"] = image->height;
  return size;
}

using ImageOperation = Result<Json> (*)(ImageContext&, const ipc::Request&);

}  // namespace

// Registers two sorts of operation. "new" and "size" return their answer at once through
// add_operations; the other three take over the responder, because a worker answers later.
framework::PluginPtr make_image_plugin(PluginServices services) {
  auto context = std::make_shared<ImageContext>();
  context->services = std::move(services);
  return make_function_plugin("image", [context](framework::AppHandle& app, const nlohmann::json&,
                                                 framework::OperationRegistrar& ops) {
    context->app = &app;
    const std::pair<const char*, ImageOperation> operations[] = {{"new", image_new}, {"size", image_size}};
    add_operations(ops, context, operations);
    using Started = void (*)(ImageContext&, const ipc::Request&, ipc::Responder);
    // The first entry spells out its pair type, from which the compiler deduces the type of the
    // list; the braced entries after it depend on that.
    for (const auto& [name, start] : {std::pair<const char*, Started>{"from-bytes", image_from_bytes},
                                      {"from-path", image_from_path},
                                      {"rgba", image_rgba}})
      ops.add(name, [context, start = start](const ipc::Request& request, ipc::Responder responder) {
        start(*context, request, std::move(responder));
      });
  });
}

}  // namespace quelvo::plugins
