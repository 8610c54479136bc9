// The image group: decoded RGBA images held as resource handles.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "framework/gobject_ptr.hpp"
#include "framework/plugins/core/function_plugin.hpp"
#include "framework/plugins/core/operation_support.hpp"
#include "framework/plugins/core/services.hpp"
#include "framework/plugins/fs/file_access.hpp"

namespace quelvo::plugins {

namespace {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4
};
constexpr std::string_view kImageKind = "image";

Result<RgbaImage> decode(std::span<const std::uint8_t> bytes) {
  framework::PixbufLoaderPtr loader(gdk_pixbuf_loader_new());
  GError* raw = nullptr;
  if (!gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &raw) ||
      !gdk_pixbuf_loader_close(loader.get(), &raw)) {
    framework::GErrorPtr error(raw);
    return Error{std::string("cannot decode the image: ") + (error ? error->message : "unknown format")};
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!pixbuf) return Error{"cannot decode the image"};
  auto owned = framework::adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
  if (!owned) return Error{"cannot convert the image to RGBA"};
  GdkPixbuf* with_alpha = owned.get();
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(with_alpha));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(with_alpha));
  const int stride = gdk_pixbuf_get_rowstride(with_alpha);
  const guchar* pixels = gdk_pixbuf_read_pixels(with_alpha);
  image.rgba.reserve(std::size_t(image.width) * image.height * 4);
  for (std::uint32_t row = 0; row < image.height; ++row)
    image.rgba.insert(image.rgba.end(), pixels + std::size_t(row) * stride,
                      pixels + std::size_t(row) * stride + std::size_t(image.width) * 4);
  return image;
}

Json resource_reply(ResourceTable& table, const ipc::Request& request, RgbaImage image) {
  return Json(table.add(request.webview_label, std::string(kImageKind), std::make_shared<RgbaImage>(std::move(image))));
}

struct ImageContext {
  PluginServices services;
  const framework::AppHandle* app = nullptr;  // set up before any operation runs
};

Result<Json> image_new(ImageContext& context, const ipc::Request& request) {
  auto rgba = QUELVO_TRY(ipc::arg<std::vector<std::uint8_t>>(request, "rgba"));
  auto width = QUELVO_TRY(ipc::arg<double>(request, "width"));
  auto height = QUELVO_TRY(ipc::arg<double>(request, "height"));
  if (width < 1 || height < 1 || width != std::uint32_t(width) ||
      height != std::uint32_t(height))
    return Error{"image:new: width and height must be positive whole numbers"};
  const auto w = std::uint32_t(width), h = std::uint32_t(height);
  if (std::uint64_t(w) * h * 4 != rgba.size())
    return Error{"image:new: rgba holds " + std::to_string(rgba.size()) + " bytes, expected width * height * 4"};
  return resource_reply(*context.services.resources, request, RgbaImage{w, h, std::move(rgba)});
}

Result<Json> image_from_bytes(ImageContext& context, const ipc::Request& request) {
  auto bytes = QUELVO_TRY(ipc::arg<std::vector<std::uint8_t>>(request, "bytes"));
  auto image = QUELVO_TRY(decode(bytes));
  return resource_reply(*context.services.resources, request, std::move(image));
}

// Reading by path goes through the same scope as the file-system plugin's byte read, so an
// image path cannot reach files the page could not read otherwise.
Result<Json> image_from_path(ImageContext& context, const ipc::Request& request) {
  auto path = QUELVO_TRY(fs::scoped_request_path(*context.app, "fs:read-file", request, *context.services.file_scope));
  const auto bytes = QUELVO_TRY(fs::read_regular_file(path));
  auto image = QUELVO_TRY(decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
  return resource_reply(*context.services.resources, request, std::move(image));
}

Result<std::shared_ptr<RgbaImage>> image_of(ImageContext& context, const ipc::Request& request) {
  auto id = QUELVO_TRY(ipc::arg<std::uint32_t>(request, "rid"));
  auto image = context.services.resources->get<RgbaImage>(id, request.webview_label, kImageKind);
  if (!image) return Error{unknown_resource_message(id)};
  return image;
}

Result<Json> image_rgba(ImageContext& context, const ipc::Request& request) {
  auto image = QUELVO_TRY(image_of(context, request));
  return Json(image->rgba);
}

Result<Json> image_size(ImageContext& context, const ipc::Request& request) {
  auto image = QUELVO_TRY(image_of(context, request));
  Json size = Json::object();
  size["width"] = image->width;
  size["height"] = image->height;
  return size;
}

using ImageOperation = Result<Json> (*)(ImageContext&, const ipc::Request&);

}  // namespace

framework::PluginPtr make_image_plugin(PluginServices services) {
  auto context = std::make_shared<ImageContext>();
  context->services = std::move(services);
  return make_function_plugin("image", [context](framework::AppHandle& app, const nlohmann::json&,
                                                 framework::OperationRegistrar& ops) {
    context->app = &app;
    const std::pair<const char*, ImageOperation> operations[] = {
        {"new", image_new},   {"from-bytes", image_from_bytes}, {"from-path", image_from_path},
        {"rgba", image_rgba}, {"size", image_size},
    };
    add_operations(ops, context, operations);
  });
}

}  // namespace quelvo::plugins
