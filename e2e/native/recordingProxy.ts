/**
 * An HTTP proxy on loopback that records every host the program asks it to reach. Requests for
 * the local service are passed on to it; anything else is refused and never leaves the machine.
 */
import { createServer, request as httpRequest, type Server } from "node:http";
import type { AddressInfo } from "node:net";

export interface ProxySighting {
  method: string;
  /** Host and port as asked for ("fonts.example:443", "m.localhost:8787"). */
  target: string;
}

export interface RecordingProxy {
  url: string;
  seen: ProxySighting[];
  /** Proxy settings for a program's environment (both spellings, as tools read either). */
  env: Record<string, string>;
  close(): Promise<void>;
}

export async function startRecordingProxy(isService: (hostname: string, port: number) => boolean, servicePort: number): Promise<RecordingProxy> {
  const seen: ProxySighting[] = [];
  const server: Server = createServer((req, res) => {
    let target: URL;
    try {
      target = new URL(req.url ?? "");
    } catch {
      res.writeHead(400).end();
      return;
    }
    const port = Number(target.port || 80);
    seen.push({ method: req.method ?? "GET", target: `${target.hostname}:${port}` });
    if (target.protocol !== "http:" || !isService(target.hostname, port)) {
      res.writeHead(403).end();
      return;
    }
    const upstream = httpRequest(
      { host: "127.0.0.1", port: servicePort, path: target.pathname + target.search, method: req.method, headers: req.headers },
      (reply) => {
        res.writeHead(reply.statusCode ?? 502, reply.headers);
        reply.pipe(res);
      },
    );
    upstream.on("error", () => res.writeHead(502).end());
    req.pipe(upstream);
  });
  server.on("connect", (req, socket) => {
    seen.push({ method: "CONNECT", target: req.url ?? "" });
    socket.end("HTTP/1.1 403 Forbidden\r\n\r\n");
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return {
    url,
    seen,
    env: { http_proxy: url, https_proxy: url, HTTP_PROXY: url, HTTPS_PROXY: url, no_proxy: "127.0.0.1", NO_PROXY: "127.0.0.1" },
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}
