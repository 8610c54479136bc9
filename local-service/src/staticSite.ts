// The hosted web app: files of the built dist folder, index.html for every other path.
import { existsSync, readFileSync, realpathSync, statSync } from "node:fs";
import { resolve, sep } from "node:path";
import { bytesReply, textReply, type Reply } from "./http";
import { contentTypeFor } from "./vault/contentTypes";

export function serveStatic(distDir: string, urlPath: string): Reply {
  if (!existsSync(distDir)) {
    return textReply(503, `The web app is not built: ${distDir} does not exist. Run "make build" first.`);
  }
  const root = realpathSync(distDir);
  let decoded: string;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    decoded = "/";
  }
  const target = resolve(root, "." + decoded);
  const inside = target === root || target.startsWith(root + sep);
  if (inside && existsSync(target) && statSync(target).isFile()) {
    const immutable = decoded.startsWith("/assets/");
    return bytesReply(200, readFileSync(target), contentTypeFor(target), {
      "Cache-Control": immutable ? "public, max-age=31536000, immutable" : "no-cache",
    });
  }
  const index = resolve(root, "index.html");
  if (!existsSync(index)) return textReply(503, `The web app is not built: ${index} is missing.`);
  return bytesReply(200, readFileSync(index), "text/html; charset=utf-8", { "Cache-Control": "no-cache" });
}
