// Typed lists: the index of the list files in the vault folder "lists". The files themselves
// are read and written through the vault file endpoint.
import { jsonReply, type Reply } from "../http";
import type { ApiContext } from "./routes";
import type { ApiRoute } from "./routeTable";

const LIST_TITLE = /^---\n[\s\S]*?^\s*list:\s*(.+?)\s*$/m;

function listsIndex(ctx: ApiContext): Reply {
  const listed = ctx.vault.list("lists");
  const files = listed.ok ? listed.value.filter((n) => !n.is_dir && n.name.toLowerCase().endsWith(".md")) : [];
  return jsonReply(200, {
    lists: files.map((n) => {
      const read = ctx.vault.read(n.path);
      const title = read.ok ? LIST_TITLE.exec(read.value.toString("utf8").replace(/\r\n?/g, "\n"))?.[1] : undefined;
      const id = n.name.slice(0, -3);
      return { id, name: title ?? id, path: n.path, size: n.size };
    }),
  });
}

export const ListRoutes: readonly ApiRoute[] = [{ method: "GET", path: "/api/mobile/lists", run: listsIndex }];
